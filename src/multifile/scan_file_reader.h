#ifndef GYRACAL_MULTIFILE_SCAN_FILE_READER_H
#define GYRACAL_MULTIFILE_SCAN_FILE_READER_H

// The reader of scan files with its diagnosis: what the multi-file intake keeps of a file and what
// is wrong with it, from one reading of its bytes.
//
// Drop-in for ReadScanRecords: ReadScanFileRecords(file, path, {false}, nullptr) reads the same
// bytes in the same order (seeking over the records the grid does not visit when the size of a
// regular file is known, record by record otherwise) and returns the same FileRecords. With
// every_record set it reads the file from start to end instead; the FileRecords are the same, and
// so is the record count, also when a read fails part-way (the count is then the first visited
// record at or after the failed one, as the seeking reader would have found it, at most the size).

#include <cstdio>
#include <string>

#include "gyracal/readers.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// `report`, when given, receives the summary and findings (its path and readability are the
// caller's); `kept`, when given, every record checked (those the grid visits, or all with
// every_record), appended from the same reading.
FileRecords ReadScanFileRecords(std::FILE* file, const std::string& path, const ScanFileOptions& options,
                                ScanFile* report, ScanRecordBlock* kept = nullptr);

}  // namespace gyracal

#endif

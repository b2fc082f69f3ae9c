#ifndef GYRACAL_MULTIFILE_DATA_FILES_H
#define GYRACAL_MULTIFILE_DATA_FILES_H

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Reads every file pair (stopping at the first that cannot be opened), fits each plane file's plane
// and selects the kept samples. True when at least one pair was read.
bool ReadDataFiles(MultiFileCalibration& context, const std::string& folder,
                   const data_file_description* files, int count);

// Fills keptSamples from the distance residuals of the current parameters over all samples.
void SelectSamples(MultiFileCalibration& context);

// The pieces of the intake, for callers that build a context by hand.

// Keeps what the sample grid visits of one record that the grid visits: its pose and its points
// 0, 25, 50, … below its pointCount, a pointCount above 800 counting as 800.
void AppendGridRecord(FileRecords& file, const ScanRecord& record);

// All complete records of an open scan file, of which only every 15th is kept (AppendGridRecord).
// A trailing piece shorter than a record is ignored; so is everything from a failed read on, so a
// file that cannot be read (a directory, say) gives no records. `path` names the open file: when it
// is a regular file of known size the unvisited records are skipped instead of read.
FileRecords ReadScanRecords(std::FILE* scanFile, const std::string& path);

// The points of a plane file's text: two integers that are not used, then x y z triples up to the
// first failed extraction, in the C locale.
std::vector<Point4> ReadPlanePoints(std::istream& in);

// A file name field of data_file_description: up to its first NUL, at most the whole field.
std::string FileNameField(const char (&field)[2048]);

}  // namespace gyracal

#endif

#ifndef GYRACAL_MULTIFILE_DATA_FILES_H
#define GYRACAL_MULTIFILE_DATA_FILES_H

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/run_observer.h"
#include "gyracal/gyracal.h"
#include "gyracal/multifile.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Reads every file pair (`folder` in front of each name; stopping at the first pair that cannot be
// opened), fits each plane file's plane and selects the kept samples. True when at least one pair
// was read. The plane fits and the sample selection say what went wrong to `observer`.
bool ReadDataFiles(MultiFileCalibration& context, const std::string& folder, const std::vector<FilePair>& files,
                   const RunObserver& observer);

// Fills keptSamples from the distance residuals of the current parameters over all samples.
void SelectSamples(MultiFileCalibration& context, const RunObserver& observer);

// The pairs a caller's records name, up to and including the first whose files cannot be opened as
// named: the intake stops there, so the records after it are never looked at (a count larger than
// the array does no harm as long as such a pair comes first). None for null records or a count
// below 1.
std::vector<FilePair> PairsToRead(const data_file_description* files, int count);

// The pieces of the intake, for callers that build a context by hand. ReadDataFiles reads with the
// diagnostic readers (ReadScanFileRecords, ReadPlaneFilePoints), which take the same records and
// points as ReadScanRecords and ReadPlanePoints below; those two stay as the reference the
// diagnostic readers are held to.

// Keeps what the sample grid visits of one record that the grid visits: its pose and its points
// 0, 25, 50, … below its pointCount, a pointCount above 800 counting as 800.
void AppendGridRecord(FileRecords& file, const ScanRecord& record);

// All complete records of an open scan file, of which only every 15th is kept (AppendGridRecord).
// A trailing piece shorter than a record is ignored (its length is kept as trailingBytes); so is
// everything from a failed read on, so a file that cannot be read (a directory, say) gives no
// records. `path` names the open file: when it is a regular file of known size the unvisited
// records are skipped instead of read.
FileRecords ReadScanRecords(std::FILE* scanFile, const std::string& path);

// The points of a plane file's text: two integers that are not used, then x y z triples up to the
// first failed extraction, in the C locale. `stoppedEarly`, when given, tells whether that failure
// came before the end of the text (a word that is not a number, or an incomplete last triple).
std::vector<Point4> ReadPlanePoints(std::istream& in, bool* stoppedEarly = nullptr);

// A file name field of data_file_description: up to its first NUL, at most the whole field.
std::string FileNameField(const char (&field)[2048]);

}  // namespace gyracal

#endif

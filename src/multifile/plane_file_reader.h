#ifndef GYRACAL_MULTIFILE_PLANE_FILE_READER_H
#define GYRACAL_MULTIFILE_PLANE_FILE_READER_H

// The reader of plane files with its diagnosis.
//
// Drop-in for ReadPlanePoints: ReadPlaneFilePoints(in, nullptr) takes the same points from the same
// characters: two integers, then x y z triples while the stream has not reached its end, in the C
// locale. It reads through `in`'s stream buffer in chunks, so `in` is not meant for further reading.

#include <istream>
#include <vector>

#include "gyracal/readers.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// `report`, when given, receives the points, the stop, the flatness and the findings (its path and
// readability are the caller's). `stoppedEarly`, when given, receives what ReadPlanePoints would have
// said: whether the text stopped being numbers before its end. It can differ from the report's
// stopped_early at the very end of the text, where the report also counts an extraction that ran
// into the end (a lone "1e", a header cut short).
std::vector<Point4> ReadPlaneFilePoints(std::istream& in, PlaneFile* report, bool* stoppedEarly = nullptr);

}  // namespace gyracal

#endif

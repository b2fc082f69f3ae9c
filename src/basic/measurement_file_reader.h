#ifndef GYRACAL_BASIC_MEASUREMENT_FILE_READER_H
#define GYRACAL_BASIC_MEASUREMENT_FILE_READER_H

// The one reader of the measurement input file: the basic run's intake and the public
// ReadMeasurementFile both parse with ReadMeasurementRecords.

#include <streambuf>
#include <vector>

#include "gyracal/JVector.h"
#include "gyracal/readers.h"

namespace gyracal {

// One sample position as the records leave it. A record writes its fields into the sample being
// filled, whichever order the records come in; a "Plane" or "Endpt" record completes that sample
// once a "Lines" record has been read and a "Plane" record has followed the latest one. Fields no
// record wrote keep what the sample arrays held before, hence the flags.
struct MeasurementSlot {
    JVector start;
    JVector direction;     // unit length unless zero, as JVector::Normalize leaves it
    JVector end;
    JVector planePoint;
    JVector planeNormal;   // likewise
    bool lineWritten = false;
    bool endWritten = false;
    bool planeWritten = false;
};

struct MeasurementRecords {
    // The completed samples in file order, then the one being filled when reading ended, if a record
    // had written into it.
    std::vector<MeasurementSlot> slots;
    int completed = 0;
    bool endPointRead = false;   // an "Endpt" record parsed: the run uses end points
};

// Reads records from `source` (the C locale; the caller opens the file) until the end, an unknown
// token, a field that does not parse, or `capacity` completed samples. With `report` set it also
// fills the report's counts, samples, stop and findings (its path and readability are the caller's).
MeasurementRecords ReadMeasurementRecords(std::streambuf& source, int capacity, MeasurementFile* report);

}  // namespace gyracal

#endif

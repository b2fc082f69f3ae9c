#ifndef GYRACAL_MULTIFILE_MULTIFILECALIBRATION_H
#define GYRACAL_MULTIFILE_MULTIFILECALIBRATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gyracal/multifile.h"
#include "gyracal/readers.h"
#include "multifile/fitting_constants.h"

// Points a record of a scan file has room for.
constexpr int kScanPointsPerRecord = 800;

// One scanned surface point in the accessory's frame (mm); the fourth float is not used.
struct ScanPoint {
    float x;
    float y;
    float z;
    float unused;
};

// One record of a scan file as it lies on disk (little-endian, 12856 bytes): the pose of the
// tracked body, row by row, and the points scanned at that pose.
struct ScanRecord {
    float rotation[9];
    float translation[3];
    ScanPoint points[kScanPointsPerRecord];
    std::uint32_t pointCount;
    std::uint8_t unused[4];
};
static_assert(sizeof(ScanRecord) == 12856, "a scan record is 12856 bytes on disk");

// A point of a plane file in homogeneous form (x, y, z, 1.0).
struct Point4 {
    double x;
    double y;
    double z;
    double w;
};

// One plane file: its points and the plane fitted to them.
struct FilePlane {
    std::vector<Point4> points;
    double normal[4];    // unit normal and 1.0; (0, 0, 0, 1) when the fit failed
    double centroid[4];  // mean of the points and 1.0
    bool stoppedEarly = false;  // the text stopped being numbers before its end: the rest is not read
    // Where the reading stopped (kind "stop") and the reader's findings, for the run's warnings.
    std::vector<gyracal::ReadFinding> findings;
};

// What the sample grid visits of one scan record. Only every recordStep-th record and, of those,
// every sampleStep-th point take part in the calibration, so the intake keeps just these instead of
// the 12856-byte records: the same results from a small part of the memory.
struct GridRecord {
    float rotation[9];
    float translation[3];
    std::uint32_t firstPoint;   // index of its first visited point in FileRecords::points
    std::uint32_t pointCount;   // number of visited points
};

struct GridPoint {
    float x;
    float y;
    float z;
};

// The visited part of one scan file, records in file order.
struct FileRecords {
    std::size_t recordCount = 0;        // complete records in the file, visited or not
    std::size_t trailingBytes = 0;      // a piece shorter than a record after the last one, ignored
    std::vector<GridRecord> records;    // records 0, recordStep, 2·recordStep, …
    std::vector<GridPoint> points;      // their points 0, sampleStep, … below pointCount, in order
    std::vector<gyracal::ReadFinding> findings;  // what the reader found in the records it visited
};

// The context of one multi-file run. Built empty, filled once by ReadDataFiles; afterwards only
// `parameters` change. Invariant after a successful ReadDataFiles: fileCount equals the sizes of
// fileRecords and filePlanes and is at least 1. It holds no run status: the driver reports the
// run's progress through its observer.
class MultiFileCalibration {
public:
    int fileCount = 0;
    int sampleStep = 1;                 // 25 after reading
    int recordStep = 1;                 // 15 after reading
    std::vector<int> keptSamples;       // ascending sample numbers that survived the outlier test
    std::vector<double> parameters = std::vector<double>(6, 0.0);  // rx, ry, rz (rad), tx, ty, tz (mm)
    std::vector<FileRecords> fileRecords;
    std::vector<FilePlane> filePlanes;
    // Set before the intake and then fixed: how far a scanned point lies from its file's plane (the
    // reflector radius, mm), the records left out, and the limits the refined matrix is graded by.
    double planeDistance = gyracal::kExpectedPlaneDistance;
    std::vector<gyracal::RecordExclusion> excludedRecords;
    gyracal::MultiFileLimits limits;
};

#endif

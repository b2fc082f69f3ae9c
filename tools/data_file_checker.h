#ifndef GYRACAL_TOOLS_DATA_FILE_CHECKER_H
#define GYRACAL_TOOLS_DATA_FILE_CHECKER_H

#include <string>
#include <vector>

namespace gyracal::cli {

// What the multi-file reader would make of a scan file (records of 12856 bytes: a pose and up to
// 800 points in the accessory's frame).
struct ScanFileCheck {
    std::string path;
    bool readable = false;
    long long bytes = 0;
    long long records = 0;
    long long trailingBytes = 0;       // a piece shorter than a record, ignored by the reader
    long long recordsOverCapacity = 0; // pointCount above 800 (only 800 are ever read)
    long long firstOverCapacity = -1;
    long long nonFinitePoses = 0;
    long long nonFinitePoints = 0;
    long long firstNonFinite = -1;
    long long gridRecords = 0;         // records the sample grid visits (every 15th)
    long long gridSamples = 0;         // points it visits in them (every 25th)
    std::vector<std::string> problems;
    std::vector<std::string> notes;    // worth knowing, not a fault of the file
};

ScanFileCheck CheckScanFile(const std::string& path);

// What it would make of a plane file: two integers, then x y z triples.
struct PlaneFileCheck {
    std::string path;
    bool readable = false;
    int points = 0;
    bool stoppedEarly = false;
    std::string stopWhere;
    std::string stopReason;
    double flatnessRmsMm = 0.0;   // RMS distance of the points from their best plane
    std::vector<std::string> problems;
};

PlaneFileCheck CheckPlaneFile(const std::string& path);

std::string FormatScanFileCheck(const ScanFileCheck& check);
std::string FormatPlaneFileCheck(const PlaneFileCheck& check);

}  // namespace gyracal::cli

#endif

// The plane file reader and the plane fit it feeds, on arbitrary text. The fit may raise the
// matrix library's exceptions on hostile numbers; a run stops those at its entry point. The reader
// with its diagnosis must take exactly the points the intake takes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/plane_file_reader.h"
#include "multifile/plane_fit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    bool stoppedEarly = false;
    const std::vector<Point4> points = gyracal::ReadPlanePoints(in, &stoppedEarly);
    // Three numbers need at least five characters.
    if (points.size() > size / 5 + 1) __builtin_trap();
    for (const Point4& p : points) {
        if (p.w != 1.0) __builtin_trap();
    }
    std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
    gyracal::PlaneFile report;
    bool checkedStop = !stoppedEarly;
    const std::vector<Point4> checked = gyracal::ReadPlaneFilePoints(again, &report, &checkedStop);
    if (checkedStop != stoppedEarly || (stoppedEarly && !report.stopped_early)) __builtin_trap();
    if (checked.size() != points.size() || report.points.size() != points.size() ||
        (!points.empty() && std::memcmp(checked.data(), points.data(), points.size() * sizeof(Point4)) != 0)) {
        __builtin_trap();
    }

    double centroid[4] = {0.0, 0.0, 0.0, 1.0};
    double normal[4] = {0.0, 0.0, 0.0, 1.0};
    try {
        gyracal::FitPlane(points, centroid, normal, gyracal::SilentObserver());
    } catch (...) {
        return 0;
    }
    if (normal[3] != 1.0 || centroid[3] != 1.0) __builtin_trap();
    return 0;
}

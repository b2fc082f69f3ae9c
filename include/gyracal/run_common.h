#ifndef GYRACAL_RUN_COMMON_H
#define GYRACAL_RUN_COMMON_H

// What the basic and the multi-file runs of the engine share: result codes, matrices, the message
// sink and the progress callback, grade checks, the files a run wrote.
//
// Threads: runs may be started from any number of threads, but they are serialised inside the
// library (one lock, held for the whole run): the matrix library keeps process-wide state that
// two runs at once would corrupt. A run's callbacks are called on the thread that started it,
// with that lock held, so they must not start another run.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gyracal/export.h"

namespace gyracal {

// A row-major 4×4 rigid transform: element (r, c) at 4·r + c, translation (mm) at 3, 7, 11.
using Matrix4 = std::array<double, 16>;

GYRACAL_API Matrix4 IdentityMatrix();

// The outcome of a run, the same values as the exported functions' result codes. No run gives 4.
enum class ResultCode {
    None = 0,             // no result: the run did not get as far as setting one
    NewMatrixOk = 1,      // the newly computed matrix is accepted
    CurrentMatrixOk = 2,  // the current matrix already meets the limits and is not beaten
    Failed = 3,           // no matrix meets the limits, or unusable multi-file input
    NoData = 5,           // not enough input
    NoSolution = 6        // the estimation did not complete
};

// "none", "new matrix ok", "current matrix ok", "failed", "no data", "no solution".
GYRACAL_API const char* ResultName(ResultCode code);

// What a run says as it goes. Line: a piece of the progress text the exported functions print to
// standard output, exactly as printed there (line ends included). Alert: the text of the error box
// the exported functions show (captioned "Error").
enum class MessageKind { Line, Alert };
using MessageSink = std::function<void(MessageKind kind, std::string_view text)>;

// Progress of a run in percent, 0 to 100, called whenever it moves.
using ProgressCallback = std::function<void(double percent)>;

// One comparison of a grading: the figure, the limit it was held against and whether it passed.
struct GradeCheck {
    std::string name;       // e.g. "rotation: angle RMS within limit"
    double figure = 0.0;    // the value compared
    double limit = 0.0;     // what it was compared with
    bool passed = false;
    bool tested = true;     // false when an earlier failure made the comparison moot
    std::string reason;     // one line: what was compared with what
    // Stable, for programs: "rotation", "translation", "current_matrix", "beats_current", "samples"
    // (basic); "mean_distance", "mean_angle", "file_spread" (multi-file, one per file, `file` set).
    std::string id;
    std::string unit;       // of figure and limit: "rad", "mm", "deg", "samples"
    int file = -1;          // file_spread: the file's index
};

// True for the checks of a matrix by itself (not its comparison with the current matrix).
GYRACAL_API bool IsLimitCheck(const GradeCheck& check);

// The files a run can write. Each option `write_files` is a set of these bits.
enum OutputFile : unsigned {
    kPlaneDataFile = 1u << 0,       // basic: "plane_data_<n>.txt"
    kCalibratedDataFile = 1u << 1,  // basic: "Gyra_Calibrated_Data.txt" (the run needs it written)
    kErrorOutputFile = 1u << 2,     // basic: "GyraCalibration_Error_Output.txt"
    kBasicReportFile = 1u << 3,     // basic: "TrovaInfiledCalibration_Report_Basic.txt"
    kSummaryTableFile = 1u << 4,    // basic: a row appended to "GyraCalibration_Summery.txt"
    kFinalReportFile = 1u << 5,     // multi-file: "TrovaInfiledCalibration_Report_Final.txt"
    kAllFiles = 0xffffffffu
};

struct WrittenFile {
    OutputFile kind = kPlaneDataFile;
    std::string path;       // as opened: relative paths are relative to the working directory
    bool complete = true;   // false when it was opened but not written in full
};

// The library's version, "major.minor.patch".
GYRACAL_API const char* Version();

}  // namespace gyracal

#endif

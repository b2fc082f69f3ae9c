#ifndef GYRACAL_TOOLS_INPUT_FILE_CHECKER_H
#define GYRACAL_TOOLS_INPUT_FILE_CHECKER_H

#include <array>
#include <string>
#include <vector>

namespace gyracal::cli {

// One thing about a measurement input file that a person should look at before calibrating.
struct InputFinding {
    bool problem = true;  // false: worth knowing, but the run reads the file as intended
    std::string where;    // "line L, column C", or empty
    std::string text;
    std::string kind;     // findings of one kind are listed together, a few at a time
};

// One completed sample as read (the normal made unit length), for the plots.
struct InputSample {
    std::array<double, 3> start{};
    std::array<double, 3> end{};
    std::array<double, 3> planePoint{};
    std::array<double, 3> normal{};
    bool hasEndPoint = false;
};

// What the library's reader would make of a measurement input file (records "Lines", "Endpt",
// "Plane"; any other token, or a number that does not parse, ends the reading; at most 3000
// samples), and the records that would give odd samples.
struct InputFileCheck {
    std::string path;
    bool readable = false;
    int samples = 0;             // completed samples the reader would keep
    int linesRecords = 0;
    int endptRecords = 0;
    int planeRecords = 0;
    bool hasEndPoints = false;
    int samplesWithoutEndPoint = 0;
    bool stoppedEarly = false;   // reading would end before the end of the file
    std::string stopWhere;
    std::string stopReason;
    std::vector<InputFinding> findings;
    std::vector<InputSample> samplesRead;

    int ProblemCount() const;
};

InputFileCheck CheckInputFile(const std::string& path);

// The report `gyracal check` prints.
std::string FormatInputFileCheck(const InputFileCheck& check);

}  // namespace gyracal::cli

#endif

#ifndef GYRACAL_TOOLS_PRESENTATION_CLI_CONSTANTS_H
#define GYRACAL_TOOLS_PRESENTATION_CLI_CONSTANTS_H

// The exit statuses, file names and display settings of the command-line tool, in one place. The
// calibrations' limits are not here: the runs hand them over with their grades.

namespace gyracal::cli {

// --- exit status ----------------------------------------------------------------------------------
constexpr int kExitAccepted = 0;       // the recommended matrix is usable, or a check without problems
constexpr int kExitCheckProblem = 1;   // `check` found a problem in an input file
constexpr int kExitNotConsistent = 1;  // `compare`: the two calibrations do not agree
constexpr int kExitDegeneratePlan = 1; // `plan`: the plan leaves a parameter free
constexpr int kExitUsage = 2;          // the command line could not be understood
constexpr int kExitFailed = 3;         // result 3 and no usable matrix
constexpr int kExitInputError = 4;     // an input file is missing or unreadable, or the output folder cannot be used
constexpr int kExitNoData = 5;         // result 5 and no usable matrix: not enough input
constexpr int kExitNoSolution = 6;     // result 6 and no usable matrix: the estimation did not complete
constexpr int kExitNoResult = 7;       // the run stopped without setting a result code and no usable matrix
constexpr int kExitTranslationLimited = 8;  // usable, but the caller's translation was set to 0 by the 1 mm limit
constexpr int kExitNotUsable = 9;      // result 1 or 2, yet the recommended matrix may not be used (the data do
                                       // not fix it, it is not finite, or it fails the limits)

// The reports convert with this truncated value of pi; the tool does the same so its degrees agree.
constexpr double kReportPi = 3.1415926;
constexpr double kDegreesPerRadian = 180.0 / kReportPi;

// --- files the library reads when it is not told otherwise ----------------------------------------
constexpr const char* kDefaultInputName = "GyraCalibrationInput.txt";
constexpr const char* kCurrentMatrixPattern = "{}-Trova.txt";

// --- files the tool writes ------------------------------------------------------------------------
constexpr const char* kLogName = "gyracal.log";
constexpr const char* kDefaultDemoFolder = "gyracal-demo";
// In a folder named with --out while a run uses it.
constexpr const char* kRunFolderLockName = ".gyracal.lock";

// Fewer groups (planes, files) than this leave the refinement's uncertainty on weak ground.
constexpr int kFewRefinementGroups = 5;

// --- progress display -----------------------------------------------------------------------------
constexpr int kProgressBarWidth = 40;
constexpr int kProgressLineStep = 10;  // percent between two plain progress lines

}  // namespace gyracal::cli

#endif

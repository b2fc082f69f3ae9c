#ifndef GYRACAL_TOOLS_PRESENTATION_CLI_CONSTANTS_H
#define GYRACAL_TOOLS_PRESENTATION_CLI_CONSTANTS_H

// Every limit, file name and exit status the command-line tool relies on, in one place. The
// calibration limits mirror the library's grading so that the tool can explain a grade; they never
// decide one.

namespace gyracal::cli {

// --- exit status ----------------------------------------------------------------------------------
constexpr int kExitAccepted = 0;       // result 1 or 2, or a check without problems
constexpr int kExitCheckProblem = 1;   // `check` found a problem in an input file
constexpr int kExitUsage = 2;          // the command line could not be understood
constexpr int kExitFailed = 3;         // result 3: no matrix meets the limits
constexpr int kExitInputError = 4;     // an input file is missing or unreadable, or the output folder cannot be used
constexpr int kExitNoData = 5;         // result 5: not enough input
constexpr int kExitNoSolution = 6;     // result 6: the estimation did not complete
constexpr int kExitNoResult = 7;       // the run stopped without setting a result code

// --- the reflector and the basic grading (millimetres, radians) -----------------------------------
constexpr double kSmrRadiusMm = 19.05;
constexpr int kMinimumValidSamples = 10;
constexpr int kMaximumSamples = 3000;
constexpr double kAngleRmsLimitRad = 0.0015;
constexpr double kDistanceDeviationLimitMm = 0.05;
constexpr double kAngleMarginRad = 0.00015;
constexpr double kCallerTranslationLimitMm = 1.0;
constexpr double kDistanceFilterFactor = 2.0;
// The reports convert with this truncated value of pi; the tool does the same so its degrees agree.
constexpr double kReportPi = 3.1415926;
constexpr double kDegreesPerRadian = 180.0 / kReportPi;

// --- the multi-file grading and data layout -------------------------------------------------------
constexpr double kMeanDistanceLimitMm = 0.1;
constexpr double kMeanAngleLimitDeg = 0.05;
constexpr int kScanPointCapacity = 800;
constexpr int kMinimumAngleResidualSamples = 31;  // more than 30 used samples give an angle residual
constexpr double kOutlierFraction = 0.25;          // the share of samples the rejection may remove
constexpr int kMinimumSpreadSamples = 5;

// --- warnings (they never change a result) --------------------------------------------------------
constexpr double kRemovedShareWarning = 0.5;       // distance filter removed more than half
constexpr double kConditionNumberWarning = 100.0;  // normal matrix of the retained planes
constexpr double kSpreadOutlierFactor = 3.0;       // a file's spread against the median of the others
constexpr double kSpreadOutlierFloorMm = 0.005;    // below this no spread is "far above" another

// --- files the library writes ---------------------------------------------------------------------
constexpr const char* kBasicReportName = "TrovaInfiledCalibration_Report_Basic.txt";
constexpr const char* kSummaryName = "GyraCalibration_Summery.txt";
constexpr const char* kCalibratedDataName = "Gyra_Calibrated_Data.txt";
constexpr const char* kErrorOutputName = "GyraCalibration_Error_Output.txt";
constexpr const char* kPlaneDataPattern = "plane_data_{}.txt";
constexpr const char* kFinalReportName = "TrovaInfiledCalibration_Report_Final.txt";
constexpr const char* kDefaultInputName = "GyraCalibrationInput.txt";
constexpr const char* kCurrentMatrixPattern = "{}-Trova.txt";

// --- files the tool writes ------------------------------------------------------------------------
constexpr const char* kLogName = "gyracal.log";
constexpr const char* kDefaultDemoFolder = "gyracal-demo";

// --- progress display -----------------------------------------------------------------------------
constexpr int kProgressPollMs = 50;
constexpr int kProgressBarWidth = 40;

}  // namespace gyracal::cli

#endif

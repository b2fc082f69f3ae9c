#ifndef GYRACAL_TOOLS_COMMANDS_BASIC_REPORT_READER_H
#define GYRACAL_TOOLS_COMMANDS_BASIC_REPORT_READER_H

#include <optional>
#include <string>

#include "presentation/matrix_text.h"

namespace gyracal::cli {

// The figures of a basic report, read back so that the summary can show them and explain the grade.
struct BasicReportFigures {
    Matrix4 finalTransform{};     // the full solved transform (the caller's copy may have lost its translation)
    Matrix4 currentTransform{};
    AxisAngle rotation;           // axis and angle of the final rotation
    double elapsedSeconds = 0.0;
    int samplesUsed = 0;
    double angleRmsRaw = 0.0;     // radians
    double angleRmsRotated = 0.0;
    double currentAngleRms = 0.0;
    double currentStartDistanceRms = 0.0;
    double currentEndDistanceRms = 0.0;
    double smrRadius = 0.0;
    double startDistanceRmsRaw = 0.0;
    double startDistanceRmsRotated = 0.0;
    double startDistanceRmsFinal = 0.0;
    double endDistanceRmsRaw = 0.0;
    double endDistanceRmsRotated = 0.0;
    double endDistanceRmsFinal = 0.0;
    bool rotationSuccess = false;
    bool translationSuccess = false;
};

// nullopt when the file cannot be read or a line it needs is missing; `error` then says which.
std::optional<BasicReportFigures> ReadBasicReport(const std::string& path, std::string* error);

}  // namespace gyracal::cli

#endif

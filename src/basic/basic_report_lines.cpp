/*
 * Turns the values held in a GyraCalibration into the text of the basic report, on a stream the
 * caller passes in. Small helpers print axis, angle, labelled and distance lines; section helpers
 * join them into blocks, and WriteReportBody fixes the order of the blocks. The time line is a
 * separate call and has to come first, because the body starts with the blank line that follows
 * it. The calibration is read and not changed. Most figures are printed as stored; degree values,
 * deviations from the radius and the current matrix's axis and angle are derived while printing.
 */
#include "basic/basic_report_lines.h"

#include "gyracal/JRotation.h"
#include "basic/GyraCalibration.h"
#include "core/report_format.h"

namespace gyracal::reports {

namespace {

constexpr std::uint32_t kMsPerMinute = 60000;
constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::uint32_t kSecondsPerMinute = 60;

// Axis coordinates, the degree figure and every statistic take 15 columns; a lone radian value
// under its heading takes 30.
constexpr int kValueWidth = 15;
// Twice kValueWidth, so a radian value ends under the second axis coordinate and the degree figure
// after it under the third.
constexpr int kHeadingValueWidth = 30;

constexpr const char* kZRotationBanner =
    "-------------------------------------Z Rotation Matrix:-------------------------------------";
constexpr const char* k3DRotationBanner =
    "-------------------------------------3D Rotation Matrix:-------------------------------------";
constexpr const char* kFinalRotationBanner =
    "-------------------------------------Final Rotation Matrix-------------------------------------";
constexpr const char* kCurrentMatrixBanner =
    "-------------------------------------Current Transformation Matrix-------------------------------------";
constexpr const char* kFinalTranslationBanner =
    "-------------------------------------Final Translation-------------------------------------";

constexpr const char* kAxisHeading = "Rotation Axis:";
constexpr const char* kAngleHeading = "Rotation Angle:";
constexpr const char* kAngleRmsHeading = "Rotation L2P RMS (Radian):";

// The labels of each group have one length, so their values start in one column.
constexpr const char* kSamplesUsedLabel = "Totoal Samples Used For Calculate:  ";
constexpr const char* kAngleRmsRawLabel = "Line To Plane Angle RMS (Radian) Before Rotation:  ";
constexpr const char* kAngleRmsRotatedLabel = "Line To Plane Angle RMS (Radian) After  Rotation:  ";
constexpr const char* kAngleRmsRotatedDegreesLabel = "Line To Plane Angle RMS (Degree) After  Rotation:  ";
constexpr const char* kCurrentAngleRmsLabel = "Line To Plane Angle RMS (Radian) Current  Rotation:  ";
constexpr const char* kCurrentAngleRmsDegreesLabel = "Line To Plane Angle RMS (Degree) Current  Rotation:  ";
// The extra spaces after "End" make up for the longer word "Start". A changed label must keep the
// length of its group, or its value moves out of the column.
constexpr const char* kCurrentStartLabel =
    "Start Point To Plane Distance RMS(mm) Current Transformation Matrix:    ";
constexpr const char* kCurrentEndLabel =
    "End   Point To Plane Distance RMS(mm) Current Transformation Matrix:    ";
constexpr const char* kExpectedDistanceLabel =
    "Expected Point To Plane Distance( = SMR Radian):                        ";
constexpr const char* kStartRawLabel = "Start Point To Plane Distance RMS(mm) Before Rotation:                  ";
constexpr const char* kStartRotatedLabel =
    "Start Point To Plane Distance RMS(mm) After  Rotation:                  ";
constexpr const char* kStartFinalLabel =
    "Start Point To Plane Distance RMS(mm) After  Rotation and Translation:  ";
constexpr const char* kEndRawLabel = "End   Point To Plane Distance RMS(mm) Before Rotation:                  ";
constexpr const char* kEndRotatedLabel =
    "End   Point To Plane Distance RMS(mm) After  Rotation:                  ";
constexpr const char* kEndFinalLabel =
    "End   Point To Plane Distance RMS(mm) After  Rotation and Translation:  ";
constexpr const char* kRotationSuccessLabel = "Rotation    Sucess: ";
constexpr const char* kTranslationSuccessLabel = "Translation Sucess: ";

// Three right-aligned fields of 15 make a line of 45 columns. The gap between two coordinates
// comes from the padding alone, as no separator is written.
void PutAxisLine(std::ostream& out, const JVector& axis) {
    for (double c : {axis.x, axis.y, axis.z}) PutNumber(out, c, RightAligned(kValueWidth));
    out << '\n';
}

// Prints one angle twice, in radians and then in degrees; 30 plus 15 columns give the same right
// edge as the axis line above it.
void PutAngleLine(std::ostream& out, double radians) {
    PutNumber(out, radians, RightAligned(kHeadingValueWidth));
    PutNumber(out, ToReportDegrees(radians), RightAligned(kValueWidth));
    out << '\n';
}

// A matrix block with the axis and angle of its rotation beneath.
void PutRotationSection(std::ostream& out, const double* matrix, const JVector& axis, double angle) {
    // The pointer carries no size, so the caller must pass a whole transform array and not the
    // nine rotation elements alone.
    PutMatrixBlock(out, matrix);
    out << kAxisHeading << '\n';
    PutAxisLine(out, axis);
    out << kAngleHeading << '\n';
    PutAngleLine(out, angle);
}

// Uses the heading width, so the RMS lines up with the radian figure of the angle line printed
// just before it.
void PutAngleRmsSection(std::ostream& out, double angleRms) {
    out << kAngleRmsHeading << '\n';
    PutNumber(out, angleRms, RightAligned(kHeadingValueWidth));
    out << '\n';
}

// The caller picks the alignment: Left starts the value right behind its label, Right pads it to
// the end of the 15 columns.
void PutLabelled(std::ostream& out, const char* label, double value, Align align) {
    out << label;
    PutNumber(out, value, {kValueWidth, align, kValuePrecision, Sign::Negative});
    out << '\n';
}

// A distance RMS and its signed deviation from the reflector radius.
void PutDistance(std::ostream& out, const char* label, double rms, double smrRadius, Align align) {
    out << label;
    PutNumber(out, rms, {kValueWidth, align, kValuePrecision, Sign::Negative});
    // The explicit sign shows on which side of the radius the RMS lies: 19.08 against a radius of
    // 19.05 gives +0.03, and 19.01 gives -0.04.
    PutNumber(out, rms - smrRadius, {kValueWidth, align, kValuePrecision, Sign::Always});
    out << '\n';
}

// The calibration holds the current matrix without a separate axis and angle, so both are worked
// out here from its rotation part. The other rotation blocks print an axis and angle that are
// already stored.
void PutCurrentTransformSection(std::ostream& out, const GyraCalibration& calibration) {
    const double* m = calibration.currentTransform;
    // The transform is stored row by row with four numbers to a row, so elements 3, 7 and 11, the
    // last column, are skipped to get the 3x3 rotation.
    const double rotationBlock[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    JRotation rotation;
    rotation.SetMatrix(rotationBlock);
    double angle = 0.0;
    JVector axis;
    rotation.GetAngleAxis(&angle, &axis);

    out << kCurrentMatrixBanner << '\n' << '\n';
    // The whole transform is printed here, including the translation column left out of
    // rotationBlock.
    PutRotationSection(out, m, axis, angle);
    out << '\n';
    PutLabelled(out, kCurrentAngleRmsLabel, calibration.currentAngleRms, Align::Left);
    PutLabelled(out, kCurrentAngleRmsDegreesLabel, ToReportDegrees(calibration.currentAngleRms), Align::Left);
    out << '\n';
    PutDistance(out, kCurrentStartLabel, calibration.currentStartDistanceRms, calibration.smrRadius, Align::Left);
    PutDistance(out, kCurrentEndLabel, calibration.currentEndDistanceRms, calibration.smrRadius, Align::Left);
    out << '\n';
}

// Follows the start and end points through three stages: as measured, after the rotation, and
// after rotation and translation. Every line repeats the deviation from the same radius, so the
// stages can be compared directly.
void PutTranslationSection(std::ostream& out, const GyraCalibration& calibration) {
    const double r = calibration.smrRadius;
    out << kFinalTranslationBanner << '\n' << '\n';
    PutLabelled(out, kExpectedDistanceLabel, r, Align::Right);
    out << '\n';
    PutDistance(out, kStartRawLabel, calibration.startDistanceRmsRaw, r, Align::Right);
    PutDistance(out, kStartRotatedLabel, calibration.startDistanceRmsRotated, r, Align::Right);
    PutDistance(out, kStartFinalLabel, calibration.startDistanceRmsFinal, r, Align::Right);
    out << '\n';
    PutDistance(out, kEndRawLabel, calibration.endDistanceRmsRaw, r, Align::Right);
    PutDistance(out, kEndRotatedLabel, calibration.endDistanceRmsRotated, r, Align::Right);
    PutDistance(out, kEndFinalLabel, calibration.endDistanceRmsFinal, r, Align::Right);
    out << '\n';
}

}  // namespace

// Integer division drops the part of a second that is left: 125500 ms gives 2 minutes and 125 -
// 120 = 5 seconds, and the 500 ms are lost.
void WriteElapsedTimeLine(std::ostream& out, std::uint32_t elapsedMs) {
    const std::uint32_t minutes = elapsedMs / kMsPerMinute;
    // Whole seconds of the entire run less those already counted as minutes, which leaves a value
    // from 0 to 59.
    const std::uint32_t seconds = elapsedMs / kMsPerSecond - kSecondsPerMinute * minutes;
    out << "Calculation Time: ";
    PutInteger(out, minutes, 0, Align::Right);
    out << " Minutes And ";
    PutInteger(out, seconds, 0, Align::Right);
    out << " Seconds" << '\n';
}

// The order of the calls is the layout of the report, and blank lines are written partly here and
// partly at the end of the section helpers. Moving a section therefore moves its spacing too.
void WriteReportBody(std::ostream& out, const GyraCalibration& calibration) {
    out << '\n';

    out << kZRotationBanner << '\n';
    PutRotationSection(out, calibration.zRotationTransform, calibration.searchAxis, calibration.searchAngle);
    // The same RMS appears again below the final rotation, there with a label and also in degrees.
    PutAngleRmsSection(out, calibration.angleRmsRotated);
    out << '\n';

    // The search keeps no 3D rotation of its own: this block repeats its result beside the identity.
    out << k3DRotationBanner << '\n';
    PutRotationSection(out, calibration.identityTransform, calibration.bestAxis, calibration.bestAngle);
    PutAngleRmsSection(out, calibration.bestAngleRms);
    out << '\n';

    out << kFinalRotationBanner << '\n';
    // This block has no RMS heading beneath it; the labelled lines after the sample count give the
    // angle figures for the result.
    PutRotationSection(out, calibration.resultTransform, calibration.rotationAxis, calibration.rotationAngle);
    out << '\n';

    out << kSamplesUsedLabel;
    PutInteger(out, calibration.validCount, 0, Align::Right);
    out << '\n';
    PutLabelled(out, kAngleRmsRawLabel, calibration.angleRmsRaw, Align::Left);
    PutLabelled(out, kAngleRmsRotatedLabel, calibration.angleRmsRotated, Align::Left);
    PutLabelled(out, kAngleRmsRotatedDegreesLabel, ToReportDegrees(calibration.angleRmsRotated), Align::Left);
    out << '\n' << '\n';

    PutCurrentTransformSection(out, calibration);
    PutTranslationSection(out, calibration);

    out << kRotationSuccessLabel;
    // The flags are written as the digits 1 and 0, independent of the stream's boolean format.
    PutInteger(out, calibration.rotationSuccess ? 1 : 0, 0, Align::Right);
    out << '\n';
    out << kTranslationSuccessLabel;
    PutInteger(out, calibration.translationSuccess ? 1 : 0, 0, Align::Right);
    out << '\n';
}

}  // namespace gyracal::reports

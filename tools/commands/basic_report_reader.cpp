/*
 * Reads the figures of a basic calibration back out of its text report. The whole file is loaded
 * as lines, and a reader finds values by the text a line starts with, either on that line or a
 * fixed number of lines below a banner. The lookups are chained so that the first one to fail
 * stops the rest and supplies the error message. The caller gets a complete set of figures or
 * none.
 */
#include "commands/basic_report_reader.h"

#include <fstream>
#include <vector>

#include "presentation/report_numbers.h"

namespace gyracal::cli {
namespace {

// The banners are matched as line prefixes, so the report's line may go on after this text. The
// spelling and the number of dashes must equal what the report contains.
constexpr const char* kFinalBanner = "-------------------------------------Final Rotation Matrix";
constexpr const char* kCurrentBanner = "-------------------------------------Current Transformation Matrix";

struct Lines {
    std::vector<std::string> text;

    // Index of the first line that starts with `prefix`, -1 when there is none.
    int Find(const std::string& prefix) const {
        // The first match wins, so a prefix must be long enough to be unique. The closing colon in
        // "After  Rotation:" is what keeps that label from matching the "After  Rotation and
        // Translation:" line.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
        return -1;
    }
};

// Each lookup returns false through Fail when it finds too little, which lets the caller join them
// with &&.
class Reader {
public:
    explicit Reader(Lines lines) : lines_(std::move(lines)) {}

    // The numbers after `label` on its line; fills `out` with up to `count` of them.
    bool Labelled(const std::string& label, std::size_t count, double* out) {
        const int index = lines_.Find(label);
        if (index < 0) return Fail(label);
        // Parsing starts behind the label, so nothing in the label itself can be taken for a
        // number.
        const auto numbers = ParseGeneralNumbers(std::string_view(lines_.text[index]).substr(label.size()));
        // Too few numbers is a failure and leaves `out` untouched; extra numbers on the line are
        // ignored.
        if (numbers.size() < count) return Fail(label);
        for (std::size_t i = 0; i < count; ++i) out[i] = numbers[i];
        return true;
    }

    // Reads four rows starting skip + 1 lines below the banner and stores them row by row, so row
    // 2, column 3 lands at index 11. A row must hold exactly four numbers. If a later row fails,
    // the earlier rows have already been written to `matrix`.
    bool MatrixAfter(const std::string& banner, int skip, Matrix4* matrix) {
        const int index = lines_.Find(banner);
        if (index < 0 || index + skip + 4 >= static_cast<int>(lines_.text.size())) return Fail(banner);
        for (int r = 0; r < 4; ++r) {
            const auto numbers = ParseBlankSeparatedNumbers(lines_.text[index + skip + 1 + r]);
            if (numbers.size() != 4) return Fail(banner);
            for (int c = 0; c < 4; ++c) (*matrix)[4 * r + c] = numbers[c];
        }
        return true;
    }

    // The numbers on the line `offset` lines below the one starting with `banner`.
    bool LineBelow(const std::string& banner, int offset, std::size_t count, double* out) {
        const int index = lines_.Find(banner);
        if (index < 0 || index + offset >= static_cast<int>(lines_.text.size())) return Fail(banner);
        const auto numbers = ParseGeneralNumbers(lines_.text[index + offset]);
        if (numbers.size() < count) return Fail(banner);
        for (std::size_t i = 0; i < count; ++i) out[i] = numbers[i];
        return true;
    }

    // "Calculation Time: M Minutes And S Seconds" as seconds.
    bool ElapsedSeconds(double* seconds) {
        const std::string label = "Calculation Time: ";
        const std::string middle = " Minutes And ";
        const int index = lines_.Find(label);
        if (index < 0) return Fail(label);
        const std::string& line = lines_.text[index];
        // The minutes lie between the label and the middle text, the seconds behind it: "2 Minutes
        // And 5.5 Seconds" gives 2 * 60 + 5.5 = 125.5.
        const auto at = line.find(middle);
        if (at == std::string::npos) return Fail(label);
        const auto minutes = ParseBlankSeparatedNumbers(line.substr(label.size(), at - label.size()));
        const auto rest = ParseBlankSeparatedNumbers(line.substr(at + middle.size()));
        if (minutes.empty() || rest.empty()) return Fail(label);
        *seconds = minutes[0] * 60.0 + rest[0];
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Keeps the first failure only, so a later one cannot hide it, and returns false so that
    // callers can return the call directly.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "line \"" + what + "\" missing or incomplete";
        return false;
    }

    Lines lines_;
    std::string error_;
};

}  // namespace

// `error` may be null when the caller does not want the reason. It is written only on failure.
std::optional<BasicReportFigures> ReadBasicReport(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) *error = "cannot open " + path;
        return std::nullopt;
    }
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.text.push_back(line);
    Reader reader(std::move(lines));

    BasicReportFigures f;
    double used = 0.0;
    double axis[3] = {0.0, 0.0, 1.0};
    double angle[2] = {0.0, 0.0};
    double flag = 0.0;
    // && stops at the first missing entry. The offsets 7 and 9 count from the final banner, past
    // the four matrix rows at offsets 1 to 4; the current matrix has one more line between its
    // banner and its rows.
    bool ok = reader.MatrixAfter(kFinalBanner, 0, &f.finalTransform) &&
              reader.MatrixAfter(kCurrentBanner, 1, &f.currentTransform) &&
              reader.LineBelow(kFinalBanner, 7, 3, axis) && reader.LineBelow(kFinalBanner, 9, 2, angle) &&
              reader.ElapsedSeconds(&f.elapsedSeconds) &&
              reader.Labelled("Totoal Samples Used For Calculate:  ", 1, &used) &&
              reader.Labelled("Line To Plane Angle RMS (Radian) Before Rotation:  ", 1, &f.angleRmsRaw) &&
              reader.Labelled("Line To Plane Angle RMS (Radian) After  Rotation:  ", 1, &f.angleRmsRotated) &&
              reader.Labelled("Line To Plane Angle RMS (Radian) Current  Rotation:  ", 1, &f.currentAngleRms) &&
              reader.Labelled("Start Point To Plane Distance RMS(mm) Current Transformation Matrix:", 1,
                              &f.currentStartDistanceRms) &&
              reader.Labelled("End   Point To Plane Distance RMS(mm) Current Transformation Matrix:", 1,
                              &f.currentEndDistanceRms) &&
              reader.Labelled("Expected Point To Plane Distance( = SMR Radian):", 1, &f.smrRadius) &&
              reader.Labelled("Start Point To Plane Distance RMS(mm) Before Rotation:", 1, &f.startDistanceRmsRaw) &&
              reader.Labelled("Start Point To Plane Distance RMS(mm) After  Rotation:", 1,
                              &f.startDistanceRmsRotated) &&
              reader.Labelled("Start Point To Plane Distance RMS(mm) After  Rotation and Translation:", 1,
                              &f.startDistanceRmsFinal) &&
              reader.Labelled("End   Point To Plane Distance RMS(mm) Before Rotation:", 1, &f.endDistanceRmsRaw) &&
              reader.Labelled("End   Point To Plane Distance RMS(mm) After  Rotation:", 1, &f.endDistanceRmsRotated) &&
              reader.Labelled("End   Point To Plane Distance RMS(mm) After  Rotation and Translation:", 1,
                              &f.endDistanceRmsFinal) &&
              reader.Labelled("Rotation    Sucess: ", 1, &flag);
    // `flag` is used for both success lines, so the rotation value must be taken before the next
    // lookup overwrites it.
    f.rotationSuccess = flag != 0.0;
    ok = ok && reader.Labelled("Translation Sucess: ", 1, &flag);
    f.translationSuccess = flag != 0.0;
    if (!ok) {
        if (error != nullptr) *error = path + ": " + reader.error();
        return std::nullopt;
    }
    f.samplesUsed = static_cast<int>(used);
    f.rotation.axis = {axis[0], axis[1], axis[2]};
    // The line must hold two numbers to be accepted, but only the first is kept, as the angle in
    // radians.
    f.rotation.angleRad = angle[0];
    return f;
}

}  // namespace gyracal::cli

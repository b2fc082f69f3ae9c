/*
 * Renders one Recommendation as text for the summary, as a JSON object and as a process exit
 * status. The functions keep no state and can be called in any order; the layout of matrices,
 * matrix forms, conformity and the joint region is left to the other output helpers. Two
 * conditions steer text and JSON alike: a choice of None means that no matrix is shown, and
 * has_uncertainty decides whether the U figures appear.
 */
#include "presentation/recommendation_output.h"

#include <fmt/format.h>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/matrix_forms.h"
#include "presentation/matrix_text.h"
#include "presentation/result_codes.h"
#include "presentation/text_fit.h"
#include "presentation/budget_output.h"
#include "presentation/conformity_output.h"

namespace gyracal::cli {

std::string RecommendationHeadline(const Recommendation& r, int resultCode) {
    return fmt::format("{}; calibration result {} {}\n", r.verdict, resultCode, ResultCodeName(resultCode));
}

// Appends the parts in reading order. With a choice of None the heading, the reason and the
// conformity part are still written, and only the matrix and its forms are left out.
std::string FormatRecommendation(const Recommendation& r, bool forms) {
    std::string out = fmt::format("recommended matrix ({} → {}): the {}{}\n", r.from_frame, r.to_frame,
                                  MatrixWord(r.choice), r.usable ? "" : " (NOT USABLE)");
    out += "  why: " + r.reason + "\n";
    if (r.choice != MatrixChoice::None) out += FormatMatrixTable(r.matrix, "  ");
    if (r.has_uncertainty)
        out += fmt::format("  U (k={:.3g}, {:.3g} degrees of freedom): rotation {:.3g}°, translation {:.3g} mm "
                           "(x {:.3g}, y {:.3g}, z {:.3g})\n",
                           r.coverage_factor, r.degrees_of_freedom, r.expanded_rotation_deg, r.expanded_translation_mm,
                           r.expanded_translation_axes_mm[0], r.expanded_translation_axes_mm[1],
                           r.expanded_translation_axes_mm[2]);
    if (forms && r.choice != MatrixChoice::None) out += FormatMatrixForms(FormsOf(r.matrix), r.from_frame, r.to_frame, "  ");
    // The probability is held as a fraction and shown as a percentage: 0.95 prints "95 %". The
    // region needs has_uncertainty as well as its own flag.
    if (r.has_uncertainty && r.joint_region.available)
        out += fmt::format("  joint {:.0f} % region: k = {:.3g}; a point of the working volume moves at most {:.3g} mm\n",
                           100.0 * r.joint_region.probability, r.joint_region.coverage_factor,
                           r.joint_region.largest_displacement_mm);
    out += FormatConformity(r);
    return out;
}

nlohmann::json GradeJson(const std::vector<GradeCheck>& grade) {
    // Starting from array() makes an empty grade come out as [], where a default json value would
    // be null.
    nlohmann::json list = nlohmann::json::array();
    for (const GradeCheck& check : grade) {
        nlohmann::json c = {{"id", check.id},
                            {"test", check.name},
                            {"passed", check.passed},
                            {"tested", check.tested},
                            {"figure", JsonNumber(check.figure)},
                            {"limit", JsonNumber(check.limit)},
                            {"unit", check.unit},
                            {"detail", check.reason}};
        // Index 0 is a real file, so the test is >= 0; a negative index leaves the key out.
        if (check.file >= 0) c["file"] = check.file;
        list.push_back(c);
    }
    return list;
}

nlohmann::json RecommendationJson(const Recommendation& r) {
    // Every key of this object is present in every case: what does not apply is null, so a reader
    // can tell "none" from a misspelt key.
    nlohmann::json j = {{"choice", MatrixChoiceName(r.choice)},
                        {"matrix_name", MatrixWord(r.choice)},
                        {"matrix", r.choice == MatrixChoice::None ? nlohmann::json(nullptr) : JsonMatrix(r.matrix)},
                        {"frames", {{"from", r.from_frame}, {"to", r.to_frame}}},
                        {"reason", r.reason},
                        {"usable", r.usable},
                        {"unusable", UnusableName(r.unusable)},
                        {"verdict", r.verdict},
                        {"same_as_current", r.same_as_current},
                        {"grade", GradeJson(r.grade)},
                        {"decision_rule", r.decision_rule},
                        {"conformity", ConformityJson(r.conformity)}};
    j["forms"] = r.choice == MatrixChoice::None ? nlohmann::json(nullptr)
                                                : MatrixFormsJson(FormsOf(r.matrix), r.from_frame, r.to_frame);
    if (r.has_uncertainty) {
        j["uncertainty"] = {{"coverage_factor", JsonNumber(r.coverage_factor)},
                            {"degrees_of_freedom", JsonNumber(r.degrees_of_freedom)},
                            {"rotation_expanded_deg", JsonNumber(r.expanded_rotation_deg)},
                            {"translation_expanded_mm", JsonNumber(r.expanded_translation_mm)},
                            {"rotation_axes_expanded_deg", JsonVector(r.expanded_rotation_axes_deg)},
                            {"translation_axes_expanded_mm", JsonVector(r.expanded_translation_axes_mm)},
                            {"rotation_standard_deg", JsonNumber(r.standard.rotation_deg)},
                            {"translation_standard_mm", JsonNumber(r.standard.translation_mm)},
                            {"joint_region", JointRegionJson(r.joint_region)}};
    } else {
        // Written as an explicit null, so the key exists with or without figures.
        j["uncertainty"] = nullptr;
    }
    return j;
}

// Usability is decided before the result code is looked at: a usable least-squares matrix gives
// kExitAccepted even when the calibration ended with code 3. A limited translation changes the
// status only when the calibration's own matrix was chosen.
int ExitStatusForRun(const Recommendation& r, int resultCode, bool translationLimited) {
    if (r.usable) return translationLimited && r.choice == MatrixChoice::Calibration ? kExitTranslationLimited
                                                                                      : kExitAccepted;
    // Reached only when the matrix is not usable. Code 1, an accepted one, gives kExitNotUsable
    // here, while code 3 goes on to its own status.
    if (IsAcceptedResult(resultCode)) return kExitNotUsable;
    return ExitStatusForResult(resultCode);
}

}  // namespace gyracal::cli

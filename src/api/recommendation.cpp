// The one answer of a run: which matrix to use and whether it may be used. Decided here once for
// both jobs; every client renders the value it leaves in the run.

#include "api/recommendation.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "api/recommendation_conformity.h"
#include "api/refinement_value.h"

namespace gyracal {

const char* MatrixWord(MatrixChoice choice) {
    switch (choice) {
        case MatrixChoice::Calibration: return "calibration matrix";
        case MatrixChoice::LeastSquares: return "least-squares matrix";
        case MatrixChoice::Current: return "current matrix";
        case MatrixChoice::Start: return "start matrix";
        case MatrixChoice::None: return "no matrix";
    }
    return "no matrix";
}

const char* UnusableName(Unusable why) {
    switch (why) {
        case Unusable::No: return "usable";
        case Unusable::NoMatrix: return "no matrix";
        case Unusable::NotFinite: return "not finite";
        case Unusable::NotFixedByData: return "not fixed by the data";
        case Unusable::FailsLimits: return "fails the limits";
        case Unusable::NotEnoughSamples: return "not enough samples";
    }
    return "no matrix";
}

namespace {

// A current or start matrix is read in single precision where a host's files are: two matrices
// that agree to a few units of that precision are the same matrix.
constexpr double kSameMatrixRelative = 1.0 / (1 << 22);

bool Finite(const Matrix4& m) {
    for (double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    for (std::size_t i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kSameMatrixRelative * std::max(1.0, std::fabs(b[i])))) return false;
    return true;
}

std::string FailedChecksText(const std::vector<GradeCheck>& grade) {
    std::string failed;
    for (const GradeCheck& check : grade) {
        if (!IsLimitCheck(check) || (check.tested && check.passed)) continue;
        failed += (failed.empty() ? "" : "; ") + check.name + ": " + check.reason;
    }
    return failed;
}

// The run's own check of the current matrix passed: it meets the limits by itself.
bool CurrentPasses(const std::vector<GradeCheck>& grade) {
    for (const GradeCheck& check : grade)
        if (check.id == "current_matrix") return check.tested && check.passed;
    return false;
}

// Why the least-squares matrix is not the one to use, or an empty text when it is.
std::string WhyNotLeastSquares(const std::optional<Refinement>& refinement, const std::string& notFixed) {
    if (!refinement) return "no least-squares refinement was asked for";
    if (refinement->status == RefinementStatus::NotAvailable) return "this build has no least-squares refinement";
    if (refinement->status != RefinementStatus::Refined)
        return std::string("the least-squares refinement gave no matrix with an uncertainty (") +
               RefinementStatusName(refinement->status) + (refinement->message.empty() ? "" : ": " + refinement->message) +
               ")";
    if (!notFixed.empty()) return "the data do not fix the least-squares matrix (" + notFixed + ")";
    if (!Finite(refinement->matrix)) return "the least-squares matrix is not finite";
    if (refinement->result == ResultCode::NoData) return "the least-squares matrix rests on fewer samples than a run needs";
    if (!MeetsLimits(*refinement))
        return "the least-squares matrix does not meet the limits (" + FailedChecksText(refinement->grade) + ")";
    return std::string();
}

void TakeUncertainty(const Refinement& r, Recommendation& out) {
    if (r.status != RefinementStatus::Refined) return;
    const double k = r.coverage_factor;
    if (!std::isfinite(r.expanded_rotation_deg) || !std::isfinite(r.expanded_translation_mm)) return;
    out.has_uncertainty = true;
    out.standard = r.robust;
    out.coverage_factor = k;
    out.degrees_of_freedom = r.effective_dof;
    out.expanded_rotation_deg = r.expanded_rotation_deg;
    out.expanded_translation_mm = r.expanded_translation_mm;
    for (std::size_t i = 0; i < 3; ++i) {
        out.expanded_rotation_axes_deg[i] = k * r.robust.rotation_axes_deg[i];
        out.expanded_translation_axes_mm[i] = k * r.robust.translation_axes_mm[i];
    }
    out.joint_region = r.joint_region;
}

// What the data leave unfixed, or an empty text: the run's normal equations (basic: the kept
// samples' plane normals) and the refinement's own rank test.
std::string NotFixedText(double normalConditionNumber, bool haveNormals, const std::optional<Refinement>& refinement) {
    if (haveNormals && !(normalConditionNumber <= kMaxNormalConditionNumber)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the planes' normals do not pin the translation down in all three directions: condition "
                      "number %.4g, above %g",
                      normalConditionNumber, kMaxNormalConditionNumber);
        return text;
    }
    if (refinement && refinement->status == RefinementStatus::Singular)
        return "the least-squares refinement finds its normal equations singular";
    return std::string();
}

// Sets usable / unusable / verdict from the chosen matrix and what the data fix.
void Judge(Recommendation& out, const std::string& notFixed, bool notEnoughSamples) {
    out.conformity = ConformityOf(out);
    if (out.choice == MatrixChoice::None) {
        out.unusable = Unusable::NoMatrix;
    } else if (!Finite(out.matrix)) {
        out.unusable = Unusable::NotFinite;
    } else if (!notFixed.empty()) {
        out.unusable = Unusable::NotFixedByData;
    } else if (notEnoughSamples) {
        out.unusable = Unusable::NotEnoughSamples;
    } else if (out.choice == MatrixChoice::LeastSquares || out.choice == MatrixChoice::Calibration) {
        out.unusable = PassesLimitChecks(out.grade) ? Unusable::No : Unusable::FailsLimits;
    } else {
        // The current or start matrix is recommended only when the run gave nothing better; the run
        // says nothing of its own of how good it is (the current matrix's check compares it, it is not
        // a result).
        out.unusable = CurrentPasses(out.grade) ? Unusable::No : Unusable::FailsLimits;
    }
    out.usable = out.unusable == Unusable::No;
    const std::string word = MatrixWord(out.choice);
    if (out.usable) {
        out.verdict = "usable: the " + word + " meets the limits (" + out.decision_rule + ")";
        if (out.has_uncertainty) {
            char text[160];
            std::snprintf(text, sizeof text, ", U (k=%.3g) %.3g° / %.3g mm", out.coverage_factor,
                          out.expanded_rotation_deg, out.expanded_translation_mm);
            out.verdict += text;
        }
        return;
    }
    switch (out.unusable) {
        case Unusable::NoMatrix: out.verdict = "not usable: the run gave no matrix"; break;
        case Unusable::NotFinite: out.verdict = "not usable: the " + word + " is not finite"; break;
        case Unusable::NotFixedByData: out.verdict = "not usable: the data do not fix the " + word + " (" + notFixed + ")"; break;
        case Unusable::NotEnoughSamples:
            out.verdict = "not usable: the " + word + " rests on fewer samples than a run needs";
            break;
        default: {
            const std::string failed = FailedChecksText(out.grade);
            out.verdict = "not usable: the " + word + " does not meet the limits (" + out.decision_rule +
                          (failed.empty() ? "" : ": " + failed) + ")";
        }
    }
}

// The least-squares matrix is recommended; when it is the current (start) matrix itself, that one
// is: it is not beaten by itself.
void RecommendLeastSquares(const Refinement& r, const Matrix4* current, MatrixChoice currentChoice,
                           Recommendation& out) {
    out.choice = MatrixChoice::LeastSquares;
    out.matrix = r.matrix;
    out.grade = r.grade;
    out.reason = "the least-squares matrix: it meets the limits";
    if (current != nullptr && SameMatrix(r.matrix, *current)) {
        out.same_as_current = true;
        out.choice = currentChoice;
        out.matrix = *current;
        out.reason = std::string("the ") + MatrixWord(currentChoice) +
                     ": the least-squares optimum is this matrix itself (they agree to the precision it is read "
                     "with), and it meets the limits";
        return;
    }
    if (r.result == ResultCode::NewMatrixOk) out.reason += " and beats the current matrix";
    else if (r.result == ResultCode::CurrentMatrixOk)
        out.reason += "; the current matrix meets them too and is not clearly beaten";
}

}  // namespace

// A run that was stopped gave nothing to use, whatever it had got to.
Recommendation Stopped() {
    Recommendation out;
    out.matrix = IdentityMatrix();
    out.reason = "the run was stopped before it gave a matrix";
    out.verdict = "not usable: the run was stopped before it gave a matrix";
    return out;
}

Recommendation RecommendBasic(const BasicRun& run) {
    if (run.stopped) return Stopped();
    Recommendation out;
    const bool haveNormals = run.graded || run.samples_valid > 0;
    const std::string notFixed = NotFixedText(run.normal_condition_number, haveNormals, run.refinement);
    const std::string notLeastSquares = WhyNotLeastSquares(run.refinement, notFixed);
    const Matrix4* current = run.current_matrix_read ? &run.current_matrix : nullptr;
    if (run.refinement) TakeUncertainty(*run.refinement, out);
    if (notLeastSquares.empty()) {
        RecommendLeastSquares(*run.refinement, current, MatrixChoice::Current, out);
    } else if (run.result == ResultCode::CurrentMatrixOk) {
        // The calibration's own verdict: the current matrix meets the limits and the new one does not
        // beat it, so the current one stays.
        out.choice = MatrixChoice::Current;
        out.matrix = run.current_matrix;
        out.grade = run.grade;
        out.reason = "the current matrix: it meets the limits and the calibration matrix does not beat it; " +
                     notLeastSquares;
    } else if (run.graded) {
        out.choice = MatrixChoice::Calibration;
        out.matrix = run.matrix;
        out.grade = run.grade;
        out.reason = "the calibration matrix: " + notLeastSquares;
        out.same_as_current = current != nullptr && SameMatrix(run.matrix, *current);
    } else if (run.ok()) {
        out.choice = MatrixChoice::Current;
        out.matrix = run.current_matrix;
        out.reason = "the current matrix: the calibration gave no matrix and " + notLeastSquares;
        out.has_uncertainty = false;
    } else {
        out.matrix = IdentityMatrix();
        out.reason = "the run did not start: " + run.error;
        out.has_uncertainty = false;
    }
    // The uncertainty belongs to the least-squares matrix; for the calibration matrix it tells how
    // far that may be from the optimum, so it is kept there too.
    if (out.choice != MatrixChoice::LeastSquares && out.choice != MatrixChoice::Calibration && !out.same_as_current)
        out.has_uncertainty = false;
    if (!out.has_uncertainty) out.joint_region = JointRegion{};
    const bool fewSamples = out.choice == MatrixChoice::Calibration ? run.samples_read < kBasicMinSamples : false;
    Judge(out, out.choice == MatrixChoice::Current ? std::string() : notFixed, fewSamples);
    return out;
}

Recommendation RecommendMultiFile(const MultiFileRun& run) {
    if (run.stopped) return Stopped();
    Recommendation out;
    const std::string notFixed = NotFixedText(0.0, false, run.refinement);
    const std::string notLeastSquares = WhyNotLeastSquares(run.refinement, notFixed);
    if (run.refinement) TakeUncertainty(*run.refinement, out);
    if (notLeastSquares.empty()) {
        RecommendLeastSquares(*run.refinement, &run.start, MatrixChoice::Start, out);
        out.reason = out.same_as_current ? out.reason : "the least-squares matrix: it meets both limits";
    } else if (run.refined) {
        out.choice = MatrixChoice::Calibration;
        out.matrix = run.matrix;
        for (const GradeCheck& check : run.grade)
            if (check.id != "file_spread") out.grade.push_back(check);
        out.reason = "the calibration matrix: " + notLeastSquares;
        out.same_as_current = SameMatrix(run.matrix, run.start);
    } else if (run.ok()) {
        out.choice = MatrixChoice::Start;
        out.matrix = run.start;
        out.reason = "the start matrix: the calibration gave no matrix and " + notLeastSquares;
    } else {
        out.matrix = IdentityMatrix();
        out.reason = "the run did not start: " + run.error;
    }
    if (out.choice != MatrixChoice::LeastSquares && out.choice != MatrixChoice::Calibration && !out.same_as_current)
        out.has_uncertainty = false;
    if (!out.has_uncertainty) out.joint_region = JointRegion{};
    // A run the tolerance rejected gave no result a host may take, however good its matrix looks.
    Judge(out, out.choice == MatrixChoice::Start ? std::string() : notFixed, false);
    if (out.usable && out.choice == MatrixChoice::Calibration && run.rejected_by_tolerance) {
        out.usable = false;
        out.unusable = Unusable::FailsLimits;
        out.verdict = "not usable: the run was rejected by its per-file spread tolerance";
    }
    return out;
}

}  // namespace gyracal

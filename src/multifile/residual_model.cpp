/*
 * Turns a trial parameter vector into the few numbers a fit works on. The parameters become one
 * rigid transformation, applied to a sample before its record's own pose; the moved point is then
 * compared with the plane stored for its file. ComputeResiduals collects a distance residual per
 * used sample and at most one angle residual per file, and ModelValues afterwards condenses them
 * for the chosen objective. Nothing is kept between calls: the context is only read and the
 * results go to the caller's variables.
 */
#include "multifile/residual_model.h"

#include <algorithm>
#include <cmath>

#include "multifile/levenberg_marquardt_constants.h"
#include "multifile/plane_fit.h"
#include "multifile/rotation_conversions.h"

namespace gyracal {

namespace {

constexpr char kDegenerateFileMessage[] = " interesting error!\n";

// Row-major 3×4 upper part of a rigid 4×4 transformation; the last row is (0, 0, 0, 1).
struct Rigid {
    double m[12];
};

// Reads p[0] to p[5]: a rotation vector, then the translation, which lands in the fourth column
// (m[3], m[7], m[11]).
Rigid TransformOfParameters(const std::vector<double>& p) {
    const double r[3] = {p[0], p[1], p[2]};
    double R[9];
    RotationMatrixFromVector(r, R);
    return {{R[0], R[1], R[2], p[3], R[3], R[4], R[5], p[4], R[6], R[7], R[8], p[5]}};
}

Rigid PoseOfRecord(const GridRecord& record) {
    const float* r = record.rotation;
    const float* t = record.translation;
    return {{r[0], r[1], r[2], t[0], r[3], r[4], r[5], t[1], r[6], r[7], r[8], t[2]}};
}

// y = M·(x, y, z, 1)ᵀ, each row summed from its first column to its last.
void Apply(const Rigid& M, const double in[3], double out[3]) {
    // `out` must not overlap `in`: out[0] is written before the later rows read in[0].
    for (int i = 0; i < 3; ++i) {
        const double* row = M.m + 4 * i;
        out[i] = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3];
    }
}

std::size_t VisitedSamples(const MultiFileCalibration& context) {
    std::size_t total = 0;
    for (const FileRecords& file : context.fileRecords) total += file.points.size();
    return total;
}

}  // namespace

// An empty vector gives 0/0, which is not a number.
double MeanOf(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// Divides by n, not n − 1: {1, 3} about 2 gives (1 + 1) / 2 = 1.
double MeanSquareAbout(const std::vector<double>& values, double about) {
    double sum = 0.0;
    for (double v : values) sum += (about - v) * (about - v);
    return sum / static_cast<double>(values.size());
}

// A false return for mismatched counts or too few parameters leaves all outputs untouched; with no
// files the vectors are cleared but distanceStd is not written.
bool ComputeResiduals(const MultiFileCalibration& context, const std::vector<double>& parameters, bool keptOnly,
                      std::vector<double>& distanceResiduals, std::vector<double>& angleResiduals,
                      double& distanceStd, const RunObserver& observer) {
    if (context.fileCount != static_cast<int>(context.fileRecords.size()) ||
        context.fileCount != static_cast<int>(context.filePlanes.size()) ||
        parameters.size() < static_cast<std::size_t>(lm::kParameterCount))
        return false;
    distanceResiduals.clear();
    angleResiduals.clear();
    if (context.fileRecords.empty()) return false;

    const std::vector<int>& kept = context.keptSamples;
    // An empty selection means every sample is used, even with keptOnly set.
    const bool selection = keptOnly && !kept.empty();
    distanceResiduals.reserve(selection ? kept.size() : VisitedSamples(context));
    angleResiduals.reserve(context.fileRecords.size());

    const Rigid T = TransformOfParameters(parameters);
    // MeanOf's sum taken as the residuals are appended, in the same order, so the mean needs no
    // pass of its own.
    double residualSum = 0.0;
    // Numbers the samples across all records and files, skipped ones included, because keptSamples
    // refers to that running position.
    long long sample = 0;
    std::size_t cursor = 0;
    for (int f = 0; f < context.fileCount; ++f) {
        const FilePlane& plane = context.filePlanes[f];
        const FileRecords& file = context.fileRecords[f];
        const double* n = plane.normal;
        const double* c0 = plane.centroid;

        // The last collected point of a file stays out of its plane fit: hold each point back until
        // the next one arrives.
        PlaneSums sums;
        double held[3] = {0.0, 0.0, 0.0};
        int collected = 0;
        for (const GridRecord& record : file.records) {
            const Rigid P = PoseOfRecord(record);
            const GridPoint* points = file.points.data() + record.firstPoint;
            for (std::uint32_t s = 0; s < record.pointCount; ++s, ++sample) {
                if (selection) {
                    // One forward pass suffices only if keptSamples is strictly ascending. With
                    // {2, 5}, samples 0 and 1 are skipped, 2 matches and moves the cursor to 5;
                    // after 5 the cursor stays put and no later sample can match.
                    if (sample != kept[cursor]) continue;
                    if (cursor + 1 < kept.size()) ++cursor;
                }
                const double x[3] = {points[s].x, points[s].y, points[s].z};
                double body[3], q[3];
                Apply(T, x, body);
                Apply(P, body, q);
                // This is a distance only for a plane normal of unit length; fabs makes the side
                // of the plane irrelevant.
                const double d = std::fabs(n[0] * (q[0] - c0[0]) + n[1] * (q[1] - c0[1]) + n[2] * (q[2] - c0[2]));
                const double residual = std::fabs(d - kExpectedPlaneDistance);
                distanceResiduals.push_back(residual);
                residualSum += residual;
                if (collected > 0) sums.Add(held[0], held[1], held[2]);
                std::copy(q, q + 3, held);
                ++collected;
            }
        }
        // The held point counts here but is not in the sums, so the fit below sees collected − 1
        // points. Files skipped here or found degenerate add no angle, so angleResiduals cannot be
        // indexed by file.
        if (collected <= kMinAngleFitPoints) continue;
        // The zeros must be set before the fit: a singular fit leaves them in place, and that is
        // how the check below recognises it.
        double m[4] = {0.0, 0.0, 0.0, 1.0};
        // Fitted from a copy: the running sums' address never escapes the sample loop, so the
        // compiler keeps them in registers instead of storing and reloading them per sample.
        const PlaneSums fitted = sums;
        fitted.FitNormal(m, observer);
        if (std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]) > 0.0) {
            // Opposite normals describe the same plane, so (0, 0, 1) against (0, 0, −1) gives
            // cosine 1 and angle 0. The cap at 1 keeps rounding from pushing acos outside its
            // domain.
            const double cosine = std::min(std::fabs(m[0] * n[0] + m[1] * n[1] + m[2] * n[2]), 1.0);
            angleResiduals.push_back(std::acos(cosine) * kHalfTurnDegrees / kPiSevenDecimals);
        } else {
            observer.Write(kDegenerateFileMessage);
        }
    }
    const double mean = residualSum / static_cast<double>(distanceResiduals.size());
    distanceStd = std::sqrt(MeanSquareAbout(distanceResiduals, mean));
    return true;
}

void ModelValues(lm::Objective objective, const std::vector<double>& distanceResiduals,
                 const std::vector<double>& angleResiduals, double distanceStd, std::vector<double>& values) {
    // Any other objective leaves `values` empty. The position of a figure depends on the
    // objective: the mean angle is at index 0 here, at index 1 once the mean distance precedes it.
    values.clear();
    if (objective == lm::Objective::AngleAndSpread) {
        values.push_back(MeanOf(angleResiduals));
        values.push_back(distanceStd);
    } else if (objective == lm::Objective::DistanceAngleAndSpread) {
        values.push_back(MeanOf(distanceResiduals));
        values.push_back(MeanOf(angleResiduals));
        values.push_back(distanceStd);
    }
}

}  // namespace gyracal

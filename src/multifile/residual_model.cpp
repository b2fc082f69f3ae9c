/*
 * Turns one parameter vector into distance and angle residuals, then condenses them into the model
 * vector of an objective. ComputeResiduals moves each used sample into the tracker's frame,
 * measures it against the stored plane of its file and feeds the moved samples to a fresh
 * PlaneSums, whose normal is compared with the stored one. ModelValues takes the lists and the
 * spread from that call, so it has to run after it on the same outputs.
 */
#include "multifile/residual_model.h"

#include <algorithm>
#include <cmath>

#include "multifile/levenberg_marquardt_constants.h"
#include "multifile/plane_fit.h"
#include "multifile/residual_kernel.h"

namespace gyracal {

namespace {

using residual_kernel::Rigid;

std::size_t VisitedSamples(const MultiFileCalibration& context) {
    std::size_t total = 0;
    for (const FileRecords& file : context.fileRecords) total += file.points.size();
    return total;
}

}  // namespace

double MeanOf(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// About the mean this is the population variance: for 1 and 3 about 2 it gives (1 + 1) / 2 = 1.
double MeanSquareAbout(const std::vector<double>& values, double about) {
    double sum = 0.0;
    for (double v : values) sum += (about - v) * (about - v);
    return sum / static_cast<double>(values.size());
}

bool ComputeResiduals(const MultiFileCalibration& context, const std::vector<double>& parameters, bool keptOnly,
                      std::vector<double>& distanceResiduals, std::vector<double>& angleResiduals,
                      double& distanceStd, const RunObserver& observer) {
    // An inconsistent context returns before the outputs are cleared, so they keep their old
    // contents; an empty one returns with both lists emptied. `distanceStd` is written only on
    // success.
    if (context.fileCount != static_cast<int>(context.fileRecords.size()) ||
        context.fileCount != static_cast<int>(context.filePlanes.size()) ||
        parameters.size() < static_cast<std::size_t>(lm::kParameterCount))
        return false;
    distanceResiduals.clear();
    angleResiduals.clear();
    if (context.fileRecords.empty()) return false;

    const std::vector<int>& kept = context.keptSamples;
    const bool selection = keptOnly && !kept.empty();
    distanceResiduals.reserve(selection ? kept.size() : VisitedSamples(context));
    angleResiduals.reserve(context.fileRecords.size());

    const Rigid T = residual_kernel::TransformOfParameters(parameters);
    const double expected = context.planeDistance;
    // MeanOf's sum taken as the residuals are appended, in the same order, so the mean needs no
    // pass of its own.
    double residualSum = 0.0;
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
            const Rigid P = residual_kernel::PoseOfRecord(record);
            const GridPoint* points = file.points.data() + record.firstPoint;
            for (std::uint32_t s = 0; s < record.pointCount; ++s, ++sample) {
                if (selection) {
                    // `sample` numbers the samples across files and records and also advances on
                    // skipped ones. The cursor only moves forward, so `keptSamples` must be
                    // strictly ascending: with {2, 2, 5} the cursor would wait at the second 2 and
                    // drop sample 5.
                    if (sample != kept[cursor]) continue;
                    // Stops on the last entry to stay in range; no later sample can equal it.
                    if (cursor + 1 < kept.size()) ++cursor;
                }
                double q[3];
                const double residual = residual_kernel::DistanceResidual(T, P, points[s], n, c0, expected, q);
                distanceResiduals.push_back(residual);
                residualSum += residual;
                if (collected > 0) sums.Add(held[0], held[1], held[2]);
                std::copy(q, q + 3, held);
                ++collected;
            }
        }
        // The held-back point counts here: 31 used samples pass a limit of 30, with 30 of them in
        // the fit.
        if (collected <= kMinAngleFitPoints) continue;
        // A failed fit leaves these zeros in place, which is how the test below recognises it.
        double m[4] = {0.0, 0.0, 0.0, 1.0};
        // Fitted from a copy: the running sums' address never escapes the sample loop, so the
        // compiler keeps them in registers instead of storing and reloading them per sample.
        const PlaneSums fitted = sums;
        fitted.FitNormal(m, observer);
        if (std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]) > 0.0) {
            // The absolute value makes the sign of either normal irrelevant, and the cap keeps a
            // cosine rounded above 1 from turning acos into NaN.
            const double cosine = std::min(std::fabs(m[0] * n[0] + m[1] * n[1] + m[2] * n[2]), 1.0);
            angleResiduals.push_back(std::acos(cosine) * kHalfTurnDegrees / kPiSevenDecimals);
        } else {
            // No angle is appended, so entries of `angleResiduals` need not line up with file
            // indices.
            observer.Write(residual_kernel::kDegenerateFileMessage);
        }
    }
    // Without a used sample this is 0/0: the spread becomes NaN and the call still returns true.
    const double mean = residualSum / static_cast<double>(distanceResiduals.size());
    distanceStd = std::sqrt(MeanSquareAbout(distanceResiduals, mean));
    return true;
}

void ModelValues(lm::Objective objective, const std::vector<double>& distanceResiduals,
                 const std::vector<double>& angleResiduals, double distanceStd, std::vector<double>& values) {
    values.clear();
    if (objective == lm::Objective::AngleAndSpread) {
        // NaN when no file gave an angle residual.
        values.push_back(MeanOf(angleResiduals));
        values.push_back(distanceStd);
    } else if (objective == lm::Objective::DistanceAngleAndSpread) {
        values.push_back(MeanOf(distanceResiduals));
        values.push_back(MeanOf(angleResiduals));
        values.push_back(distanceStd);
    }
}

}  // namespace gyracal

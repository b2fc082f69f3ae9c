/*
 * Turns the residuals of a 4×4 transform into summary figures, over the whole sample set or file
 * by file. Both functions check the matrix, convert it to a parameter vector and leave the
 * geometry to ComputeResiduals; they differ in how they group what comes back. The per-file
 * figures rely on keptSamples being in ascending grid order.
 */
#include "multifile/evaluation.h"

#include <cmath>

#include "multifile/residual_model.h"
#include "multifile/multifile_constants.h"
#include "multifile/rotation_conversions.h"

namespace gyracal {

namespace {

bool IsTransform(const NEWMAT::Matrix& T) { return T.Nrows() == 4 && T.Ncols() == 4; }

}  // namespace

bool EvaluateTransform(const MultiFileCalibration& context, const NEWMAT::Matrix& T, bool keptOnly,
                       std::vector<double>& result, const RunObserver& observer,
                       std::vector<double>* distances) {
    if (!IsTransform(T) || context.fileRecords.empty()) return false;
    std::vector<double> parameters;
    ParametersFromMatrix(T, parameters);
    std::vector<double> distanceResiduals, angleResiduals;
    double distanceStd = 0.0;
    if (!ComputeResiduals(context, parameters, keptOnly, distanceResiduals, angleResiduals, distanceStd, observer))
        return false;
    result.assign({MeanOf(distanceResiduals), MeanOf(angleResiduals), distanceStd});
    // The swap has to follow the means, because it leaves distanceResiduals holding the caller's
    // old contents.
    if (distances != nullptr) distances->swap(distanceResiduals);
    return true;
}

bool EvaluateFileSpread(const MultiFileCalibration& context, const NEWMAT::Matrix& T,
                        std::vector<double>& fileSpreads, const RunObserver& observer) {
    if (!IsTransform(T)) return false;
    fileSpreads.clear();
    std::vector<double> parameters;
    ParametersFromMatrix(T, parameters);
    std::vector<double> distanceResiduals, angleResiduals;
    double distanceStd = 0.0;
    ComputeResiduals(context, parameters, true, distanceResiduals, angleResiduals, distanceStd, observer);
    const std::vector<int>& kept = context.keptSamples;
    if (distanceResiduals.size() != kept.size()) return false;

    // The k-th kept sample owns the k-th residual: walk the grid in the residual model's order.
    long long sample = 0;
    // sample runs on across files, while cursor counts kept entries. With kept = {2, 5} and files
    // of 4 and 3 points, the first file covers samples 0 to 3 and gets residual 0; the second
    // covers 4 to 6 and gets residual 1.
    std::size_t cursor = 0;
    std::vector<double> values;
    for (const FileRecords& file : context.fileRecords) {
        values.clear();
        for (const GridRecord& record : file.records)
            for (std::uint32_t s = 0; s < record.pointCount; ++s, ++sample) {
                if (kept.empty() || sample != kept[cursor]) continue;
                values.push_back(distanceResiduals[cursor]);
                // The cursor rests on the last entry so that kept[cursor] stays in range; sample
                // has by then moved past that value, so it cannot match twice.
                if (cursor + 1 < kept.size()) ++cursor;
            }
        fileSpreads.push_back(values.size() < kMinSpreadSamples ? kNoFileSpread
                                                                : std::sqrt(MeanSquareAbout(values, MeanOf(values))));
    }
    return true;
}

}  // namespace gyracal

// The robust fit's loss on a problem small enough to solve by hand: four location estimates that
// share one robust scale. Huber's loss counts a residual within its threshold as a square and
// caps the pull of one beyond it at the threshold, so the estimate of a symmetric group plus one
// far point moves by exactly threshold / (points within); a point just inside moves it to the mean.

#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lsq/residual_model.h"
#include "lsq/robust_fit.h"

namespace {

using gyracal::refinement::RefinementModel;

// Residual i is value_i − p[parameter_i].
class LocationModel final : public RefinementModel {
public:
    void Add(double value, int parameter) { points_.emplace_back(value, parameter); }
    int ParameterCount() const override { return 4; }
    int ResidualCount() const override { return static_cast<int>(points_.size()); }
    void Evaluate(const double* p, int i, double* residual, double* jacobian) const override {
        const auto& point = points_[static_cast<std::size_t>(i)];
        *residual = point.first - p[point.second];
        if (jacobian == nullptr) return;
        for (int k = 0; k < 4; ++k) jacobian[k] = k == point.second ? -1.0 : 0.0;
    }
    int ClusterOf(int i) const override { return i; }
    int ClusterCount() const override { return ResidualCount(); }

private:
    std::vector<std::pair<double, int>> points_;
};

// Each parameter's group: ten points at −1, ten at +1, one at 0, so that the residuals' median
// absolute deviation is 1 and stays 1 while the first group's estimate moves a little; the first
// group has one more point at `extra`.
LocationModel Groups(double extra) {
    LocationModel model;
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 10; ++k) {
            model.Add(-1.0, g);
            model.Add(1.0, g);
        }
        model.Add(0.0, g);
    }
    model.Add(extra, 0);
    return model;
}

TEST(RobustFit, HuberThresholdIs1345TimesTheNormalScaleOfTheMad) {
    // σ = 1.4826 × MAD (a Gaussian's σ from its MAD), threshold 1.345 σ (95 % efficiency).
    const double sigma = 1.4826;
    const double threshold = 1.345 * sigma;  // 1.994
    const struct {
        const char* name;
        double extra;
        double estimate;
    } cases[] = {
        // 5 lies 2.5 thresholds out, well short of the rejection distance (8 σ): capped.
        {"far point pulls by the threshold", 5.0, threshold / 21.0},
        // 1.9 − 1.9/22 = 1.81 is inside the threshold (but outside 0.9 of it): a square, the mean.
        {"near point counts in full", 1.9, 1.9 / 22.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocationModel model = Groups(c.extra);
        std::vector<double> p(4, 0.0);
        const gyracal::refinement::RobustFitOutcome fit = gyracal::refinement::FitRobustly(model, p);
        EXPECT_EQ(fit.rejectedCount, 0);
        EXPECT_NEAR(fit.sigmaMm, sigma, 1e-9);
        EXPECT_NEAR(fit.lossThresholdMm, threshold, 1e-9);
        // The solver stops on a relative change of the cost of 1e-13, a few 1e-7 from the optimum
        // here; a threshold 10 % off moves the estimate by 1e-2 (far) or 1e-3 (near).
        EXPECT_NEAR(p[0], c.estimate, 1e-5);
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(p[static_cast<std::size_t>(k)], 0.0, 1e-5);
    }
    // Plain least squares takes the mean whatever the point's distance.
    LocationModel model = Groups(5.0);
    std::vector<double> p(4, 0.0);
    gyracal::refinement::FitRobustly(model, p, false);
    EXPECT_NEAR(p[0], 5.0 / 22.0, 1e-5);
}

}  // namespace

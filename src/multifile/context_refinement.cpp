#include "multifile/context_refinement.h"

#include <limits>
#include <vector>

#include "multifile/residual_model.h"

namespace gyracal {

namespace {

// The model of a multi-file context: the residuals of the kept samples condensed into the
// objective's model vector. The residual lists live as long as the refinement, so an evaluation
// allocates nothing once they have grown to size.
class ContextModel final : public lm::Model {
public:
    ContextModel(const MultiFileCalibration& context, lm::Objective objective, const RunObserver& observer)
        : context_(context), objective_(objective), observer_(observer) {}

    void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) override {
        // Cleared here so that a context that refuses to compute (inconsistent counts) yields empty
        // lists, not the previous evaluation's, and therefore not-a-number model values.
        distanceResiduals_.clear();
        angleResiduals_.clear();
        double distanceStd = std::numeric_limits<double>::quiet_NaN();
        (void)ComputeResiduals(context_, parameters, true, distanceResiduals_, angleResiduals_, distanceStd, observer_);
        ModelValues(objective_, distanceResiduals_, angleResiduals_, distanceStd, values);
    }

private:
    const MultiFileCalibration& context_;
    lm::Objective objective_;
    const RunObserver& observer_;
    std::vector<double> distanceResiduals_;
    std::vector<double> angleResiduals_;
};

}  // namespace

bool RefineParameters(MultiFileCalibration& context, lm::Objective objective, const lm::Options& options,
                      RunObserver& observer, lm::Summary* summary) {
    ContextModel model(context, objective, observer);
    lm::Feedback feedback;
    feedback.messages = &observer;
    feedback.onIteration = [&observer](double increment) { observer.AddProgress(increment); };
    if (observer.stopRequested) feedback.stopRequested = [&observer] { return observer.StopRequested(); };
    return lm::Solve(model, objective, context.parameters, options, feedback, summary);
}

}  // namespace gyracal

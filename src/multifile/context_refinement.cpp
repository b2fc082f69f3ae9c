#include "multifile/context_refinement.h"

#include <limits>
#include <optional>
#include <vector>

#include "multifile/parallel_residuals.h"
#include "multifile/residual_model.h"

namespace gyracal {

namespace {

// The model of a multi-file context: the residuals of the kept samples condensed into the
// objective's model vector. On a pool of several threads the files are shared out (the figures
// are the same bits); on one thread, or for a context that cannot be split exactly, the residual
// model runs as it is. The buffers live as long as the refinement, so an evaluation allocates
// nothing once they have grown to size.
class ContextModel final : public lm::Model {
public:
    ContextModel(const MultiFileCalibration& context, lm::Objective objective, const RunObserver& observer,
                 WorkPool* pool)
        : context_(context), objective_(objective), observer_(observer) {
        if (pool != nullptr && pool->Threads() > 1) {
            parallel_.emplace(context, objective, *pool);
            if (!parallel_->Usable()) parallel_.reset();
        }
    }

    void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) override {
        if (parallel_) {
            parallel_->Evaluate(&parameters, &values, 1, observer_);
            return;
        }
        // Cleared here so that a context that refuses to compute (inconsistent counts) yields empty
        // lists, not the previous evaluation's, and therefore not-a-number model values.
        distanceResiduals_.clear();
        angleResiduals_.clear();
        double distanceStd = std::numeric_limits<double>::quiet_NaN();
        (void)ComputeResiduals(context_, parameters, true, distanceResiduals_, angleResiduals_, distanceStd, observer_);
        ModelValues(objective_, distanceResiduals_, angleResiduals_, distanceStd, values);
    }

    void EvaluateBatch(const std::vector<double>* parameters, std::vector<double>* values, int count) override {
        if (!parallel_) {
            lm::Model::EvaluateBatch(parameters, values, count);
            return;
        }
        for (int done = 0; done < count; done += ParallelResiduals::kMaxBatch)
            parallel_->Evaluate(parameters + done, values + done, std::min(count - done, ParallelResiduals::kMaxBatch),
                                observer_);
    }

private:
    const MultiFileCalibration& context_;
    lm::Objective objective_;
    const RunObserver& observer_;
    std::optional<ParallelResiduals> parallel_;
    std::vector<double> distanceResiduals_;
    std::vector<double> angleResiduals_;
};

}  // namespace

bool RefineParameters(MultiFileCalibration& context, lm::Objective objective, const lm::Options& options,
                      RunObserver& observer, lm::Summary* summary, WorkPool* pool) {
    ContextModel model(context, objective, observer, pool);
    lm::Feedback feedback;
    feedback.messages = &observer;
    feedback.onIteration = [&observer](double increment) { observer.AddProgress(increment); };
    if (observer.stopRequested) feedback.stopRequested = [&observer] { return observer.StopRequested(); };
    return lm::Solve(model, objective, context.parameters, options, feedback, summary);
}

}  // namespace gyracal

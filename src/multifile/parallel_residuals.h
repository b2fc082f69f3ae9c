#ifndef GYRACAL_MULTIFILE_PARALLEL_RESIDUALS_H
#define GYRACAL_MULTIFILE_PARALLEL_RESIDUALS_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/run_observer.h"
#include "core/work_pool.h"
#include "multifile/levenberg_marquardt.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/plane_fit.h"
#include "multifile/residual_kernel.h"

namespace gyracal {

// The objective's model vector over the kept samples, as ComputeResiduals and ModelValues give it,
// for several parameter vectors at once, one file per item of a work pool.
//
// Why the figures are the same bits as the one-thread model's: each file's residuals go to the
// place in the list that the one-thread loop would have appended them to, and its plane sums take
// its samples in the same order; the sums over the whole list (the mean, the spread) and the plane
// fits are then formed by one thread, in the one-thread model's order and expressions. Only the
// per-sample work, which no sum crosses, is shared out. Several parameter vectors (a Jacobian's
// perturbations) are evaluated side by side, each with its own buffers.
//
// The messages of the plane fits go to `observer` once all vectors are done, in the order the
// one-thread model says them: vector after vector, file after file.
class ParallelResiduals {
public:
    // The most parameter vectors one call takes: a Jacobian's central differences and its centre.
    static constexpr int kMaxBatch = 1 + 2 * lm::kParameterCount;

    ParallelResiduals(const MultiFileCalibration& context, lm::Objective objective, WorkPool& pool);

    // False when the context is one this evaluator cannot split exactly (inconsistent counts, no
    // file, kept sample numbers that are not ascending from zero up): the caller then evaluates on
    // one thread.
    bool Usable() const { return usable_; }

    // values[i] receives the model vector of parameters[i], for i < count ≤ kMaxBatch. Allocates
    // nothing once the output vectors have room for three values.
    void Evaluate(const std::vector<double>* parameters, std::vector<double>* values, int count,
                  const RunObserver& observer);

private:
    // Where a file's samples and residuals lie in the whole run's numbering.
    struct FileLayout {
        long long firstSample = 0;
        std::size_t keptBegin = 0;  // its kept entries [keptBegin, keptEnd)
        std::size_t keptEnd = 0;
        std::size_t offset = 0;     // its first residual's place in the list
    };
    // What one file's fit needs to say afterwards.
    enum Outcome : unsigned char { kQuiet = 0, kRefitToSay = 1, kDegenerate = 2 };
    // The buffers of one parameter vector.
    struct Slot {
        residual_kernel::Rigid transform{};
        std::vector<double> residuals;
        std::vector<PlaneSums> sums;
        std::vector<int> collected;
        std::vector<unsigned char> outcomes;
        std::vector<double> angles;
        std::vector<double>* values = nullptr;
        std::atomic<int> filesLeft{0};
    };

    void File(Slot& slot, int file) const;
    void Fold(Slot& slot) const;

    const MultiFileCalibration& context_;
    lm::Objective objective_;
    WorkPool& pool_;
    bool usable_ = false;
    bool selection_ = false;
    std::size_t residualCount_ = 0;
    std::vector<FileLayout> layout_;
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace gyracal

#endif

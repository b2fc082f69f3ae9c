/*
 * Splits the evaluation of several parameter vectors into one pool item per vector and file, then
 * reduces each vector's results to its short model vector. The constructor fixes where each file's
 * kept entries and residuals lie, and Evaluate gives every vector its own slot. File fills a
 * file's share of the slot, Fold combines the shares once the last one is in, and the messages
 * follow after the pool has finished. The context is held by reference and its layout is computed
 * only once, so its records and kept samples must not change during the evaluator's lifetime.
 */
#include "multifile/parallel_residuals.h"

#include <algorithm>
#include <cmath>

#include "multifile/residual_model.h"

namespace gyracal {

namespace {

// The one-thread model walks the kept list with a cursor that stops at a match; that walk gives
// each file the kept entries of its own sample range only when the list ascends strictly from
// zero up.
bool AscendsFromZero(const std::vector<int>& kept) {
    if (kept.empty()) return true;
    if (kept.front() < 0) return false;
    // Duplicates are refused as well as descents: 0, 2, 2 does not qualify.
    for (std::size_t i = 1; i < kept.size(); ++i)
        if (kept[i] <= kept[i - 1]) return false;
    return true;
}

}  // namespace

ParallelResiduals::ParallelResiduals(const MultiFileCalibration& context, lm::Objective objective, WorkPool& pool)
    : context_(context), objective_(objective), pool_(pool) {
    const std::size_t files = context.fileRecords.size();
    // Returning here leaves the evaluator unusable and without slots, which Evaluate checks before
    // touching them.
    if (context.fileCount != static_cast<int>(files) || context.fileCount != static_cast<int>(context.filePlanes.size()) ||
        files == 0 || lm::ModelLength(objective) == 0 || !AscendsFromZero(context.keptSamples))
        return;
    const std::vector<int>& kept = context.keptSamples;
    // An empty kept list means that no selection was made, so every sample counts.
    selection_ = !kept.empty();
    layout_.resize(files);
    long long sample = 0;
    std::size_t offset = 0;
    for (std::size_t f = 0; f < files; ++f) {
        long long samples = 0;
        for (const GridRecord& record : context.fileRecords[f].records) samples += record.pointCount;
        FileLayout& file = layout_[f];
        file.firstSample = sample;
        file.offset = offset;
        if (selection_) {
            // The kept list is sorted, so two binary searches cut out the file's share. With files
            // of 4 and 3 samples and kept entries 1, 3, 5, the first file owns entries [0, 2) at
            // offset 0 and the second owns [2, 3) at offset 2.
            file.keptBegin = static_cast<std::size_t>(std::lower_bound(kept.begin(), kept.end(), sample) - kept.begin());
            file.keptEnd = static_cast<std::size_t>(std::lower_bound(kept.begin(), kept.end(), sample + samples) - kept.begin());
            offset += file.keptEnd - file.keptBegin;
        } else {
            offset += static_cast<std::size_t>(samples);
        }
        sample += samples;
    }
    residualCount_ = offset;

    // A slot holds an atomic and can be neither copied nor moved, so the slots live in a fixed
    // array.
    slots_ = std::make_unique<Slot[]>(kMaxBatch);
    for (int i = 0; i < kMaxBatch; ++i) {
        Slot& slot = slots_[i];
        // Sized up front so that threads working on different files write to separate elements and
        // nothing reallocates under them.
        slot.residuals.resize(residualCount_);
        slot.sums.resize(files);
        slot.collected.resize(files);
        slot.outcomes.resize(files);
        slot.angles.reserve(files);
    }
    usable_ = true;
}

void ParallelResiduals::File(Slot& slot, int f) const {
    const std::size_t index = static_cast<std::size_t>(f);
    const FileLayout& layout = layout_[index];
    const FileRecords& file = context_.fileRecords[index];
    const FilePlane& plane = context_.filePlanes[index];
    const double* n = plane.normal;
    const double* c0 = plane.centroid;
    const int* kept = context_.keptSamples.data();
    const residual_kernel::Rigid T = slot.transform;
    const double expected = context_.planeDistance;
    double* out = slot.residuals.data() + layout.offset;

    // As in the one-thread loop: the last collected point stays out of the plane fit.
    PlaneSums sums;
    // Each point waits here until the next one arrives, so five collected points put four into the
    // sums.
    double held[3] = {0.0, 0.0, 0.0};
    int collected = 0;
    long long sample = layout.firstSample;
    std::size_t cursor = layout.keptBegin;
    for (const GridRecord& record : file.records) {
        const residual_kernel::Rigid P = residual_kernel::PoseOfRecord(record);
        const GridPoint* points = file.points.data() + record.firstPoint;
        for (std::uint32_t s = 0; s < record.pointCount; ++s, ++sample) {
            if (selection_) {
                // A skipped sample still advances the running number, which is what the kept
                // entries are compared with.
                if (cursor == layout.keptEnd || sample != kept[cursor]) continue;
                ++cursor;
            }
            double q[3];
            *out++ = residual_kernel::DistanceResidual(T, P, points[s], n, c0, expected, q);
            if (collected > 0) sums.Add(held[0], held[1], held[2]);
            std::copy(q, q + 3, held);
            ++collected;
        }
    }
    slot.sums[index] = sums;
    slot.collected[index] = collected;
}

void ParallelResiduals::Fold(Slot& slot) const {
    // The one-thread model's sum, in its order, from 0.0: MeanOf over the list gives the same.
    double residualSum = 0.0;
    for (double residual : slot.residuals) residualSum += residual;
    slot.angles.clear();
    const std::size_t files = layout_.size();
    // Files may finish in any order, but the angles are gathered in file order, which fixes the
    // order of their summation.
    for (std::size_t f = 0; f < files; ++f) {
        slot.outcomes[f] = kQuiet;
        if (slot.collected[f] <= kMinAngleFitPoints) continue;
        double m[4] = {0.0, 0.0, 0.0, 1.0};
        const double* n = context_.filePlanes[f].normal;
        // Said later, on the caller's thread, by fitting again with its observer.
        if (!slot.sums[f].FitNormal(m, SilentObserver())) slot.outcomes[f] |= kRefitToSay;
        if (std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]) > 0.0) {
            // The absolute value makes opposite normals count as parallel. The cap at 1 keeps a
            // cosine that rounding pushed slightly above it from turning the arc cosine into not a
            // number.
            const double cosine = std::min(std::fabs(m[0] * n[0] + m[1] * n[1] + m[2] * n[2]), 1.0);
            slot.angles.push_back(std::acos(cosine) * kHalfTurnDegrees / kPiSevenDecimals);
        } else {
            slot.outcomes[f] |= kDegenerate;
        }
    }
    const double count = static_cast<double>(slot.residuals.size());
    const double mean = residualSum / count;
    const double spread = std::sqrt(MeanSquareAbout(slot.residuals, mean));

    std::vector<double>& values = *slot.values;
    // Clearing keeps the capacity, so a reused output vector needs no new memory.
    values.clear();
    if (objective_ == lm::Objective::DistanceAngleAndSpread) values.push_back(residualSum / count);
    values.push_back(MeanOf(slot.angles));
    values.push_back(spread);
}

void ParallelResiduals::Evaluate(const std::vector<double>* parameters, std::vector<double>* values, int count,
                                 const RunObserver& observer) {
    // Vectors beyond the batch limit are not evaluated and their outputs stay untouched, as do all
    // outputs when the evaluator is unusable.
    count = std::min(count, kMaxBatch);
    if (!usable_ || count <= 0) return;
    const int files = static_cast<int>(layout_.size());
    for (int i = 0; i < count; ++i) {
        Slot& slot = slots_[i];
        slot.transform = residual_kernel::TransformOfParameters(parameters[i]);
        slot.values = &values[i];
        slot.filesLeft.store(files, std::memory_order_relaxed);
    }
    // Items run vector-major, so a vector's files are done early and its fold overlaps the
    // files of the next one; whichever thread finishes a vector's last file folds it.
    auto task = [this, files](int item) {
        // With 3 files, item 7 is file 1 of vector 2.
        Slot& slot = slots_[item / files];
        File(slot, item % files);
        // The decrement returns the count before it, so 1 marks the last file. Its acquire-release
        // order makes the results written by the other threads visible to the fold.
        if (slot.filesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) Fold(slot);
    };
    // The outcomes are read right below, which relies on this call returning only after every item
    // is done.
    pool_.Run(count * files, task);

    for (int i = 0; i < count; ++i) {
        const Slot& slot = slots_[i];
        for (int f = 0; f < files; ++f) {
            const unsigned char outcome = slot.outcomes[static_cast<std::size_t>(f)];
            if (outcome & kRefitToSay) {
                // The fit starts from the same values as in Fold and its result is dropped; the
                // repeat serves only its messages, which come before the file's degenerate
                // message.
                double m[4] = {0.0, 0.0, 0.0, 1.0};
                (void)slot.sums[static_cast<std::size_t>(f)].FitNormal(m, observer);
            }
            if (outcome & kDegenerate) observer.Write(residual_kernel::kDegenerateFileMessage);
        }
    }
}

}  // namespace gyracal

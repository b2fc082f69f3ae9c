#ifndef GYRACAL_REFINEMENT_RESIDUAL_MODEL_H
#define GYRACAL_REFINEMENT_RESIDUAL_MODEL_H

namespace gyracal::refinement {

// What the robust least-squares fit needs to know of a calibration's residuals: their number,
// each residual with its analytic derivatives, and which residuals share an error: a cluster (the
// residuals of one sample, or of one record and its pose) may share any error; a group (one plane,
// one file) holds whole clusters whose residuals may share one offset.
class RefinementModel {
public:
    virtual ~RefinementModel() = default;

    virtual int ParameterCount() const = 0;
    virtual int ResidualCount() const = 0;
    // Residual i at `parameters` (mm) and, when `jacobian` is not null, its ParameterCount()
    // derivatives. Allocates nothing: the solver calls it for every residual on every iteration.
    virtual void Evaluate(const double* parameters, int i, double* residual, double* jacobian) const = 0;
    virtual int ClusterOf(int i) const = 0;
    virtual int ClusterCount() const = 0;
    // The group of residual i, or −1 when an offset shared by a group does not reach it. Every
    // residual of a cluster that has a group has the same one.
    virtual int GroupOf(int /*i*/) const { return -1; }
    virtual int GroupCount() const { return 0; }

    // Before each solve: re-estimate whatever weights the model takes from its own residuals.
    // True when they moved enough to call for another solve.
    virtual bool EstimateWeights(const double* /*parameters*/) { return false; }
    // Before each solve and before the final linearisation: move the reference the parameters are
    // taken about to the current solution (and the parameters with it), so that the linearisation
    // is taken where the parameters are small.
    virtual void Rebase(double* /*parameters*/) {}
};

}  // namespace gyracal::refinement

#endif

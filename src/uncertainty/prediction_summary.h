#ifndef GYRACAL_UNCERTAINTY_PREDICTION_SUMMARY_H
#define GYRACAL_UNCERTAINTY_PREDICTION_SUMMARY_H

// What both jobs' predictions share: the information a plan gives and the error it carries, turned
// into the covariance and the figures a person reads off it.

#include <string>
#include <vector>

#include "gyracal/plan.h"

namespace gyracal::uncertainty {

// A = Σ jjᵀ over the residuals (all of equal weight, as the refinement weighs them) and the
// covariance of Σ j·error, so that the estimate's covariance is A⁻¹·meat·A⁻¹.
struct Information {
    int parameters = 0;
    int rotations = 0;            // the first `rotations` parameters are rotations (rad)
    std::vector<double> normal;   // A
    std::vector<double> meat;
    int samples = 0;
    int residuals = 0;

    Information(int p, int r) : parameters(p), rotations(r), normal(p * p, 0.0), meat(p * p, 0.0) {}
    void AddNormal(const double* j, double weight);
    void AddMeat(const double* j, double weight) { AddOuter(meat, j, j, weight); }
    // meat += weight × a·bᵀ
    void AddOuter(std::vector<double>& m, const double* a, const double* b, double weight) const;
    Information& operator+=(const Information& other);
};

// The box around `points` (x, y, z triples), widened to at least 1 mm each way.
WorkingVolume BoxAround(const std::vector<double>& points);

// The prediction's figures from the information: the covariance (the directions the information
// does not fix left out), the uncertainties, the worst point of the volume, the weakest direction
// and the unobservable ones in words. Leaves `warnings` and `next_best` alone. With `covariance`
// given, that is the covariance (an average over geometries the plan leaves to chance) and the
// information only says which directions are fixed.
void Summarise(const Information& info, const WorkingVolume& volume, Prediction& prediction,
               const std::vector<double>* covariance = nullptr);

// A⁺·meat·A⁺ with A⁺ the inverse of A on the directions it fixes (rotations scaled by `reach`
// to tell them); `rank` (when given) counts those directions.
std::vector<double> SandwichCovariance(const Information& info, double reach, int* rank = nullptr);

// The largest distance of the volume's corners from the origin (at least 1 mm).
double Reach(const WorkingVolume& volume);

// The worst-case standard displacement in the volume of a prediction's covariance (infinite when
// the plan leaves a direction free).
double WorstDisplacement(const Prediction& prediction);

// The default candidate normals for the next best plane.
std::vector<Vector3> DefaultCandidates();

// "(0.707, -0.707, 0.000)"
std::string DirectionText(const double v[3]);

// Fills `best`'s before, gain and sentence once its worst_after_mm and rank_after are known.
// `where` says what to add ("a plane with normal … with 40 samples"), `addition` what one of them is
// ("plane", "file"); `parameters` and `rankBefore` are the plan's.
void DescribeNextBest(NextBestPlane& best, double worstBefore, const std::string& where, const char* addition,
                      int parameters, int rankBefore);

}  // namespace gyracal::uncertainty

#endif

#ifndef GYRACAL_TOOLS_SESSION_SESSION_MODEL_H
#define GYRACAL_TOOLS_SESSION_SESSION_MODEL_H

// What a guided session knows after each new plane: the engine's run on every sample so far (its
// recommendation, shown as it is: the matrix, the verdict, U), what the plan's prediction says of the
// same geometry (the rank, the weakest direction, the next best plane among the candidates and the
// translation's U it predicts with that plane added), the residuals by plane, and whether the target
// is reached. No file is written: the session's run folder is written once, when it ends.

#include <optional>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/plan.h"

namespace gyracal::cli::session {

struct Target {
    std::optional<double> translationMm;  // expanded U of the translation at most this
    std::optional<double> rotationDeg;    // expanded U of the rotation at most this
    bool Any() const { return translationMm || rotationDeg; }
};

struct SessionSettings {
    Target target;
    Matrix4 current = IdentityMatrix();   // graded against, as `basic --no-current` does
    std::vector<Vector3> candidates;      // the plan's candidate normals; empty: its default set
};

struct PlaneResidual {
    Vector3 point{};
    Vector3 normal{};
    int samples = 0;
    double rmsMm = 0.0;   // point residuals of its samples under the least-squares matrix (NaN: none)
};

struct SessionUpdate {
    int number = 0;                 // 1, 2, ... in the order they came
    int planes = 0;
    int samples = 0;
    double secondsIn = 0.0;         // since the session started
    double engineMs = 0.0;          // the engine's run on the samples so far
    double predictionMs = 0.0;      // the plan's prediction and the next best plane

    // The engine's answer, as it gave it.
    ResultCode result = ResultCode::None;
    Recommendation recommendation;
    bool refined = false;
    int iterations = 0;             // of the least-squares solver

    // The plan's view of the same geometry.
    int rank = 0;
    int parameters = 4;
    std::string weakest;
    std::vector<std::string> unobservable;
    NextBestPlane next;
    // The translation's expanded U predicted with the next best plane added (NaN: no finite prediction).
    double aheadMm = 0.0;

    std::vector<PlaneResidual> residuals;

    bool targetReached = false;
    // One sentence: the next plane to measure, or that the target is reached and measuring can stop.
    std::string advice;
};

// U of an update: the recommendation's expanded figures, NaN without an uncertainty.
double UncertaintyMm(const SessionUpdate& update);
double UncertaintyDeg(const SessionUpdate& update);
bool MeetsTarget(const SessionUpdate& update, const Target& target);

// Planes of a sample list: samples whose plane point and normal agree to a micrometre belong to one.
int CountPlanes(const std::vector<BasicSample>& samples);

// Runs the engine and the prediction on `samples`. Never throws.
SessionUpdate Evaluate(const std::vector<BasicSample>& samples, bool endPoints, const SessionSettings& settings);

// A few lines for the terminal.
std::string UpdateLines(const SessionUpdate& update, const Target& target);

}  // namespace gyracal::cli::session

#endif

/*
 * Turns a saved result's JSON into a SavedRun in stages, where each relies on the one before:
 * parsing under limits, the object test, the schema check, then the members an estimate needs. The
 * schema allows a run without a refinement, so that refusal is made here. Each refusal puts the
 * path and a reason in *error and returns false; by then *run may be partly filled, so its
 * contents count only after true.
 */
#include "presentation/saved_run.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "presentation/saved_result.h"

namespace gyracal::cli {

namespace {

// Replaces what *out held, so a vector can be reused. A null entry, the schema's mark for a value
// that was not finite, is not a number and fails the whole array; *out then keeps the entries
// before it.
bool Numbers(const nlohmann::json& j, std::size_t count, std::vector<double>* out) {
    if (!j.is_array() || j.size() != count) return false;
    out->clear();
    for (const auto& v : j) {
        if (!v.is_number()) return false;
        out->push_back(v.get<double>());
    }
    return true;
}

}  // namespace

bool ReadSavedRun(const std::string& path, SavedRun* run, std::string* error) {
    nlohmann::json j;
    std::string why;
    if (!ReadSavedResultJson(path, &j, &why)) {
        if (why == "not JSON") why = "not a JSON object (save a run with `gyracal basic|multi --refine --json > FILE`)";
        *error = path + ": " + why;
        return false;
    }
    if (!j.is_object()) {
        *error = path + ": not a JSON object (save a run with `gyracal basic|multi --refine --json > FILE`)";
        return false;
    }
    // Has to come before the value() calls below, which throw when a member is present with
    // another type than their default: the schema makes command a string and refined a boolean.
    why = SavedResultProblem(j);
    if (!why.empty()) {
        *error = path + ": " + why;
        return false;
    }
    run->path = path;
    run->kind = j.value("command", std::string());
    if (run->kind != "basic" && run->kind != "multi") {
        *error = path + ": not the result of a basic or multi-file run (its \"command\" is neither)";
        return false;
    }
    run->runTime = j.contains("run_time_utc") && j["run_time_utc"].is_string() ? j["run_time_utc"].get<std::string>()
                                                                                : std::string();
    const auto refinement = j.find("refinement");
    if (refinement == j.end() || !refinement->is_object() || !refinement->value("refined", false)) {
        *error = path + ": holds no least-squares refinement, so no uncertainty (run it with --refine --json)";
        return false;
    }
    // The side of the square covariance: 4 × 4 = 16 numbers for basic, 6 × 6 = 36 for multi.
    const int parameters = run->kind == "basic" ? 4 : 6;
    const auto& r = *refinement;
    std::vector<double> matrix;
    if (!r.contains("refined_matrix") || !Numbers(r["refined_matrix"], 16, &matrix)) {
        *error = path + ": its refinement has no refined matrix of 16 numbers";
        return false;
    }
    const auto covariance = r.find("covariance");
    if (covariance == r.end() || !covariance->is_object() || !covariance->contains("robust") ||
        !Numbers((*covariance)["robust"], static_cast<std::size_t>(parameters * parameters),
                 &run->estimate.covariance)) {
        *error = path + ": its refinement has no covariance of " + std::to_string(parameters * parameters) +
                 " numbers (saved by an older gyracal, or the uncertainty was not a number)";
        return false;
    }
    std::copy(matrix.begin(), matrix.end(), run->estimate.matrix.begin());
    run->estimate.parameter_count = parameters;
    // Stays at 2 unless the result gives a finite, positive factor.
    run->estimate.coverage_factor = 2.0;
    const auto k = covariance->find("coverage_factor");
    if (k != covariance->end() && k->is_number() && std::isfinite(k->get<double>()) && k->get<double>() > 0.0)
        run->estimate.coverage_factor = k->get<double>();
    const auto dof = covariance->find("effective_dof");
    // A null or absent effective_dof leaves degrees_of_freedom as it already was in *run.
    if (dof != covariance->end() && dof->is_number() && dof->get<double>() > 0.0)
        run->estimate.degrees_of_freedom = dof->get<double>();
    run->inputChecksums.clear();
    if (j.contains("inputs") && j["inputs"].is_array()) {
        for (const auto& input : j["inputs"]) {
            // An input without a checksum string is passed over, so inputChecksums can be shorter
            // than the result's inputs.
            if (!input.is_object() || !input.contains("sha256") || !input["sha256"].is_string()) continue;
            run->inputChecksums.push_back(input.value("role", std::string()) + " " + input.value("path", std::string()) +
                                          " " + input["sha256"].get<std::string>());
        }
    }
    return true;
}

}  // namespace gyracal::cli

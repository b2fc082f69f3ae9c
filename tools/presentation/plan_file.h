#ifndef GYRACAL_TOOLS_PRESENTATION_PLAN_FILE_H
#define GYRACAL_TOOLS_PRESENTATION_PLAN_FILE_H

// The plan file `gyracal plan` reads (JSON; docs/file-formats.md lists its fields) and the geometry of
// existing data sets (`--from`, `--from-list`), turned into the library's plans.

#include <optional>
#include <string>
#include <vector>

#include "gyracal/multifile.h"
#include "gyracal/plan.h"

namespace gyracal::cli {

struct PlanRequest {
    std::string job;     // "basic" or "multi"
    BasicPlan basic;
    MultiFilePlan multi;
    bool hasAccessory = false;  // multi: the plan named the nominal transform
    PlanOptions options;
    std::string source;  // what the geometry came from, for the summary
};

// Reads a plan file; false with `error` (naming the field) when it cannot be read or is not a plan.
bool ReadPlanFile(const std::string& path, PlanRequest* request, std::string* error);

// The geometry of a measurement input file: its samples (the prediction takes the lines where they are).
bool ReadBasicGeometry(const std::string& path, std::vector<BasicSample>* samples, bool* endPoints, std::string* error);

// The geometry of a multi-file data set: per pair, the plane file's fitted plane and points and the
// scan file's records on the sample grid with their poses; `accessory` carries body poses to the
// accessory's (its normal's side is the accessory's).
bool ReadMultiGeometry(const std::vector<FilePair>& pairs, const Matrix4& accessory, MultiFilePlan* plan,
                       std::string* error);

}  // namespace gyracal::cli

#endif

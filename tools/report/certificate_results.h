#ifndef GYRACAL_TOOLS_REPORT_CERTIFICATE_RESULTS_H
#define GYRACAL_TOOLS_REPORT_CERTIFICATE_RESULTS_H

// The certificate's statements (the verdict and each limit's conformity under its decision rule,
// the notes) and its measurement result (method, software, equipment, conditions, the matrix, the
// parameters with their region, the budget and the inputs' checksums), from a run's saved result.

#include <nlohmann/json.hpp>

#include "report/certificate_builder.h"

namespace gyracal::cli::certificate {

void Statements(const Element& administrativeData, const nlohmann::json& run);
void MeasurementResults(const Element& root, const nlohmann::json& run);

}  // namespace gyracal::cli::certificate

#endif

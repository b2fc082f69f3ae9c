#ifndef GYRACAL_TOOLS_REPORT_CERTIFICATE_XML_H
#define GYRACAL_TOOLS_REPORT_CERTIFICATE_XML_H

// A run's calibration certificate as a Digital Calibration Certificate (schema 3.1.2, with the
// D-SI 2.1.0 quantities it imports), made from the run's saved result alone: its metadata (who,
// for whom, where, the tracker's own certificate and the temperature), the recommended matrix as
// quantities with units, the parameters with their expanded uncertainties and their covariance as
// an ellipsoidal region (the joint region's coverage factor and probability), the method, the
// software, the inputs' checksums, the budget and the conformity of each limit under its decision
// rule. Every number is written with 17 significant digits, so it reads back to the bit.

#include <nlohmann/json.hpp>

#include <string>

namespace gyracal::cli {

inline constexpr const char* kDccNamespace = "https://ptb.de/dcc";
inline constexpr const char* kSiNamespace = "https://ptb.de/si";
inline constexpr const char* kDccSchemaVersion = "3.1.2";

// True when this build can write certificates (it has libxml2).
bool CertificatesAvailable();

// The certificate of `run` (a result as --json prints it; see saved_result.h). False with `error`
// set when the run has no recommended matrix to certify or the document cannot be made.
bool CertificateXml(const nlohmann::json& run, std::string* xml, std::string* error);

}  // namespace gyracal::cli

#endif

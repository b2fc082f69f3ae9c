#ifndef GYRACAL_TOOLS_REPORT_CERTIFICATE_OUTPUT_H
#define GYRACAL_TOOLS_REPORT_CERTIFICATE_OUTPUT_H

// `--certificate FILE.xml` of `basic` and `multi`, and the writing shared with `gyracal certificate`.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace gyracal::cli {

void AddCertificateOption(CLI::App* command, std::string* path);

// False, with the reason on standard error, when a certificate was asked for and this build
// cannot write one: the command then stops before running anything.
bool CertificatePossible(const std::string& path, const char* command);

// The certificate of `run` written to `path` (a temporary name, then renamed). False with `error`.
bool WriteCertificate(const std::string& path, const nlohmann::json& run, std::string* error);

// When `path` is set: the certificate written there and its path added to `filesWritten` (and the
// run's files_written), or false with `error` set.
bool WriteRunCertificate(const std::string& path, nlohmann::json& run, std::vector<std::string>* filesWritten,
                         std::string* error);

}  // namespace gyracal::cli

#endif

/*
 * Carries a run's certificate from the command line to disk: the option stores a path, the build's
 * ability is checked before the run, and afterwards the run's JSON becomes XML in memory and then
 * a text file.
 */
#include "report/certificate_output.h"

#include <cstdio>

#include "presentation/file_paths.h"
#include "report/certificate_xml.h"

namespace gyracal::cli {

void AddCertificateOption(CLI::App* command, std::string* path) {
    command->add_option("--certificate", *path,
                        "Write the run's calibration certificate (a Digital Calibration Certificate, XML) to FILE; "
                        "its administrative data come from --operator, --laboratory, --customer, ...")
        ->type_name("FILE.xml");
}

bool CertificatePossible(const std::string& path, const char* command) {
    if (path.empty() || CertificatesAvailable()) return true;
    std::fprintf(stderr, "gyracal %s: --certificate: this build has no certificates (it was built without libxml2)\n",
                 command);
    return false;
}

bool WriteCertificate(const std::string& path, const nlohmann::json& run, std::string* error) {
    std::string xml;
    // The XML is complete in memory before the path is touched, so a failed conversion leaves an
    // existing file as it was.
    if (!CertificateXml(run, &xml, error)) return false;
    return WriteTextFile(path, xml, error);
}

bool WriteRunCertificate(const std::string& path, nlohmann::json& run, std::vector<std::string>* filesWritten,
                         std::string* error) {
    if (path.empty()) return true;
    // The absolute path goes into both lists, so it still names the file from another working
    // directory.
    const std::string absolute = AbsolutePath(path);
    if (!WriteCertificate(absolute, run, error)) return false;
    filesWritten->push_back(absolute);
    if (run.contains("files_written") && run["files_written"].is_array()) run["files_written"].push_back(absolute);
    return true;
}

}  // namespace gyracal::cli

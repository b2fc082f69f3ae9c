/*
 * Creates synthetic calibration inputs in a folder and hands back their paths together with the
 * transform they were made from, so that a caller can calibrate them and compare. Both data set
 * writers keep one order: list the names about to be created, refuse if one is taken, make the
 * folder, simulate, then write. The refusal comes before the folder is made, so a refused call
 * changes nothing on disk. The result struct is filled before the last files are written, so its
 * contents count only after a true return.
 */
#include "commands/data_sets.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "plots/gnuplot.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {
// A data set never replaces a file: anything at one of its names (a file, a link, a folder) may be
// the user's.
bool NoneExists(const std::vector<std::string>& paths, std::string* error) {
    for (const std::string& path : paths) {
        std::error_code code;
        // The entry itself is looked at, not a link's target, so a dangling link counts as taken.
        // A lookup that fails for another reason than a missing path gives a different type and
        // refuses too.
        if (fs::symlink_status(path, code).type() == fs::file_type::not_found) continue;
        *error = fmt::format("{} already exists, and a data set never replaces a file; choose another folder with --out",
                             path);
        return false;
    }
    return true;
}

Matrix4 ToMatrix(const double* values) {
    Matrix4 m{};
    for (int i = 0; i < 16; ++i) m[i] = values[i];
    return m;
}
}  // namespace

bool WriteMatrixFile(const std::string& path, const Matrix4& m, std::string* error) {
    std::string text;
    // Row by row, element (r, c) being m[4 * r + c]; 17 digits bring each finite double back
    // exactly when read.
    for (int r = 0; r < 4; ++r)
        text += fmt::format("{:.17g} {:.17g} {:.17g} {:.17g}\n", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
    return WriteTextFile(path, text, error);
}

bool WriteBasicDataSet(const simulation::BasicSimulationOptions& options, const std::string& folder,
                       int currentNumber, BasicDataSet* set, std::string* error) {
    if (!simulation::ValidateOptions(options, error)) return false;
    std::vector<std::string> names = {(fs::path(folder) / kBasicInputName).string(),
                                      (fs::path(folder) / kBasicTruthName).string()};
    // The simulation has not run yet, so the options decide whether this name is checked; the path
    // stored further down follows data.hasCurrentMatrix.
    if (options.currentMatrix != simulation::CurrentMatrixChoice::None)
        names.push_back((fs::path(folder) / simulation::CurrentMatrixFileNameFor(currentNumber)).string());
    if (!NoneExists(names, error)) return false;
    if (!EnsureDirectory(folder, error)) return false;
    const simulation::BasicSimulation data = simulation::SimulateBasicCalibration(options);
    set->inputPath = (fs::path(folder) / kBasicInputName).string();
    set->truthPath = (fs::path(folder) / kBasicTruthName).string();
    set->currentNumber = currentNumber;
    set->currentPath = data.hasCurrentMatrix
                           ? (fs::path(folder) / simulation::CurrentMatrixFileNameFor(currentNumber)).string()
                           : std::string();
    set->truth = ToMatrix(data.truth);
    set->samples = static_cast<int>(data.samples.size());
    if (!simulation::WriteBasicSimulationFiles(data, set->inputPath, set->currentPath)) {
        *error = fmt::format("cannot write the data set into {}", folder);
        return false;
    }
    return WriteMatrixFile(set->truthPath, set->truth, error);
}

bool WriteMultiDataSet(simulation::MultiFileScenario scenario, const std::string& folder, MultiDataSet* set,
                       std::string* error) {
    std::vector<std::string> names = {(fs::path(folder) / kMultiListName).string(),
                                      (fs::path(folder) / kMultiStartName).string(),
                                      (fs::path(folder) / kMultiTruthName).string()};
    // With files = 4 the check covers 3 + 2 * 4 = 11 names, the last being multi_3_plane.txt. The
    // pattern must agree with the names the generator builds from namePrefix, or the check looks
    // at the wrong files.
    for (int i = 0; i < scenario.files; ++i) {
        names.push_back((fs::path(folder) / fmt::format("{}_{}.scan", kMultiPrefix, i)).string());
        names.push_back((fs::path(folder) / fmt::format("{}_{}_plane.txt", kMultiPrefix, i)).string());
    }
    if (!NoneExists(names, error)) return false;
    if (!EnsureDirectory(folder, error)) return false;
    scenario.directory = AbsolutePath(folder);
    scenario.namePrefix = kMultiPrefix;
    simulation::GeneratedMultiFileData data;
    if (!simulation::GenerateMultiFileData(scenario, data, error)) return false;
    set->scanPaths = data.scanPaths;
    set->planePaths = data.planePaths;
    set->truth = ToMatrix(data.truth);
    set->start = ToMatrix(data.start);
    set->listPath = (fs::path(folder) / kMultiListName).string();
    set->startPath = (fs::path(folder) / kMultiStartName).string();
    set->truthPath = (fs::path(folder) / kMultiTruthName).string();
    std::string list = "# scan file, plane file (relative to this list's folder)\n";
    // Scan i belongs to plane i. Only bare file names go in, so the list still holds after the
    // whole folder is moved.
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i)
        list += fmt::format("{} {}\n", fs::path(data.scanPaths[i]).filename().string(),
                            fs::path(data.planePaths[i]).filename().string());
    // The chain stops at the first failed write, so error keeps that write's reason.
    return WriteTextFile(set->listPath, list, error) && WriteMatrixFile(set->startPath, set->start, error) &&
           WriteMatrixFile(set->truthPath, set->truth, error);
}

}  // namespace gyracal::cli

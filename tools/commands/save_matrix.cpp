#include "commands/save_matrix.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "commands/data_sets.h"
#include "presentation/file_paths.h"
#include "presentation/json_output.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// Looks at the link itself, so a dangling symbolic link counts as occupied. So does a path whose
// state cannot be read for a reason other than absence.
bool Occupied(const std::string& path) {
    std::error_code code;
    return fs::symlink_status(path, code).type() != fs::file_type::not_found;
}

// Four rows of four numbers, each the float the run's reader will take, printed so that reading it
// as a float gives that float again.
std::string CurrentMatrixText(const Matrix4& m) {
    std::string text;
    for (int r = 0; r < 4; ++r) {
        // Element (r, c) sits at 4 * r + c, so row 1, column 3 is m[7]. A value of 0.1 comes out
        // as 0.100000001.
        for (int c = 0; c < 4; ++c)
            text += fmt::format("{}{:.9g}", c == 0 ? "" : " ", static_cast<float>(m[static_cast<std::size_t>(4 * r + c)]));
        text += '\n';
    }
    return text;
}

// The check comes before the call of write, so a refused file is not touched.
void Save(const std::string& path, bool force, SavedMatrix& saved, const std::function<bool(std::string*)>& write) {
    if (Occupied(path) && !force) {
        saved.errors.push_back(fmt::format("{} exists and was left as it is; --force replaces it", path));
        return;
    }
    std::string error;
    if (write(&error)) {
        saved.written.push_back(path);
    } else {
        saved.errors.push_back(error);
    }
}

}  // namespace

std::string SaveRequestProblem(const SaveRequest& request, bool matrixFileGiven, const std::string& currentFolder) {
    if (matrixFileGiven && request.matrixFile.empty()) return "--save-matrix: the file name is empty";
    if (request.currentNumber && *request.currentNumber < 0)
        return "--save-current " + std::to_string(*request.currentNumber) +
               ": N must be 0 or more (it names N-Trova.txt, which --current N reads)";
    if (!request.matrixFile.empty()) {
        const std::string problem = OutputPlaceProblem("--save-matrix", request.matrixFile, request.force);
        if (!problem.empty()) return problem;
    }
    if (request.currentNumber)
        return OutputPlaceProblem(
            "--save-current",
            (fs::path(currentFolder) / fmt::format("{}-Trova.txt", *request.currentNumber)).string(), request.force);
    return "";
}

SavedMatrix SaveRecommendedMatrix(const SaveRequest& request, const Recommendation& recommendation,
                                  const std::string& outputFolder) {
    SavedMatrix saved;
    saved.asked = request.Any();
    const Matrix4& matrix = recommendation.matrix;
    if (saved.asked && !recommendation.usable) {
        saved.errors.push_back("the recommended matrix was not saved: it is " + recommendation.verdict);
        return saved;
    }
    if (!request.matrixFile.empty()) {
        const std::string path = request.matrixFile;
        Save(path, request.force, saved, [&](std::string* error) { return WriteMatrixFile(path, matrix, error); });
    }
    if (request.currentNumber) {
        const std::string path = (fs::path(outputFolder) / fmt::format("{}-Trova.txt", *request.currentNumber)).string();
        Save(path, request.force, saved,
             [&](std::string* error) { return WriteTextFile(path, CurrentMatrixText(matrix), error); });
    }
    return saved;
}

std::string FormatSavedMatrix(const SavedMatrix& saved) {
    std::string text;
    for (const std::string& path : saved.written) text += "  saved to " + path + "\n";
    for (const std::string& error : saved.errors) text += "  not saved: " + error + "\n";
    return text;
}

nlohmann::json SavedMatrixJson(const SavedMatrix& saved) {
    return {{"saved", saved.written}, {"save_errors", saved.errors}};
}

}  // namespace gyracal::cli

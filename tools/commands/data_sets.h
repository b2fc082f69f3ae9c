#ifndef GYRACAL_TOOLS_COMMANDS_DATA_SETS_H
#define GYRACAL_TOOLS_COMMANDS_DATA_SETS_H

#include <string>
#include <vector>

#include "presentation/matrix_text.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::cli {

// A synthetic basic data set in one folder: the measurement input file, the truth, and the
// current-matrix file when one was asked for.
struct BasicDataSet {
    std::string inputPath;
    std::string truthPath;
    std::string currentPath;   // empty when the data set has no current matrix
    int currentNumber = 1;
    Matrix4 truth{};
    int samples = 0;
};

// File names inside the folder.
constexpr const char* kBasicInputName = "basic_input.txt";
constexpr const char* kBasicTruthName = "basic_truth.txt";
constexpr const char* kMultiTruthName = "multi_truth.txt";
constexpr const char* kMultiStartName = "multi_start.txt";
constexpr const char* kMultiListName = "multi_pairs.txt";
constexpr const char* kMultiPrefix = "multi";

bool WriteBasicDataSet(const simulation::BasicSimulationOptions& options, const std::string& folder,
                       int currentNumber, BasicDataSet* set, std::string* error);

// A synthetic multi-file data set: scan and plane files, a list of the pairs for `multi --list`,
// the starting matrix and the truth.
struct MultiDataSet {
    std::string listPath;
    std::string startPath;
    std::string truthPath;
    std::vector<std::string> scanPaths;
    std::vector<std::string> planePaths;
    Matrix4 truth{};
    Matrix4 start{};
};

bool WriteMultiDataSet(simulation::MultiFileScenario scenario, const std::string& folder, MultiDataSet* set,
                       std::string* error);

// A 4×4 matrix file: four rows of four numbers, 17 significant digits.
bool WriteMatrixFile(const std::string& path, const Matrix4& matrix, std::string* error);

}  // namespace gyracal::cli

#endif

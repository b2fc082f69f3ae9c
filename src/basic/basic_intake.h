#ifndef GYRACAL_BASIC_BASIC_INTAKE_H
#define GYRACAL_BASIC_BASIC_INTAKE_H

#include <memory>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/readers.h"

namespace gyracal {

// Where a basic run's files go and which of them it writes. An empty folder means the places the
// exported function uses: the working directory for the plane-data, calibrated-data and
// error-output files, the input file's folder for the report and summary.
struct BasicOutputs {
    std::string folder;
    unsigned writeFiles = kAllFiles;
    // Write each file under a temporary name and rename it into place when complete.
    bool safely = false;
    std::vector<WrittenFile> written;
    int planeDataNumber = -1;

    bool Wants(OutputFile file) const { return (writeFiles & file) != 0; }
    // `name` in the folder, or as it is (relative to the working directory) without one.
    std::string InFolder(const std::string& name) const;
    void Record(OutputFile kind, const std::string& path, bool complete) { written.push_back({kind, path, complete}); }
};

// Everything the intake of one basic run needs to know.
struct BasicIntake {
    double smrRadius = 19.05;
    double radiusScale = 1.0;
    // The grading's limits; the exported function's runs keep the defaults.
    BasicLimits limits;
    // The input file; null: the default name, with the stored path left empty.
    const char* inputPath = nullptr;
    // Samples in memory instead of the file (the file is then not read).
    const std::vector<BasicSample>* samples = nullptr;
    bool samplesHaveEndPoints = false;
    // The current matrix: a value, else a file, else "<number>-Trova.txt" in the output folder.
    const Matrix4* currentMatrix = nullptr;
    std::string currentMatrixFile;
    int currentMatrixNumber = 0;
    std::string outputFolder;
    unsigned writeFiles = kAllFiles;
    bool replaceSafely = false;
    // When set, the reading of the input file and of the current-matrix file fills them with what
    // ReadMeasurementFile and ReadMatrixFile would report, from that same reading.
    std::shared_ptr<MeasurementFile> inputReading;
    std::shared_ptr<MatrixFile> currentMatrixReading;
};

}  // namespace gyracal

#endif

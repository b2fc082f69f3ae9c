/*
 * Creates benchmark data in a cache folder and hands it to runs. The Ensure functions simulate a
 * data set and finish by writing a manifest, whose presence makes later calls return at once.
 * LoadMultiFileWorkload turns a multi-file manifest back into a MultiFileWorkload, which must be
 * filled before DescribeWorkload, ReadWorkloadContext or LinkWorkloadFiles can use it. The basic
 * workload has fixed file names, so CopyBasicWorkload needs only the cache path. Failures come
 * back as false, mostly with a reason in the error string.
 */
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <newmat/newmat.h>

#include "multifile/data_files.h"
#include "multifile/rotation_conversions.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::bench {

namespace fs = std::filesystem;

namespace {

constexpr char kManifestName[] = "workload.txt";
constexpr int kMatrixElements = 16;
// 17 significant digits let a double survive the trip through decimal text unchanged, so the start
// matrix read back equals the generated one.
constexpr int kPrintedDigits = 17;

// Measurement conditions of a realistic workload: noisy points, poses and directions, a few gross
// outliers and a start that the calibration has to correct.
constexpr std::uint64_t kBasicSeed = 11;
// The seed and noise values are not part of the folder name or the manifest. After a change here,
// an already cached folder is still reused until it is deleted.
constexpr double kBasicPointNoiseMm = 0.02;
constexpr double kBasicDirectionNoise = 0.0002;
constexpr double kBasicOutlierFraction = 0.02;

constexpr std::uint64_t kMultiFileSeed = 7;
constexpr int kPlanePointsPerFile = 100;
constexpr double kScanNoiseMm = 0.02;
constexpr double kPlaneNoiseMm = 0.01;
constexpr double kPoseNoiseMm = 0.01;
constexpr double kPoseNoiseDegrees = 0.002;
constexpr double kScanOutlierFraction = 0.01;
constexpr double kStartRotationErrorDegrees = 0.5;
constexpr double kStartTranslationErrorMm = 0.5;

bool HasManifest(const std::string& directory) {
    // With an error code argument the query does not throw; a folder that is absent or unreadable
    // simply counts as having no manifest.
    std::error_code ignored;
    return fs::is_regular_file(fs::path(directory) / kManifestName, ignored);
}

// Written last and renamed into place, so that its presence means the whole workload is there.
bool WriteManifest(const std::string& directory, const std::string& text, std::string& error) {
    const fs::path final = fs::path(directory) / kManifestName;
    // The temporary name sits in the same folder, so the rename stays within one file system and
    // replaces the target in a single step.
    const fs::path partial = fs::path(directory) / (std::string(kManifestName) + ".partial");
    {
        std::ofstream out(partial);
        out << text;
        // Closing before the test matters: buffered text may only reach the disk here, and a
        // failure then shows in the stream state.
        out.close();
        if (!out) {
            error = "cannot write " + partial.string();
            return false;
        }
    }
    std::error_code failure;
    fs::rename(partial, final, failure);
    if (failure) {
        error = "cannot rename " + partial.string() + ": " + failure.message();
        return false;
    }
    return true;
}

bool PrepareDirectory(const std::string& directory, std::string& error) {
    std::error_code failure;
    // A folder that already exists is no error, so a folder left without a manifest is filled
    // again.
    fs::create_directories(directory, failure);
    if (failure) {
        error = "cannot create " + directory + ": " + failure.message();
        return false;
    }
    return true;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::string BasicWorkloadDirectory(const std::string& cache) {
    return (fs::path(cache) / ("basic-" + std::to_string(kBasicReferenceSamples))).string();
}

std::string MultiFileWorkloadDirectory(const std::string& cache, const MultiFileSize& size) {
    std::ostringstream name;
    // The default size gives "multi-12x3000x800". Each size has its own folder, so several can be
    // cached side by side.
    name << "multi-" << size.files << 'x' << size.recordsPerFile << 'x' << size.pointsPerRecord;
    return (fs::path(cache) / name.str()).string();
}

bool EnsureBasicWorkload(const std::string& cache, std::string& error) {
    const std::string directory = BasicWorkloadDirectory(cache);
    if (HasManifest(directory)) return true;
    if (!PrepareDirectory(directory, error)) return false;

    simulation::BasicSimulationOptions options;
    options.seed = kBasicSeed;
    options.sampleCount = kBasicReferenceSamples;
    options.endPoints = true;
    options.pointNoiseMm = kBasicPointNoiseMm;
    options.directionNoise = kBasicDirectionNoise;
    options.outlierFraction = kBasicOutlierFraction;
    options.currentMatrix = simulation::CurrentMatrixChoice::Identity;
    // A return from here on leaves the folder without a manifest, so the next call starts the
    // generation again.
    if (!simulation::ValidateOptions(options, &error)) return false;
    const simulation::BasicSimulation data = simulation::SimulateBasicCalibration(options);
    const std::string input = (fs::path(directory) / kBasicInputFileName).string();
    const std::string current =
        (fs::path(directory) / simulation::CurrentMatrixFileNameFor(kBasicCurrentMatrixNumber)).string();
    if (!simulation::WriteBasicSimulationFiles(data, input, current)) {
        error = "cannot write the basic workload into " + directory;
        return false;
    }
    std::ostringstream manifest;
    manifest << "samples " << kBasicReferenceSamples << "\n";
    return WriteManifest(directory, manifest.str(), error);
}

bool EnsureMultiFileWorkload(const std::string& cache, const MultiFileSize& size, std::string& error) {
    const std::string directory = MultiFileWorkloadDirectory(cache, size);
    if (HasManifest(directory)) return true;
    if (!PrepareDirectory(directory, error)) return false;

    simulation::MultiFileScenario scenario;
    scenario.seed = kMultiFileSeed;
    scenario.files = size.files;
    scenario.recordsPerFile = size.recordsPerFile;
    scenario.pointsPerRecord = size.pointsPerRecord;
    scenario.planePointsPerFile = kPlanePointsPerFile;
    scenario.scanNoiseMm = kScanNoiseMm;
    scenario.planeNoiseMm = kPlaneNoiseMm;
    scenario.poseNoiseMm = kPoseNoiseMm;
    scenario.poseNoiseDegrees = kPoseNoiseDegrees;
    scenario.outlierFraction = kScanOutlierFraction;
    scenario.startRotationErrorDegrees = kStartRotationErrorDegrees;
    scenario.startTranslationErrorMm = kStartTranslationErrorMm;
    scenario.directory = directory;
    scenario.namePrefix = "ref";
    simulation::GeneratedMultiFileData data;
    if (!simulation::GenerateMultiFileData(scenario, data, &error)) return false;

    std::ostringstream manifest;
    // Must be set before the start matrix is printed; the stream's default of 6 digits would round
    // it.
    manifest.precision(kPrintedDigits);
    manifest << "size " << size.files << ' ' << size.recordsPerFile << ' ' << size.pointsPerRecord << "\n";
    manifest << "start";
    for (double v : data.start) manifest << ' ' << v;
    manifest << "\n";
    // Scan and plane files belong together by index. Only bare names are stored, which lets the
    // cache folder be moved. The loader splits on white space, so a name must not contain any.
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i)
        manifest << "pair " << FileName(data.scanPaths[i]) << ' ' << FileName(data.planePaths[i]) << "\n";
    return WriteManifest(directory, manifest.str(), error);
}

bool LoadMultiFileWorkload(const std::string& directory, MultiFileWorkload& workload, std::string& error) {
    // Clears names and byte counts from an earlier load, since the loop below only appends and
    // adds.
    workload = MultiFileWorkload{};
    workload.directory = directory;
    std::ifstream in(fs::path(directory) / kManifestName);
    if (!in) {
        error = "no workload manifest in " + directory;
        return false;
    }
    std::string word;
    // Each entry starts with a keyword that decides how many values follow: 3 for "size", 16 for
    // "start", 2 for "pair". Running out of text at a keyword ends the loop normally.
    while (in >> word) {
        if (word == "size") {
            in >> workload.size.files >> workload.size.recordsPerFile >> workload.size.pointsPerRecord;
        } else if (word == "start") {
            for (double& v : workload.start) in >> v;
        } else if (word == "pair") {
            std::string scan, plane;
            in >> scan >> plane;
            workload.scanNames.push_back(scan);
            workload.planeNames.push_back(plane);
        } else {
            error = "unknown manifest entry '" + word + "' in " + directory;
            return false;
        }
        // Catches an entry with too few or unparsable values, such as a "start" line with 15
        // numbers at the end of the file. Reaching the end right after a complete entry does not
        // trip it.
        if (!in) {
            error = "damaged manifest in " + directory;
            return false;
        }
    }
    // Adds up the scan sizes and proves that these files exist; plane files are neither counted
    // nor checked here.
    for (const std::string& scan : workload.scanNames) {
        std::error_code failure;
        workload.scanBytes += fs::file_size(fs::path(directory) / scan, failure);
        if (failure) {
            error = "missing scan file " + scan + " in " + directory;
            return false;
        }
    }
    // A manifest without any "pair" entry parses without error, so the empty case needs its own
    // test.
    if (workload.scanNames.empty()) {
        error = "no file pairs in " + directory;
        return false;
    }
    return true;
}

bool DescribeWorkload(const MultiFileWorkload& workload, std::vector<data_file_description>& files) {
    files.assign(workload.scanNames.size(), data_file_description{});
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Stops at the first pair that cannot be described; the entries after it stay
        // value-initialised, so the list is usable only on true.
        if (!simulation::DescribeFiles(workload.scanNames[i], workload.planeNames[i], files[i])) return false;
    }
    return true;
}

bool ReadWorkloadContext(const MultiFileWorkload& workload, MultiFileCalibration& context, std::string& error) {
    std::vector<data_file_description> files;
    if (!DescribeWorkload(workload, files)) {
        error = "file names too long in " + workload.directory;
        return false;
    }
    NEWMAT::Matrix start(4, 4);
    // Newmat fills the matrix row by row from the 16 values, so start[3] becomes the last element
    // of the first row.
    start << workload.start;
    if (!SetParametersFromMatrix(context, start)) {
        error = "the starting matrix is not 4x4";
        return false;
    }
    // Joining an empty name appends a separator: "cache/x" becomes "cache/x/". The file
    // descriptions hold bare names, so the folder has to be supplied here.
    const std::string folder = (fs::path(workload.directory) / "").string();
    if (!ReadDataFiles(context, folder, PairsToRead(files.data(), static_cast<int>(files.size())), SilentObserver())) {
        error = "cannot read the workload in " + workload.directory;
        return false;
    }
    return true;
}

bool LinkWorkloadFiles(const MultiFileWorkload& workload, const std::string& scratch, std::string& error) {
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory, so the source has to be absolute.
    const fs::path source = fs::absolute(workload.directory);
    std::vector<std::string> names = workload.scanNames;
    names.insert(names.end(), workload.planeNames.begin(), workload.planeNames.end());
    for (const std::string& name : names) {
        std::error_code failure;
        // Fails when the name already exists in the scratch folder, so a second call on the same
        // folder returns false.
        fs::create_symlink(source / name, fs::path(scratch) / name, failure);
        if (failure) {
            error = "cannot link " + name + ": " + failure.message();
            return false;
        }
    }
    return true;
}

bool CopyBasicWorkload(const std::string& cache, const std::string& scratch, std::string& error) {
    const fs::path source = BasicWorkloadDirectory(cache);
    for (const std::string& name :
         {std::string(kBasicInputFileName), simulation::CurrentMatrixFileNameFor(kBasicCurrentMatrixNumber)}) {
        std::error_code failure;
        // Overwriting allows the same scratch folder to be prepared repeatedly, which puts back
        // the original input even if a run changed its copy.
        fs::copy_file(source / name, fs::path(scratch) / name, fs::copy_options::overwrite_existing, failure);
        if (failure) {
            error = "cannot copy " + name + ": " + failure.message();
            return false;
        }
    }
    return true;
}

bool MakeScratchDirectory(std::string& path, std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "gyracal-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The caller's
    // path is assigned only after success.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a scratch folder";
        return false;
    }
    path = pattern;
    return true;
}

void RemoveScratchDirectory(const std::string& path) {
    std::error_code ignored;
    // Symbolic links are removed, not followed, so the cached files linked by LinkWorkloadFiles
    // survive. Errors are dropped; cleanup is best effort.
    fs::remove_all(path, ignored);
}

}  // namespace gyracal::bench

#ifndef GYRACAL_BENCH_WORKLOADS_H
#define GYRACAL_BENCH_WORKLOADS_H

// The workloads the benchmarks measure, generated once into a cache folder and reused by every
// later run: a basic data set of 3000 samples with end points, and multi-file data sets of a given
// number of files, records per file and points per record. A workload folder counts as present only
// once its manifest is there, which is written last, so an interrupted generation is redone.

#include <string>
#include <vector>

#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal::bench {

// The size of a multi-file workload; the reference is 12 × 3000 × 800 (about 460 MB of scan data).
struct MultiFileSize {
    int files = 12;
    int recordsPerFile = 3000;
    int pointsPerRecord = 800;
};

constexpr int kBasicReferenceSamples = 3000;
constexpr int kBasicCurrentMatrixNumber = 1;
constexpr char kBasicInputFileName[] = "GyraCalibrationInput.txt";

// A multi-file workload as its manifest describes it: file names relative to `directory`.
struct MultiFileWorkload {
    std::string directory;
    MultiFileSize size;
    double start[16] = {};
    std::vector<std::string> scanNames;
    std::vector<std::string> planeNames;
    unsigned long long scanBytes = 0;
};

// "<cache>/basic-<samples>" and "<cache>/multi-<files>x<records>x<points>".
std::string BasicWorkloadDirectory(const std::string& cache);
std::string MultiFileWorkloadDirectory(const std::string& cache, const MultiFileSize& size);

// Generates the workload when its folder has no manifest yet. False with a reason in `error`.
bool EnsureBasicWorkload(const std::string& cache, std::string& error);
bool EnsureMultiFileWorkload(const std::string& cache, const MultiFileSize& size, std::string& error);

// Reads a multi-file workload's manifest. False with a reason in `error`.
bool LoadMultiFileWorkload(const std::string& directory, MultiFileWorkload& workload, std::string& error);

// File descriptions naming the workload's files by bare name, for a run whose working directory
// holds links to them (see LinkWorkloadFiles). False when a name does not fit.
bool DescribeWorkload(const MultiFileWorkload& workload, std::vector<data_file_description>& files);

// Reads the workload into `context` as a run does: parameters from the starting matrix, then the
// intake with its sample selection. False with a reason in `error`.
bool ReadWorkloadContext(const MultiFileWorkload& workload, MultiFileCalibration& context, std::string& error);

// Links every file of the workload into `scratch` under its own name, so that a run there reads the
// cached data and writes its report into the scratch folder, not the cache.
bool LinkWorkloadFiles(const MultiFileWorkload& workload, const std::string& scratch, std::string& error);

// Copies the basic workload's input and current-matrix files into `scratch`.
bool CopyBasicWorkload(const std::string& cache, const std::string& scratch, std::string& error);

// A fresh empty folder under the system's temporary directory; removed by RemoveScratchDirectory.
bool MakeScratchDirectory(std::string& path, std::string& error);
void RemoveScratchDirectory(const std::string& path);

}  // namespace gyracal::bench

#endif

// Runs the fidelity table (fidelity_cases.cpp) through the exported functions and prints all that
// each run shows a host: the return value, the result code and progress afterwards, the caller's
// buffers as hexadecimal doubles, and every file in the run's folder, standard output included.
// Built for Linux against libgyracal.so and for Windows against gyracal.dll; the two listings must
// be the same (fidelity_test.sh compares them).
//
// Usage: gyracal_fidelity_runner FOLDER   (created; each case runs in a folder of its own in it,
// with relative paths only, so that no file lands outside it and no absolute path reaches a
// listing)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "fidelity_cases.h"
#include "fidelity_listing.h"
#include "gyracal/gyracal.h"

namespace {

namespace fs = std::filesystem;
using namespace gyracal;

// Standard output of the process sent to a file for the length of a call: the library prints
// through the C library's stream and through std::cout, and both end up on descriptor 1.
class StdoutToFile {
public:
    explicit StdoutToFile(const char* path) {
        std::cout.flush();
        std::fflush(stdout);
#ifdef _WIN32
        saved_ = _dup(1);
        const int file = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
        ok_ = saved_ >= 0 && file >= 0 && _dup2(file, 1) == 0;
        if (file >= 0) _close(file);
#else
        saved_ = dup(1);
        const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok_ = saved_ >= 0 && file >= 0 && dup2(file, 1) == 1;
        if (file >= 0) close(file);
#endif
    }
    ~StdoutToFile() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved_ < 0) return;
#ifdef _WIN32
        _dup2(saved_, 1);
        _close(saved_);
#else
        dup2(saved_, 1);
        close(saved_);
#endif
    }
    // False when the output could not be sent to the file: the call's output would mix into the
    // listing.
    bool ok() const { return ok_; }
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

private:
    int saved_ = -1;
    bool ok_ = false;
};

constexpr const char* kStdoutFile = "stdout.txt";

// A buffer value no run computes, so that an element left alone shows as such.
constexpr double kUntouched = -12345.0;

void PrintDoubles(std::ostream& out, const char* label, const double* values, int count, int perLine) {
    out << "  " << label << ":";
    for (int i = 0; i < count; ++i)
        out << ((i % perLine == 0 && i > 0) ? "\n    " : " ") << fidelity::HexDouble(values[i]);
    out << "\n";
}

void PrintOutcome(std::ostream& out, bool returned) {
    // The progress first: fnGyraCalibResult resets it.
    const int progress = fnGyraCalibProgress();
    out << "  return " << (returned ? 1 : 0) << "\n";
    out << "  result " << static_cast<int>(fnGyraCalibResult()) << "\n";
    out << "  progress " << progress << "\n";
}

// Makes `folder` (emptied first) the working directory and returns its absolute path.
std::string EnterCaseFolder(const fs::path& root, const std::string& folder) {
    fs::current_path(root);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    return fs::current_path().string();
}

bool RunBasic(std::ostream& out, const fs::path& root, int index, const fidelity::BasicCase& c) {
    const std::string folder = "basic-" + std::to_string(index);
    const std::string here = EnterCaseFolder(root, folder);
    out << "case " << folder << ": " << c.name << "\n";

    const simulation::BasicSimulation data = simulation::SimulateBasicCalibration(c.options);
    // With a folder, so that the reports go beside it and not into the root of a drive.
    std::string input = "./GyraCalibrationInput.txt";
    if (data.samples.empty() ||
        !simulation::WriteBasicSimulationFiles(data, input,
                                               simulation::CurrentMatrixFileNameFor(c.currentMatrixNumber))) {
        std::cerr << "fidelity: cannot make the data of " << folder << "\n";
        return false;
    }
    const auto inputs = fidelity::HashFiles(".");

    double result[16];
    std::fill(result, result + 16, kUntouched);
    bool returned = false;
    {
        StdoutToFile capture(kStdoutFile);
        if (!capture.ok()) {
            std::cerr << "fidelity: cannot send the output of " << folder << " to a file\n";
            return false;
        }
        returned = fnGyraCalibration(input.data(), c.currentMatrixNumber, result);
    }
    PrintOutcome(out, returned);
    PrintDoubles(out, "matrix", result, 16, 4);
    fidelity::ListFiles(out, ".", inputs, here);
    return true;
}

bool RunMultiFile(std::ostream& out, const fs::path& root, int index, const fidelity::MultiFileCase& c) {
    const std::string folder = "multi-" + std::to_string(index);
    const std::string here = EnterCaseFolder(root, folder);
    out << "case " << folder << ": " << c.name << "\n";

    simulation::GeneratedMultiFileData data;
    std::string error;
    if (!simulation::GenerateMultiFileData(c.scenario, data, &error)) {
        std::cerr << "fidelity: cannot make the data of " << folder << ": " << error << "\n";
        return false;
    }
    // The same names on both systems, each with a folder: the final report goes beside the first.
    std::vector<data_file_description> files(data.files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!simulation::DescribeFiles("./" + data.scanPaths[i], "./" + data.planePaths[i], files[i])) return false;
    }
    const auto inputs = fidelity::HashFiles(".");

    const int count = c.count > 0 ? c.count : static_cast<int>(files.size());
    double matrix[16];
    std::copy(data.start, data.start + 16, matrix);
    std::vector<double> tolerances(files.size(), kUntouched);
    if (c.toleranceMm > 0.0) tolerances[0] = c.toleranceMm;
    bool returned = false;
    {
        StdoutToFile capture(kStdoutFile);
        if (!capture.ok()) {
            std::cerr << "fidelity: cannot send the output of " << folder << " to a file\n";
            return false;
        }
        returned = fnGyraCalibrationPro(files.data(), count, 0, matrix,
                                        c.toleranceMm > 0.0 ? tolerances.data() : nullptr);
    }
    PrintOutcome(out, returned);
    PrintDoubles(out, "matrix", matrix, 16, 4);
    if (c.toleranceMm > 0.0) PrintDoubles(out, "tolerances", tolerances.data(), static_cast<int>(tolerances.size()), 4);
    fidelity::ListFiles(out, ".", inputs, here);
    // The scan files are some 4 MB each and listed by their hash: made again on the next run.
    for (const std::string& scan : data.scanPaths) fs::remove(scan);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gyracal_fidelity_runner FOLDER\n";
        return 2;
    }
    fs::create_directories(argv[1]);
    const fs::path root = fs::absolute(argv[1]);
    // Gathered first and printed at the end: while a case runs, standard output is its file.
    std::vector<fidelity::BasicCase> basic = fidelity::BasicCases();
    std::vector<fidelity::MultiFileCase> multi = fidelity::MultiFileCases();
    std::string listing;
    {
        std::ostringstream out;
        for (std::size_t i = 0; i < basic.size(); ++i)
            if (!RunBasic(out, root, static_cast<int>(i + 1), basic[i])) return 1;
        for (std::size_t i = 0; i < multi.size(); ++i)
            if (!RunMultiFile(out, root, static_cast<int>(i + 1), multi[i])) return 1;
        listing = out.str();
    }
    fs::current_path(root);
    std::cout << listing;
    std::cerr << "fidelity: " << basic.size() << " basic and " << multi.size() << " multi-file cases\n";
    return 0;
}

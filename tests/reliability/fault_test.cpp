// Faults of the file system around a run: files that cannot be created, folders that are files,
// full disks. The outcome is the one the run's rules give (result 6 when the calibrated data cannot
// be written, reports skipped otherwise), and no file the user already had loses a byte.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "reliability/reliability_fixture.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace gyracal::reliability;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

constexpr int kSamples = 300;
constexpr int kMatrixNumber = 2;
constexpr const char* kDiskFull = "/dev/full";

struct BasicFiles {
    std::string input;
    std::string report;
    std::string summary;
};

// A good input file in `folder` (created when missing).
BasicFiles GoodInput(const std::string& folder, int samples = kSamples) {
    fs::create_directories(folder);
    BasicFiles files{folder + "/input.txt", folder + "/" + kBasicReportName, folder + "/" + kSummaryName};
    WriteFile(files.input, BasicInputText(samples));
    return files;
}

struct RunOutcome {
    bool returned;
    int code;
    bool matrixWritten;
};

RunOutcome Basic(const std::string& input) {
    double result[16];
    const bool returned = RunBasic(input.c_str(), kMatrixNumber, result);
    return {returned, fnGyraCalibResult(), !Untouched(result)};
}

// --- the calibrated-data file -----------------------------------------------------------------

struct UnwritableCase {
    const char* name;
    // Makes "Gyra_Calibrated_Data.txt" impossible to write and returns the folder to run in.
    std::function<std::string(const ScratchDirectory&)> prepare;
};

TEST(Faults, CalibratedDataThatCannotBeWrittenStopsTheRunWithSix) {
    const std::vector<UnwritableCase> cases = {
        {"working directory removed",
         [](const ScratchDirectory& scratch) {
             const std::string gone = scratch.File("gone");
             fs::create_directory(gone);
             return gone;
         }},
        {"name taken by a folder",
         [](const ScratchDirectory& scratch) {
             fs::create_directory(scratch.File(kCalibratedData));
             return scratch.path();
         }},
        // The file opens but every write fails: a disk that filled up must fail the run too.
        {"disk full",
         [](const ScratchDirectory& scratch) {
             fs::create_symlink(kDiskFull, scratch.File(kCalibratedData));
             return scratch.path();
         }},
    };
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // No /dev/full there, and a folder that is a process's working directory cannot be removed.
        if (std::string(c.name) != "name taken by a folder") continue;
#endif
        ScratchDirectory scratch;
        const BasicFiles files = GoodInput(scratch.File("in"));
        const std::string userReport = "a report the user keeps\n";
        const std::string userSummary = "runs of last week\n";
        WriteFile(files.report, userReport);
        WriteFile(files.summary, userSummary);
        const std::string workingDirectory = c.prepare(scratch);
        fs::current_path(workingDirectory);
        if (workingDirectory != scratch.path()) fs::remove(workingDirectory);  // the run's folder is gone

        const RunOutcome run = Basic(files.input);
        fs::current_path(scratch.path());
        EXPECT_FALSE(run.returned);
        EXPECT_EQ(run.code, TROVA_CALIB_NO_SOLUTION);
        EXPECT_FALSE(run.matrixWritten);
        // An early stop writes no report: the user's files stay as they were.
        EXPECT_EQ(ReadFileBytes(files.report), userReport);
        EXPECT_EQ(ReadFileBytes(files.summary), userSummary);
        EXPECT_FALSE(FileExists(scratch.File(kErrorOutput)));
    }
}

// --- the other files of a basic run are best effort --------------------------------------------

TEST(Faults, ReportFilesThatCannotBeOpenedAreSkipped) {
    for (bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "names taken by folders");
#ifdef _WIN32
        if (diskFull) continue;  // no /dev/full there
#endif
        ScratchDirectory scratch;
        const BasicFiles files = GoodInput("in");
        for (const std::string& name : {files.report, files.summary, std::string(kErrorOutput)}) {
            if (diskFull) {
                fs::create_symlink(kDiskFull, name);
            } else {
                fs::create_directory(name);
            }
        }
        const RunOutcome run = Basic(files.input);
        EXPECT_TRUE(run.returned);
        EXPECT_EQ(run.code, TROVA_CALIB_NEW_MATRIX_OK);
        EXPECT_TRUE(run.matrixWritten);
        EXPECT_FALSE(ReadFileBytes(kCalibratedData).empty());
        if (!diskFull) {
            EXPECT_TRUE(fs::is_empty(files.report));
            EXPECT_TRUE(fs::is_empty(files.summary));
        }
    }
}

TEST(Faults, SummaryIsOnlyEverAppendedTo) {
    ScratchDirectory scratch;
    const BasicFiles files = GoodInput("in");
    struct Start {
        const char* name;
        std::string content;
    };
    // A table of earlier runs (without the last line end, as an editor may leave it), and an
    // empty file: neither gets a header, both keep their bytes and gain one row per run.
    for (const Start& start : {Start{"earlier rows", "Data_File_Name ...\nrun 1\nrun 2 without line end"},
                               Start{"empty", ""}}) {
        SCOPED_TRACE(start.name);
        WriteFile(files.summary, start.content);
        for (int run = 1; run <= 2; ++run) {
            ASSERT_EQ(Basic(files.input).code, TROVA_CALIB_NEW_MATRIX_OK);
            const std::string after = ReadFileBytes(files.summary);
            ASSERT_GT(after.size(), start.content.size());
            EXPECT_EQ(after.compare(0, start.content.size(), start.content), 0);
            EXPECT_EQ(LineCount(files.summary), run +
                                                   static_cast<int>(std::count(start.content.begin(),
                                                                               start.content.end(), '\n')));
            EXPECT_EQ(after.find("Data_File_Name", start.content.size()), std::string::npos);
        }
    }
}

TEST(Faults, RunsThatStopEarlyTouchNoOutputOfAnEarlierRun) {
    ScratchDirectory scratch;
    const BasicFiles files = GoodInput("in", 9);  // too few samples: result 5
    const std::vector<std::string> outputs = {files.report, files.summary, kCalibratedData, kErrorOutput};
    for (const std::string& name : outputs) WriteFile(name, "kept: " + name + "\n");
    const RunOutcome run = Basic(files.input);
    EXPECT_EQ(run.code, TROVA_CALIB_NO_DATA);
    for (const std::string& name : outputs) EXPECT_EQ(ReadFileBytes(name), "kept: " + name + "\n") << name;
}

// --- the final report of a multi-file run -----------------------------------------------------

struct ReportFolderCase {
    const char* name;
    bool scanInWorkingDirectory;  // its report then goes to the folder "TrovaInfiledReport"
    std::function<void()> prepare;
};

TEST(Faults, FinalReportThatCannotBeWrittenLeavesTheRunsResult) {
    const std::string beside = std::string("data/") + kFinalReportName;
    const std::vector<ReportFolderCase> cases = {
        {"report folder is a file", true, [] { WriteFile("TrovaInfiledReport", "user data\n"); }},
        {"report name taken by a folder", false, [beside] { fs::create_directory(beside); }},
        {"disk full", false, [beside] { fs::create_symlink(kDiskFull, beside); }},
    };
    for (const ReportFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (std::string(c.name) == "disk full") continue;  // no /dev/full there
#endif
        ScratchDirectory scratch;
        gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
        if (c.scanInWorkingDirectory) {
            for (std::size_t i = 0; i < data.files.size(); ++i) {
                const std::string name = "scan_" + std::to_string(i) + ".bin";
                fs::rename(data.scanPaths[i], name);
                ASSERT_TRUE(gyracal::simulation::DescribeFiles(name, data.planePaths[i], data.files[i]));
            }
        }
        c.prepare();
        double matrix[16];
        std::memcpy(matrix, data.start, sizeof(matrix));
        EXPECT_TRUE(RunMultiFile(data.files.data(), 3, matrix, nullptr));
        EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NEW_MATRIX_OK);
        EXPECT_NE(std::memcmp(matrix, data.start, sizeof(matrix)), 0);
        if (c.scanInWorkingDirectory) {
            EXPECT_EQ(ReadFileBytes("TrovaInfiledReport"), "user data\n");
        }
    }
}

}  // namespace

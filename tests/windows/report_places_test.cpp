// Where the exported functions put their reports for names without a folder: the root of the
// current drive. Each test maps a drive letter of its own onto a fresh folder and works on it, so
// that what lands in the root is seen and nothing else's root is touched.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "simulation/multifile_simulation.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using gyracal::testing::FileExists;
using gyracal::testing::ScratchDirectory;

constexpr const char* kBasicReport = "TrovaInfiledCalibration_Report_Basic.txt";
constexpr const char* kSummary = "GyraCalibration_Summery.txt";
constexpr const char* kFinalReport = "TrovaInfiledCalibration_Report_Final.txt";

// Drive `letter` with a root of its own, and its folder "work" (fresh) as the working directory
// for the object's lifetime. Under Wine, scripts/test-windows.sh links the drive to a folder of the
// build tree and marks that folder with kDriveMarker (Wine does not map drives through
// DefineDosDevice); elsewhere the letter, when unused, is mapped onto a scratch folder. A drive that
// is neither is left alone: a test never writes into the root of a drive that is not its own.
constexpr const char* kDriveMarker = "gyracal-test-drive";

class MappedDrive {
public:
    explicit MappedDrive(char letter) : drive_{letter, ':', '\0'}, root_(std::string(drive_) + "\\") {
        if (::GetDriveTypeA(root_.c_str()) == DRIVE_NO_ROOT_DIR) {
            fs::create_directories(fs::path(scratch_.path()) / "root");
            const std::string target = (fs::path(scratch_.path()) / "root").string();
            defined_ = ::DefineDosDeviceA(0, drive_, target.c_str()) != 0;
            ready_ = defined_;
        } else {
            ready_ = FileExists(root_ + kDriveMarker);
        }
        if (!ready_) return;
        std::error_code ignored;
        fs::remove_all(InRoot("work"), ignored);
        ready_ = fs::create_directory(InRoot("work"), ignored) &&
                 ::SetCurrentDirectoryA(InRoot("work").c_str()) != 0;
    }
    ~MappedDrive() {
        ::SetCurrentDirectoryA(scratch_.path().c_str());
        std::error_code ignored;
        if (ready_ && !defined_) {
            for (const char* name : {kBasicReport, kSummary, "work", "TrovaInfiledReport"}) {
                fs::remove_all(InRoot(name), ignored);
            }
        }
        if (defined_) ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive_, nullptr);
    }
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    bool mapped() const { return ready_; }
    std::string InRoot(const std::string& name) const { return root_ + name; }
    std::string InWork(const std::string& name) const { return InRoot("work\\" + name); }

private:
    ScratchDirectory scratch_;
    char drive_[3];
    std::string root_;
    bool defined_ = false;
    bool ready_ = false;
};

TEST(WindowsReportPlaces, ABasicInputWithoutAFolderReportsIntoTheDrivesRoot) {
    MappedDrive drive('R');
    if (!drive.mapped()) {
        if (std::getenv("GYRACAL_TEST_DRIVES") != nullptr) FAIL() << "drive R: was not set up for the tests";
        GTEST_SKIP() << "drive R: cannot be mapped here";
    }
    // The named input and the default one (a null path: "GyraCalibrationInput.txt", stored empty).
    for (const char* input : {"input.txt", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(input != nullptr ? input : "(default input)");
        gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(),
                                             input != nullptr ? input : "GyraCalibrationInput.txt");
        std::error_code ignored;
        fs::remove(drive.InRoot(kBasicReport), ignored);
        fs::remove(drive.InRoot(kSummary), ignored);
        std::string path = input != nullptr ? input : "";
        double matrix[16] = {};
        testing::internal::CaptureStdout();
        fnGyraCalibration(input != nullptr ? &path[0] : nullptr, 1, matrix);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(FileExists(drive.InRoot(kBasicReport)));
        EXPECT_TRUE(FileExists(drive.InRoot(kSummary)));
        EXPECT_FALSE(FileExists(drive.InWork(kBasicReport)));
        EXPECT_FALSE(FileExists(drive.InWork(kSummary)));
        // The per-run files stay in the working directory.
        EXPECT_TRUE(FileExists(drive.InWork("Gyra_Calibrated_Data.txt")));
    }
}

// The final report of a first scan file without a folder goes to "\TrovaInfiledReport" of the
// current drive, which the host provides: without it there is no report, and it is not created.
TEST(WindowsReportPlaces, AScanFileWithoutAFolderReportsIntoTheDrivesReportFolderOnlyWhenItExists) {
    MappedDrive drive('S');
    if (!drive.mapped()) {
        if (std::getenv("GYRACAL_TEST_DRIVES") != nullptr) FAIL() << "drive S: was not set up for the tests";
        GTEST_SKIP() << "drive S: cannot be mapped here";
    }
    gyracal::simulation::MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    scenario.directory.clear();
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    ASSERT_EQ(std::strchr(data.files[0].scanFileName, '\\'), nullptr) << data.files[0].scanFileName;
    const auto run = [&] {
        double matrix[16];
        std::memcpy(matrix, data.start, sizeof(matrix));
        testing::internal::CaptureStdout();
        const bool ok = fnGyraCalibrationPro(data.files.data(), scenario.files, 0, matrix, nullptr);
        testing::internal::GetCapturedStdout();
        return ok;
    };

    EXPECT_TRUE(run());
    EXPECT_FALSE(FileExists(drive.InRoot("TrovaInfiledReport")));
    EXPECT_FALSE(FileExists(drive.InWork("TrovaInfiledReport")));

    fs::create_directory(drive.InRoot("TrovaInfiledReport"));
    EXPECT_TRUE(run());
    const std::string report = gyracal::testing::ReadFile(drive.InRoot("TrovaInfiledReport\\" + std::string(kFinalReport)));
    EXPECT_EQ(report.rfind("Working Directory: S:\\work\n", 0), 0u) << report.substr(0, 80);
    EXPECT_FALSE(FileExists(drive.InWork("TrovaInfiledReport")));
}

}  // namespace

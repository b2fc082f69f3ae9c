// A host's view of gyracal.dll: load it by name, find the entry points under the names a Visual C++
// host links against, run a calibration through them, and check what the DLL exports and imports.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using CalibrationFunction = bool (*)(char*, int, double*);
using CalibrationProFunction = bool (*)(data_file_description* const, int, int, double*, double*);
using ResultFunction = TROVA_CALIB_RESULT (*)();
using ProgressFunction = int (*)();

// Each string encodes the parameter and return types along with the name, so a changed signature
// needs a new string here, a new GNU partner in the table and a new entry in the pattern of
// allowed exports.
constexpr const char* kCalibration = "?fnGyraCalibration@@YA_NPEADHPEAN@Z";
// The Q marks the first parameter as a const pointer, the "data_file_description* const" of the
// function type above. GNU names leave such a const out, so only the Visual C++ name depends on
// it.
constexpr const char* kCalibrationPro = "?fnGyraCalibrationPro@@YA_NQEAUdata_file_description@@HHPEAN1@Z";
constexpr const char* kResult = "?fnGyraCalibResult@@YA?AW4TROVA_CALIB_RESULT@@XZ";
constexpr const char* kProgress = "?fnGyraCalibProgress@@YAHXZ";

struct NamePair {
    const char* visualCpp;
    const char* gnu;
};
// Two tests walk this table: one compares the addresses behind each pair, the other looks for both
// names among the exports.
constexpr NamePair kEntryPoints[] = {
    {kCalibration, "_Z17fnGyraCalibrationPciPd"},
    {kCalibrationPro, "_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_"},
    {kResult, "_Z17fnGyraCalibResultv"},
    {kProgress, "_Z19fnGyraCalibProgressv"},
};

// The DLL as a host loads it: by its file name, found beside the program.
class LoadedDll : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use module_
    // without checking it.
    void SetUp() override {
        module_ = ::LoadLibraryA("gyracal.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed with error " << ::GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no module to release.
        if (module_ != nullptr) ::FreeLibrary(module_);
    }

    // A missing name comes back as null through both casts, so callers assert on the pointer
    // before calling it. The compiler cannot check Function against the export; name and type have
    // to be paired by hand.
    template <typename Function>
    Function Find(const char* name) const {
        // The step through void* avoids GCC's warning about casts between unlike function pointer
        // types.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

    // A module handle is the address the image is mapped at, so the relative addresses in its
    // headers become pointers by adding them to this.
    const unsigned char* Base() const { return reinterpret_cast<const unsigned char*>(module_); }
    // Follows e_lfanew from the DOS header to the NT headers. The IMAGE_NT_HEADERS64 layout fits a
    // 64-bit image only; a 32-bit one has its directories at another offset.
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(Base() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[entry];
    }

    // Every name in the DLL's export table.
    std::vector<std::string> ExportedNames() const {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        // A zero address means the image has no such table; adding it to the base would read the
        // DOS header as one.
        if (directory.VirtualAddress == 0) return names;
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + directory.VirtualAddress);
        const auto* nameRvas = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
        // AddressOfNames leads to an array of relative addresses, one per named export, so a
        // function exported by ordinal alone would not be listed.
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            names.emplace_back(reinterpret_cast<const char*>(Base() + nameRvas[i]));
        }
        return names;
    }

    // This is the name recorded in the image itself, so renaming the file on disk does not change
    // it. The image must have an export directory.
    std::string ExportedModuleName() const {
        const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + directory.VirtualAddress);
        return reinterpret_cast<const char*>(Base() + exports->Name);
    }

    // The DLLs it imports from, in lower case.
    std::vector<std::string> ImportedDlls() const {
        std::vector<std::string> dlls;
        const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (directory.VirtualAddress == 0) return dlls;
        // The import table carries no count; it ends with a zeroed descriptor, which the test on
        // Name detects.
        for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + directory.VirtualAddress);
             entry->Name != 0; ++entry) {
            std::string name(reinterpret_cast<const char*>(Base() + entry->Name));
            // Import names may come in any case, as in KERNEL32.dll. The lambda takes unsigned
            // char because tolower is undefined for negative values other than EOF.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            dlls.push_back(name);
        }
        return dlls;
    }

    HMODULE module_ = nullptr;
};

TEST_F(LoadedDll, VisualCppNamesAreTheSameFunctionsAsTheGnuNames) {
    for (const NamePair& names : kEntryPoints) {
        const FARPROC visualCpp = ::GetProcAddress(module_, names.visualCpp);
        // Null is ruled out separately, since two missing names would compare equal in the next
        // check.
        EXPECT_NE(visualCpp, nullptr) << names.visualCpp;
        EXPECT_EQ(visualCpp, ::GetProcAddress(module_, names.gnu)) << names.gnu;
    }
}

// Checks both ways: the names a host needs must be present, and every name present must match the
// allowed pattern, so a newly exported symbol fails here until the pattern admits it.
TEST_F(LoadedDll, ExportsTheEntryPointsTheClassesAndNothingInternal) {
    const std::vector<std::string> names = ExportedNames();
    const std::set<std::string> exported(names.begin(), names.end());
    for (const NamePair& pair : kEntryPoints) {
        EXPECT_EQ(exported.count(pair.visualCpp), 1u) << pair.visualCpp;
        EXPECT_EQ(exported.count(pair.gnu), 1u) << pair.gnu;
    }
    EXPECT_EQ(exported.count("_ZN7JVector9NormalizeEv"), 1u);
    EXPECT_EQ(exported.count("_ZNK9JRotation9GetMatrixEPd"), 1u);
    EXPECT_EQ(exported.count("_ZTV21GyraRotationInterface"), 1u);
    EXPECT_EQ(ExportedModuleName(), "gyracal.dll");

    // The rotation model is internal: its type information is not exported with its interface's.
    EXPECT_EQ(exported.count("_ZTI13GyraRotationZ"), 0u);
    EXPECT_EQ(exported.count("_ZTI21GyraRotationInterface"), 1u);

    // As on Linux, plus the Visual C++ aliases.
    const std::regex allowed(
        "_Z17fnGyraCalibrationPciPd|_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_|"
        "_Z17fnGyraCalibResultv|_Z19fnGyraCalibProgressv|"
        "\\?fnGyraCalibration@@YA_NPEADHPEAN@Z|"
        "\\?fnGyraCalibrationPro@@YA_NQEAUdata_file_description@@HHPEAN1@Z|"
        "\\?fnGyraCalibResult@@YA\\?AW4TROVA_CALIB_RESULT@@XZ|\\?fnGyraCalibProgress@@YAHXZ|"
        "_ZN?K?(7JVector|9JRotation|21GyraRotationInterface).*|"
        "_ZT[VIS](7JVector|9JRotation|21GyraRotationInterface)|"
        "gyracal_[a-z_0-9]+|_ZNK?7gyracal.*");
    // regex_match has to consume the whole name, so an allowed name with something appended is
    // still reported unless its alternative ends in a wildcard.
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, allowed)) << "unexpected export: " << name;
    }
}

TEST_F(LoadedDll, NeedsNoMingwRuntimeDlls) {
    const std::vector<std::string> dlls = ImportedDlls();
    // With an empty list the loop below would pass without having checked anything.
    EXPECT_FALSE(dlls.empty());
    // rfind with position 0 tests the start only: libgcc_s_seh-1.dll gives 0 and fails,
    // kernel32.dll gives npos and passes.
    for (const std::string& dll : dlls) {
        // libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll are linked in statically.
        EXPECT_NE(dll.rfind("lib", 0), 0u) << "imports " << dll;
    }
}

// Text written by the library on Windows ends its lines with CR LF.
void ExpectCrLfLineEnds(const std::string& path) {
    const std::string content = gyracal::testing::ReadFileBytes(path);
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n') continue;
        ++lineEnds;
        // ASSERT leaves only this helper, at the first bare line feed, so the caller goes on to
        // its next file. The i > 0 test comes first so that a line feed at byte 0 does not look in
        // front of the string.
        ASSERT_TRUE(i > 0 && content[i - 1] == '\r') << path << ": bare line feed at byte " << i;
    }
    // A file with no line feed at all would otherwise pass unchecked.
    EXPECT_GT(lineEnds, 0u) << path;
}

// Makes the same run in the linked library and in the DLL, and requires the same return value,
// code and matrix from both. Each run gets its own directory and its own copy of the input.
TEST_F(LoadedDll, RunsABasicCalibrationThroughTheVisualCppNames) {
    const auto calibrate = Find<CalibrationFunction>(kCalibration);
    const auto result = Find<ResultFunction>(kResult);
    const auto progress = Find<ProgressFunction>(kProgress);
    ASSERT_TRUE(calibrate && result && progress);

    // Noise-free synthetic samples with a known truth and no current-matrix file.
    gyracal::simulation::BasicSimulationOptions options;
    options.sampleCount = 200;
    const gyracal::simulation::BasicSimulation simulation = gyracal::simulation::SimulateBasicCalibration(options);
    auto writeInput = [&simulation](const gyracal::testing::ScratchDirectory& where) {
        const std::string input = where.File("calibration input.txt");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return the path.
        EXPECT_TRUE(gyracal::simulation::WriteBasicSimulationFiles(simulation, input, where.File("1-Trova.txt")));
        std::vector<char> path(input.begin(), input.end());
        // The iterator range stops before the string's terminator, and the entry point receives a
        // bare char* with no length.
        path.push_back('\0');
        return path;
    };

    // The same run through the library linked into this program, for comparison.
    double expected[16] = {};
    bool expectedFlag = false;
    TROVA_CALIB_RESULT expectedCode = TROVA_CALIB_NONE;
    {
        gyracal::testing::ScratchDirectory direct;
        std::vector<char> path = writeInput(direct);
        expectedFlag = fnGyraCalibration(path.data(), 1, expected);
        expectedCode = fnGyraCalibResult();
    }
    // Two runs that both stopped early could agree without proving anything, so a graded code is
    // demanded before the comparison.
    ASSERT_TRUE(expectedCode == TROVA_CALIB_NEW_MATRIX_OK || expectedCode == TROVA_CALIB_CURRENT_MATRIX_OK ||
                expectedCode == TROVA_CALIB_FAILED)
        << "the run was not graded: " << expectedCode;

    gyracal::testing::ScratchDirectory scratch;
    std::vector<char> path = writeInput(scratch);
    double matrix[16] = {};
    EXPECT_EQ(calibrate(path.data(), 1, matrix), expectedFlag);
    const TROVA_CALIB_RESULT code = result();
    EXPECT_EQ(code, expectedCode);
    // Compared without a tolerance, so even a last-digit difference between the two builds fails.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], expected[i]) << "element " << i;
    // Reading the code must not clear it, so a second read has to agree with the first.
    EXPECT_EQ(result(), code);
    EXPECT_EQ(progress(), 0);
    // A null result buffer is refused, and the code of the earlier run has to survive the refusal.
    EXPECT_FALSE(calibrate(path.data(), 1, nullptr));
    EXPECT_EQ(result(), code);

    // The report and summary go beside the input file, the other files into the working directory
    // (the same folder here); every text file the run wrote uses the system's line ends.
    for (const char* name : {"TrovaInfiledCalibration_Report_Basic.txt", "GyraCalibration_Summery.txt",
                             "Gyra_Calibrated_Data.txt", "GyraCalibration_Error_Output.txt", "plane_data_0.txt"}) {
        EXPECT_TRUE(gyracal::testing::FileExists(scratch.File(name))) << name;
    }
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "calibration input.txt") continue;  // written by the test
        // An empty file has no line feed and would fail the count in ExpectCrLfLineEnds.
        if (entry.file_size() == 0) continue;
        ExpectCrLfLineEnds(entry.path().string());
    }
}

TEST_F(LoadedDll, RunsAMultiFileCalibrationThroughTheVisualCppNames) {
    const auto calibratePro = Find<CalibrationProFunction>(kCalibrationPro);
    const auto result = Find<ResultFunction>(kResult);
    const auto progress = Find<ProgressFunction>(kProgress);
    ASSERT_TRUE(calibratePro && result && progress);

    // Small synthetic files, written with backslash paths so the final report goes beside them.
    gyracal::simulation::MultiFileScenario scenario;
    scenario.seed = 7;
    scenario.recordsPerFile = 90;
    scenario.pointsPerRecord = 400;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    struct Outcome {
        bool returned = false;
        TROVA_CALIB_RESULT code = TROVA_CALIB_NONE;
        double matrix[16] = {};
        double tolerances[3] = {};
    };
    // Takes either the linked function or the DLL's pointer as calibrate. The ASSERT inside
    // returns from the lambda only; outcome.returned then stays false, which the checks after each
    // run report.
    auto run = [&scenario](const gyracal::testing::ScratchDirectory& where, auto&& calibrate, Outcome& outcome) {
        gyracal::simulation::MultiFileScenario here = scenario;
        here.directory = where.path();
        gyracal::simulation::GeneratedMultiFileData data;
        std::string error;
        ASSERT_TRUE(gyracal::simulation::GenerateMultiFileData(here, data, &error)) << error;
        // The matrix goes both ways: the start matrix is passed in and the result is read from the
        // same buffer.
        std::copy(data.start, data.start + 16, outcome.matrix);
        // Element 0 carries the tolerance into the call, here too large to be missed, and the
        // buffer's elements are compared afterwards as one value per file.
        outcome.tolerances[0] = 1e9;
        outcome.returned = calibrate(data.files.data(), static_cast<int>(data.files.size()), 0, outcome.matrix,
                                     outcome.tolerances);
    };

    // The same run through the library linked into this program, for comparison.
    Outcome expected;
    {
        gyracal::testing::ScratchDirectory direct;
        run(direct, fnGyraCalibrationPro, expected);
        expected.code = fnGyraCalibResult();
    }
    ASSERT_TRUE(expected.returned) << "result code " << expected.code;

    gyracal::testing::ScratchDirectory scratch;
    Outcome outcome;
    run(scratch, calibratePro, outcome);
    // Progress has to be read before the result, because reading the result resets it: 100 here, 0
    // two lines on.
    EXPECT_EQ(progress(), 100);
    outcome.code = result();
    EXPECT_EQ(progress(), 0);
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.code, expected.code);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(outcome.matrix[i], expected.matrix[i]) << "element " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(outcome.tolerances[i], expected.tolerances[i]) << "file " << i;

    const std::string report = scratch.File("TrovaInfiledCalibration_Report_Final.txt");
    ASSERT_TRUE(gyracal::testing::FileExists(report));
    ExpectCrLfLineEnds(report);
    // rfind at position 0 makes this a test of how the report begins. The expected text ends in a
    // plain line feed although the file has CR LF, so it relies on ReadFile translating line ends.
    EXPECT_EQ(gyracal::testing::ReadFile(report).rfind("Working Directory: " + scratch.path() + "\n", 0), 0u);
}

TEST_F(LoadedDll, MultiFileCalibrationWithoutReadableFilesChangesNothing) {
    const auto calibratePro = Find<CalibrationProFunction>(kCalibrationPro);
    const auto result = Find<ResultFunction>(kResult);
    ASSERT_TRUE(calibratePro && result);
    gyracal::testing::ScratchDirectory scratch;
    // Taken as the reference before the call, so the test does not depend on which code the DLL
    // starts with.
    const TROVA_CALIB_RESULT before = result();

    data_file_description files[1] = {};
    // snprintf cuts a path that is too long for the field and still terminates it.
    std::snprintf(files[0].scanFileName, sizeof files[0].scanFileName, "%s", scratch.File("missing.bin").c_str());
    std::snprintf(files[0].planeFileName, sizeof files[0].planeFileName, "%s", scratch.File("missing.txt").c_str());
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double tolerances[1] = {1.0};
    EXPECT_FALSE(calibratePro(files, 1, 0, matrix, tolerances));
    EXPECT_EQ(result(), before);
    EXPECT_EQ(matrix[0], 1.0);
    EXPECT_EQ(tolerances[0], 1.0);
}

}  // namespace

#endif  // _WIN32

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
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using CalibrationFunction = bool (*)(char*, int, double*);
using CalibrationProFunction = bool (*)(data_file_description* const, int, int, double*, double*);
using ResultFunction = TROVA_CALIB_RESULT (*)();
using ProgressFunction = int (*)();

constexpr const char* kCalibration = "?fnGyraCalibration@@YA_NPEADHPEAN@Z";
constexpr const char* kCalibrationPro = "?fnGyraCalibrationPro@@YA_NQEAUdata_file_description@@HHPEAN1@Z";
constexpr const char* kResult = "?fnGyraCalibResult@@YA?AW4TROVA_CALIB_RESULT@@XZ";
constexpr const char* kProgress = "?fnGyraCalibProgress@@YAHXZ";

struct NamePair {
    const char* visualCpp;
    const char* gnu;
};
constexpr NamePair kEntryPoints[] = {
    {kCalibration, "_Z17fnGyraCalibrationPciPd"},
    {kCalibrationPro, "_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_"},
    {kResult, "_Z17fnGyraCalibResultv"},
    {kProgress, "_Z19fnGyraCalibProgressv"},
};

// The DLL as a host loads it: by its file name, found beside the program.
class LoadedDll : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryA("gyracal.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed with error " << ::GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) ::FreeLibrary(module_);
    }

    template <typename Function>
    Function Find(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

    const unsigned char* Base() const { return reinterpret_cast<const unsigned char*>(module_); }
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(Base() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[entry];
    }

    // Every name in the DLL's export table.
    std::vector<std::string> ExportedNames() const {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (directory.VirtualAddress == 0) return names;
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + directory.VirtualAddress);
        const auto* nameRvas = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            names.emplace_back(reinterpret_cast<const char*>(Base() + nameRvas[i]));
        }
        return names;
    }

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
        for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + directory.VirtualAddress);
             entry->Name != 0; ++entry) {
            std::string name(reinterpret_cast<const char*>(Base() + entry->Name));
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
        EXPECT_NE(visualCpp, nullptr) << names.visualCpp;
        EXPECT_EQ(visualCpp, ::GetProcAddress(module_, names.gnu)) << names.gnu;
    }
}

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

    // As on Linux, plus the Visual C++ aliases. g++ for PE targets also exports the type_info of
    // polymorphic classes defined next to an exported class; they are data without a usable class.
    const std::regex allowed(
        "_Z17fnGyraCalibrationPciPd|_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_|"
        "_Z17fnGyraCalibResultv|_Z19fnGyraCalibProgressv|"
        "\\?fnGyraCalibration@@YA_NPEADHPEAN@Z|"
        "\\?fnGyraCalibrationPro@@YA_NQEAUdata_file_description@@HHPEAN1@Z|"
        "\\?fnGyraCalibResult@@YA\\?AW4TROVA_CALIB_RESULT@@XZ|\\?fnGyraCalibProgress@@YAHXZ|"
        "_ZN?K?(7JVector|9JRotation|21GyraRotationInterface).*|"
        "_ZT[VIS](7JVector|9JRotation|21GyraRotationInterface)|_ZTI[0-9]+[A-Za-z0-9_]+|"
        "gyracal_[a-z_0-9]+");
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, allowed)) << "unexpected export: " << name;
    }
}

TEST_F(LoadedDll, NeedsNoMingwRuntimeDlls) {
    const std::vector<std::string> dlls = ImportedDlls();
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls) {
        // libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll are linked in statically.
        EXPECT_NE(dll.rfind("lib", 0), 0u) << "imports " << dll;
    }
}

// Samples whose lines rest one reflector radius above six differently tilted planes, the line data
// turned by a small rotation about Z and shifted, so the calibration has a transformation to find.
std::string SyntheticInput() {
    constexpr double kSmrRadius = 19.05;
    constexpr double kAngle = 0.004;  // rad, accessory frame to tracker frame
    const double shift[3] = {0.6, -0.4, 0.3};
    const double normals[6][3] = {{0, 0, 1}, {1, 0, 0.3}, {0, 1, 0.4}, {-1, 0.2, 0.5}, {0.3, -1, 0.6}, {0.7, 0.7, 1}};
    std::ostringstream text;
    text.precision(12);
    int index = 0;
    for (const auto& raw : normals) {
        const double length = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]);
        const double n[3] = {raw[0] / length, raw[1] / length, raw[2] / length};
        // Two directions in the plane.
        double u[3] = {n[1], -n[0], 0};
        if (std::abs(u[0]) + std::abs(u[1]) < 1e-9) u[0] = 1, u[1] = 0;
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u) c /= ul;
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const double planePoint[3] = {100.0 * n[0], 100.0 * n[1], 100.0 * n[2]};
        for (int k = 0; k < 6; ++k, ++index) {
            const double a = 10.0 * k - 25.0, b = 7.0 * ((k * 3) % 5) - 14.0, turn = 0.5 * k;
            double start[3], direction[3], end[3];
            for (int c = 0; c < 3; ++c) {
                start[c] = planePoint[c] + kSmrRadius * n[c] + a * u[c] + b * v[c];
                direction[c] = std::cos(turn) * u[c] + std::sin(turn) * v[c];
                end[c] = start[c] + 40.0 * direction[c];
            }
            // Into the accessory frame: the inverse of (rotate about Z by kAngle, then shift).
            auto toAccessory = [&](const double p[3], bool isPoint, double out[3]) {
                const double q[3] = {p[0] - (isPoint ? shift[0] : 0), p[1] - (isPoint ? shift[1] : 0),
                                     p[2] - (isPoint ? shift[2] : 0)};
                out[0] = std::cos(kAngle) * q[0] + std::sin(kAngle) * q[1];
                out[1] = -std::sin(kAngle) * q[0] + std::cos(kAngle) * q[1];
                out[2] = q[2];
            };
            double s[3], d[3], e[3];
            toAccessory(start, true, s);
            toAccessory(direction, false, d);
            toAccessory(end, true, e);
            text << "Lines " << index << ' ' << s[0] << ' ' << s[1] << ' ' << s[2] << ' ' << d[0] << ' ' << d[1]
                 << ' ' << d[2] << '\n';
            text << "Endpt " << index << ' ' << e[0] << ' ' << e[1] << ' ' << e[2] << '\n';
            text << "Plane " << index << ' ' << planePoint[0] << ' ' << planePoint[1] << ' ' << planePoint[2] << ' '
                 << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
        }
    }
    return text.str();
}

// Text written by the library on Windows ends its lines with CR LF.
void ExpectCrLfLineEnds(const std::string& path) {
    const std::string content = gyracal::testing::ReadFileBytes(path);
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n') continue;
        ++lineEnds;
        ASSERT_TRUE(i > 0 && content[i - 1] == '\r') << path << ": bare line feed at byte " << i;
    }
    EXPECT_GT(lineEnds, 0u) << path;
}

TEST_F(LoadedDll, RunsABasicCalibrationThroughTheVisualCppNames) {
    const auto calibrate = Find<CalibrationFunction>(kCalibration);
    const auto result = Find<ResultFunction>(kResult);
    const auto progress = Find<ProgressFunction>(kProgress);
    ASSERT_TRUE(calibrate && result && progress);

    gyracal::testing::ScratchDirectory scratch;
    const std::string input = scratch.File("calibration input.txt");
    gyracal::testing::WriteFile(input, SyntheticInput());
    gyracal::testing::WriteFile(scratch.File("1-Trova.txt"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");

    std::vector<char> path(input.begin(), input.end());
    path.push_back('\0');
    double matrix[16] = {};
    calibrate(path.data(), 1, matrix);
    const TROVA_CALIB_RESULT code = result();
    const std::set<int> validCodes = {TROVA_CALIB_NEW_MATRIX_OK, TROVA_CALIB_CURRENT_MATRIX_OK, TROVA_CALIB_FAILED,
                                      TROVA_CALIB_NO_DATA, TROVA_CALIB_NO_SOLUTION};
    EXPECT_EQ(validCodes.count(code), 1u) << "result code " << code;
    EXPECT_EQ(result(), code);
    EXPECT_EQ(progress(), 0);
    EXPECT_FALSE(calibrate(path.data(), 1, nullptr));
    EXPECT_EQ(result(), code);

    // A graded run leaves its report beside the input file; every text file the run wrote uses the
    // system's line ends.
    const bool graded = code == TROVA_CALIB_NEW_MATRIX_OK || code == TROVA_CALIB_CURRENT_MATRIX_OK ||
                        code == TROVA_CALIB_FAILED;
    const std::string report = scratch.File("TrovaInfiledCalibration_Report_Basic.txt");
    if (graded) {
        EXPECT_TRUE(gyracal::testing::FileExists(report));
    }
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "calibration input.txt" || name == "1-Trova.txt") continue;
        if (entry.file_size() == 0) continue;
        ExpectCrLfLineEnds(entry.path().string());
    }
}

TEST_F(LoadedDll, MultiFileCalibrationWithoutReadableFilesChangesNothing) {
    const auto calibratePro = Find<CalibrationProFunction>(kCalibrationPro);
    const auto result = Find<ResultFunction>(kResult);
    ASSERT_TRUE(calibratePro && result);
    gyracal::testing::ScratchDirectory scratch;
    const TROVA_CALIB_RESULT before = result();

    data_file_description files[1] = {};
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

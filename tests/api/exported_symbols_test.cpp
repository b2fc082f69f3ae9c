// The shared library exports the four entry points under their decorated names and the exported
// classes; nothing internal leaks.
// ELF only (dlopen, nm -D); the DLL's export table is checked by the Windows suite.
#ifndef _WIN32

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto blank = text.find_last_of(' ');
        if (blank != std::string::npos) symbols.insert(text.substr(blank + 1));
    }
    return symbols;
}

const char* const kEntryPoints[] = {
    "_Z17fnGyraCalibrationPciPd",
    "_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_",
    "_Z17fnGyraCalibResultv",
    "_Z19fnGyraCalibProgressv",
};

// The same calls under plain C names, for hosts that cannot use decorated names.
const char* const kCInterface[] = {
    "gyracal_calibrate_basic", "gyracal_calibrate_multi", "gyracal_result",
    "gyracal_progress",        "gyracal_version",
};

TEST(ExportedSymbols, EntryPointsResolveByDecoratedName) {
    void* handle = dlopen(GYRACAL_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : kEntryPoints) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    using ResultFunction = int (*)();
    auto result = reinterpret_cast<ResultFunction>(dlsym(handle, "_Z17fnGyraCalibResultv"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result(), 0);  // a freshly loaded library has no result yet
    dlclose(handle);
}

TEST(ExportedSymbols, CInterfaceResolvesByPlainName) {
    void* handle = dlopen(GYRACAL_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : kCInterface) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    using VersionFunction = const char* (*)();
    auto version = reinterpret_cast<VersionFunction>(dlsym(handle, "gyracal_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(std::regex_match(version(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << version();
    dlclose(handle);
}

TEST(ExportedSymbols, NothingInternalIsExported) {
    const std::set<std::string> symbols = DefinedDynamicSymbols(GYRACAL_SHARED_LIBRARY_PATH);
    ASSERT_FALSE(symbols.empty());
    for (const char* name : kEntryPoints) EXPECT_EQ(symbols.count(name), 1u) << name;
    for (const char* name : kCInterface) EXPECT_EQ(symbols.count(name), 1u) << name;
    EXPECT_EQ(symbols.count("_ZN7JVector9NormalizeEv"), 1u);
    EXPECT_EQ(symbols.count("_ZNK9JRotation9GetMatrixEPd"), 1u);
    EXPECT_EQ(symbols.count("_ZTV21GyraRotationInterface"), 1u);

    // The exported classes, the plain C interface, the engine API and nothing else.
    const std::regex allowed(
        "_Z17fnGyraCalibrationPciPd|_Z20fnGyraCalibrationProP21data_file_descriptioniiPdS1_|"
        "_Z17fnGyraCalibResultv|_Z19fnGyraCalibProgressv|"
        "_ZN?K?(7JVector|9JRotation|21GyraRotationInterface).*|"
        "_ZT[VIS](7JVector|9JRotation|21GyraRotationInterface)|"
        "gyracal_[a-z_0-9]+|_ZNK?7gyracal.*");
    for (const std::string& symbol : symbols) {
        EXPECT_TRUE(std::regex_match(symbol, allowed)) << "unexpected export: " << symbol;
    }
}

}  // namespace

#endif  // _WIN32

// Every file of the fuzz corpora run once through its fuzz target, in the ordinary build and under
// the address and undefined-behaviour sanitizers of `make test-sanitize`. An input that once made
// a target fail is kept in tests/fuzz/corpus/<target>/ and so stays a regression test here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define GYRACAL_FUZZ_IN_TEST
#include "fuzz/fuzz_support.cpp"

#include "support/test_support.h"

#define GYRACAL_DECLARE_FUZZ_TARGET(Name)                         \
    extern "C" int Name##FuzzerInitialize(int* argc, char*** argv); \
    extern "C" int Name##FuzzerRun(const std::uint8_t* data, std::size_t size);
GYRACAL_DECLARE_FUZZ_TARGET(InputFile)
GYRACAL_DECLARE_FUZZ_TARGET(CurrentMatrix)
GYRACAL_DECLARE_FUZZ_TARGET(PlaneFile)
GYRACAL_DECLARE_FUZZ_TARGET(ScanFile)
GYRACAL_DECLARE_FUZZ_TARGET(BasicRun)
GYRACAL_DECLARE_FUZZ_TARGET(MultifileRun)

namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* corpus;
    int (*initialize)(int*, char***);
    int (*run)(const std::uint8_t*, std::size_t);
};

const FuzzTarget kTargets[] = {
    {"input_file", InputFileFuzzerInitialize, InputFileFuzzerRun},
    {"current_matrix", CurrentMatrixFuzzerInitialize, CurrentMatrixFuzzerRun},
    {"plane_file", PlaneFileFuzzerInitialize, PlaneFileFuzzerRun},
    {"scan_file", ScanFileFuzzerInitialize, ScanFileFuzzerRun},
    {"basic_run", BasicRunFuzzerInitialize, BasicRunFuzzerRun},
    {"multifile_run", MultifileRunFuzzerInitialize, MultifileRunFuzzerRun},
};

TEST(FuzzCorpus, EveryKeptInputRunsCleanly) {
    for (const FuzzTarget& target : kTargets) {
        SCOPED_TRACE(target.corpus);
        const fs::path folder = fs::path(GYRACAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / target.corpus;
        std::vector<fs::path> inputs;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
        ASSERT_FALSE(inputs.empty());

        gyracal::testing::ScratchDirectory scratch;
        target.initialize(nullptr, nullptr);
        for (const fs::path& input : inputs) {
            SCOPED_TRACE(input.filename().string());
            const std::string bytes = gyracal::testing::ReadFileBytes(input.string());
            // A target stops the program on a broken invariant; the runs' own output is not wanted.
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            const int status = target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ::testing::internal::GetCapturedStderr();
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, 0);
        }
    }
}

}  // namespace

// The Windows branch of the platform layer: the system calls it maps onto and the path rules of the
// report writers with '\' and '/' as separators.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef CreateDirectory

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

namespace platform = gyracal::platform;

TEST(WindowsPlatform, BothSlashesSeparatePaths) {
    EXPECT_TRUE(platform::IsPathSeparator('\\'));
    EXPECT_TRUE(platform::IsPathSeparator('/'));
    EXPECT_FALSE(platform::IsPathSeparator(':'));
    EXPECT_EQ(platform::PreferredSeparator(), '\\');
}

struct DirectoryCase {
    std::string path;
    std::string directory;
};

TEST(WindowsPlatform, DirectoryPartEndsAtTheLastSeparatorOfTheWholePath) {
    const std::string deep = "C:\\" + std::string(120, 'd') + "\\run\\scan.bin";
    const DirectoryCase cases[] = {
        {"C:\\data\\run1.txt", "C:\\data\\"},
        {"D:\\x\\scan.bin", "D:\\x\\"},
        {"D:\\x/y/scan.bin", "D:\\x/y/"},
        {"C:/data\\run1.txt", "C:/data\\"},
        {"run1.txt", ""},
        {"", ""},
        {deep, deep.substr(0, deep.size() - std::string("scan.bin").size())},
    };
    for (const DirectoryCase& c : cases) EXPECT_EQ(platform::DirectoryPart(c.path), c.directory) << c.path;
}

TEST(WindowsPlatform, JoinPathPutsOneBackslashBetween) {
    EXPECT_EQ(platform::JoinPath("C:\\data\\", "report.txt"), "C:\\data\\report.txt");
    EXPECT_EQ(platform::JoinPath("C:\\data", "report.txt"), "C:\\data\\report.txt");
    EXPECT_EQ(platform::JoinPath("C:/data/", "report.txt"), "C:/data/report.txt");
    EXPECT_EQ(platform::JoinPath("", "report.txt"), "report.txt");
}

TEST(WindowsPlatform, CreateDirectoryTellsAlreadyExistsApart) {
    gyracal::testing::ScratchDirectory scratch;
    const std::string folder = scratch.File("reports");
    EXPECT_EQ(platform::CreateDirectory(folder), platform::DirectoryOutcome::Created);
    EXPECT_EQ(platform::CreateDirectory(folder), platform::DirectoryOutcome::AlreadyExists);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(platform::CreateDirectory(scratch.File("missing\\reports")), platform::DirectoryOutcome::Failed);

    platform::EnsureDirectory(scratch.File("ensured"));
    platform::EnsureDirectory(scratch.File("ensured"));
    EXPECT_TRUE(gyracal::testing::FileExists(scratch.File("ensured")));
}

TEST(WindowsPlatform, CurrentDirectoryIsTheWorkingDirectory) {
    gyracal::testing::ScratchDirectory scratch;
    char buffer[MAX_PATH + 1] = {};
    ASSERT_GT(::GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    EXPECT_EQ(platform::CurrentDirectory(), std::string(buffer));
    EXPECT_EQ(platform::CurrentDirectory(), scratch.path());
}

TEST(WindowsPlatform, TickCountIsTheSystemTickCount) {
    const DWORD before = ::GetTickCount();
    const std::uint32_t ticks = platform::TickCountMs();
    const DWORD after = ::GetTickCount();
    EXPECT_LE(static_cast<std::uint32_t>(ticks - before), static_cast<std::uint32_t>(after - before));
}

// A host runs the calibration on a machine where nobody may be there to press OK; without a display
// (as in CI) the box must come back by itself instead of holding the run.
TEST(WindowsPlatform, ErrorMessageBoxDoesNotBlockWithoutADisplay) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread shower([done] {
        platform::ShowErrorMessage(" wrong matrix size or no input data!\n", "Error");
        done->set_value();
    });
    if (returned.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        shower.join();
    } else {
        shower.detach();  // still blocked in the box; the process ends with it
        FAIL() << "the error message box did not return";
    }
}

}  // namespace

#endif  // _WIN32

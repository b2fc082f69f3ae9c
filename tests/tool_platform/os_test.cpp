// The tool's operating-system layer: new files never replace anything and replacing does, programs
// are found along PATH and started with their arguments intact, and a stop request reaches the
// handler once with the exit status it stands for.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef ReplaceFile
#else
#include <sys/stat.h>
#endif

#include "platform/os.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace os = gyracal::cli::os;
namespace fs = std::filesystem;

TEST(ToolPlatform, ANewFileNeverReplacesAnythingAndReplaceFileDoes) {
    ScratchDirectory scratch;
    std::string error;
    // The relative names land in the scratch directory, which is the working directory here.
    ASSERT_EQ(os::CreateNewFile("new.txt", "first\n", &error), os::NewFile::Created) << error;
    EXPECT_EQ(ReadFileBytes("new.txt"), "first\n");
    // The second attempt must report Exists and leave the first content alone, which the byte
    // comparison below confirms.
    EXPECT_EQ(os::CreateNewFile("new.txt", "second\n", &error), os::NewFile::Exists);
    EXPECT_EQ(ReadFileBytes("new.txt"), "first\n");
    fs::create_directory("folder");
    // A directory holding the name counts as existing too, so the result is Exists and not Failed.
    EXPECT_EQ(os::CreateNewFile("folder", "x", &error), os::NewFile::Exists);
    // With the parent folder missing there is nothing to collide with: this is a real failure, and
    // it has to explain itself in `error`.
    EXPECT_EQ(os::CreateNewFile("missing folder/new.txt", "x", &error), os::NewFile::Failed);
    EXPECT_FALSE(error.empty());

    ASSERT_EQ(os::CreateNewFile("replacement.txt", "second\n", &error), os::NewFile::Created) << error;
    // Replacing moves the first file onto the second: the target takes the new content and the
    // source name disappears.
    ASSERT_TRUE(os::ReplaceFile("replacement.txt", "new.txt", &error)) << error;
    EXPECT_EQ(ReadFileBytes("new.txt"), "second\n");
    EXPECT_FALSE(fs::exists("replacement.txt"));
    // A replacement whose source is missing must fail without having touched the target, so
    // "second" is still there.
    EXPECT_FALSE(os::ReplaceFile("absent.txt", "new.txt", &error));
    EXPECT_EQ(ReadFileBytes("new.txt"), "second\n");
    os::RemoveFile("new.txt");
    EXPECT_FALSE(fs::exists("new.txt"));
}

TEST(ToolPlatform, ProgramsAreFoundAlongPath) {
    ScratchDirectory scratch;
    fs::create_directories("empty dir");
    fs::create_directories("tool dir");
#ifdef _WIN32
    WriteFile("tool dir/tool.exe", "MZ");
    // The second entry is in quotes, as PATH entries on Windows may be; the lookup has to strip
    // them, and to find tool.exe when asked for "tool".
    const std::string path = fs::absolute("empty dir").string() + ";\"" + fs::absolute("tool dir").string() + "\"";
    const std::string expected = fs::absolute("tool dir").string() + "\\tool.exe";
#else
    WriteFile("tool dir/tool", "#!/bin/sh\n");
    ::chmod("tool dir/tool", 0755);
    // This decoy stands in the earlier PATH entry, so a search that tests for existence alone
    // would return it instead of the tool in the second directory.
    WriteFile("empty dir/tool", "not a program\n");  // not executable: skipped
    const std::string path = fs::absolute("empty dir").string() + ":" + fs::absolute("tool dir").string();
    const std::string expected = fs::absolute("tool dir").string() + "/tool";
#endif
    const char* old = std::getenv("PATH");
    // Copied into a string at once, because changing the variable may invalidate the pointer
    // getenv returned.
    const std::string saved = old != nullptr ? old : "";
#ifdef _WIN32
    ::SetEnvironmentVariableA("PATH", path.c_str());
    // The C runtime keeps its own copy of the environment, which getenv reads;
    // SetEnvironmentVariableA alone would leave that copy as it was.
    _putenv_s("PATH", path.c_str());
#else
    ::setenv("PATH", path.c_str(), 1);
#endif
    // Both lookups run before PATH is restored, and the results are checked after that, so a
    // failed expectation cannot leave the altered PATH behind.
    const std::string found = os::FindOnPath("tool");
    const std::string none = os::FindOnPath("no-such-tool");
#ifdef _WIN32
    _putenv_s("PATH", saved.c_str());
    ::SetEnvironmentVariableA("PATH", saved.c_str());
#else
    ::setenv("PATH", saved.c_str(), 1);
#endif
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(none.empty()) << none;
    EXPECT_TRUE(os::IsProgram(expected));
    // A directory usually has its execute bits set on POSIX systems, so a check of permissions
    // alone would take it for a program.
    EXPECT_FALSE(os::IsProgram(fs::absolute("tool dir").string()));
}

TEST(ToolPlatform, AProgramGetsItsArgumentsIntactAndItsOutputGoesToANewFile) {
#ifndef GYRACAL_FAKE_GNUPLOT_PATH
    GTEST_SKIP() << "no stand-in program built";
#else
    ScratchDirectory scratch;
    // These are the cases that command-line quoting gets wrong: an empty argument must not vanish,
    // an inner quote must not end the argument, and backslashes at the end must not swallow a
    // closing quote.
    const std::vector<std::string> arguments = {"plain", "with space", "", "quote\"inside", "back\\slash\\",
                                                "trailing\\\\ \\\"", "cd 'C:\\a folder'"};
    std::string error;
    EXPECT_EQ(os::RunProgram(GYRACAL_FAKE_GNUPLOT_PATH, arguments, "out.log", &error), 0) << error;
    std::string expected;
    // The log is expected to hold one argument per line in order, so the empty argument appears as
    // a blank line and a split argument as an extra one.
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(ReadFile("out.log"), expected);
    // The output file is never one that is there already.
    EXPECT_EQ(os::RunProgram(GYRACAL_FAKE_GNUPLOT_PATH, {"again"}, "out.log", &error), -1);
    EXPECT_EQ(ReadFile("out.log"), expected);
    // -1 stands for a run that did not take place, here because there is no such program, and
    // above because the log already existed.
    EXPECT_EQ(os::RunProgram("no such program", {}, "other.log", &error), -1);
#endif
}

// Atomic because the handler may run on another thread or inside a signal handler while the test
// polls these values.
std::atomic<int> stopStatus{0};
std::atomic<int> stopCalls{0};
void RecordStop(int status) {
    stopStatus.store(status);
    stopCalls.fetch_add(1);
}

TEST(ToolPlatform, AStopRequestReachesTheHandlerWithItsExitStatus) {
    os::InstallStopHandler(RecordStop);
#ifdef _WIN32
    // Ctrl-C goes to the programs of a console: this one gets a console of its own first.
    if (::GetConsoleWindow() == nullptr && !::AllocConsole()) GTEST_SKIP() << "no console can be made here";
    // Group 0 addresses every process that shares the console, this one included.
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) GTEST_SKIP() << "the console cannot send Ctrl-C here";
#else
    std::raise(SIGINT);
#endif
    // The system calls the handler on a thread of its own on Windows.
    for (int i = 0; i < 200 && stopCalls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 200 × 10 ms, or 2 seconds; if the handler was never called, the
    // count is still 0 and this fails.
    EXPECT_EQ(stopCalls.load(), 1);
    // 130 is 128 + 2, the shell's convention for a program ended by SIGINT, which is signal 2.
    EXPECT_EQ(stopStatus.load(), 130);
}

// The published SHA-256 test vectors, each also fed in uneven pieces: a hasher that mishandles a
// block boundary or a piece split across blocks gives another digest.
TEST(ToolPlatform, Sha256GivesThePublishedDigests) {
#if !defined(GYRACAL_CLI_HAS_SHA256)
    GTEST_SKIP() << "this build of the tool has no SHA-256";
#endif
    struct Case {
        std::string message;
        const char* digest;
    };
    // The 56-byte message is an edge case of the padding: with the marker byte and the 8-byte
    // length it needs 65 bytes, one more than a block of 64, so a second block follows.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        os::Sha256 whole;
        ASSERT_TRUE(whole.Ok()) << whole.Error();
        whole.Add(c.message.data(), c.message.size());
        EXPECT_EQ(whole.FinishHex(), c.digest) << c.message.size() << " bytes at once";

        os::Sha256 pieces;
        std::size_t at = 0;
        // The pieces grow as 1, 4, 13, 40, 121 and so on, cut to what is left: the 56-byte message
        // goes in as 1, 4, 13 and 38. For the empty message the loop does not run, so a hasher
        // that was given nothing is finished.
        for (std::size_t piece = 1; at < c.message.size(); piece = piece * 3 + 1) {
            const std::size_t count = std::min(piece, c.message.size() - at);
            pieces.Add(c.message.data() + at, count);
            at += count;
        }
        EXPECT_EQ(pieces.FinishHex(), c.digest) << c.message.size() << " bytes in pieces";
    }
}

}  // namespace
}  // namespace gyracal::testing

// The public readers never open a device, a pipe or a socket: opening a pipe nobody writes to
// blocks for ever and /dev/zero never ends, so a reader (and `gyracal check`) would hang on them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gyracal/readers.h"
#include "support/test_support.h"

#ifndef _WIN32  // POSIX pipes and devices
#include <sys/stat.h>

namespace gyracal::testing {
namespace {

struct Outcome {
    bool readable;
    std::string error;
};

TEST(Readers, RefuseDevicesAndPipesWithoutOpeningThem) {
    ScratchDirectory scratch;
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const std::pair<const char*, std::function<Outcome(const std::string&)>> readers[] = {
        {"measurement file",
         [](const std::string& p) { const auto f = ReadMeasurementFile(p); return Outcome{f.readable, f.error}; }},
        {"matrix file", [](const std::string& p) { const auto f = ReadMatrixFile(p); return Outcome{f.readable, f.error}; }},
        {"scan file", [](const std::string& p) { const auto f = ReadScanFile(p); return Outcome{f.readable, f.error}; }},
        {"plane file", [](const std::string& p) { const auto f = ReadPlaneFile(p); return Outcome{f.readable, f.error}; }},
        {"scan records", [](const std::string& p) { ScanFileRecords r(p); return Outcome{r.ok(), r.error()}; }},
    };
    for (const auto& [kind, read] : readers) {
        for (const char* path : {"pipe", "/dev/zero"}) {
            const Outcome outcome = read(path);
            EXPECT_FALSE(outcome.readable) << kind << " " << path;
            EXPECT_EQ(outcome.error, "is not a regular file (a device, a pipe or a socket)") << kind << " " << path;
        }
    }
}

}  // namespace
}  // namespace gyracal::testing
#endif

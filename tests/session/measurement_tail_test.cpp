// How the session reads measurement files a host is still writing: only complete lines, only the
// bytes added since the last look, and a file replaced, shortened, deleted or renamed read afresh.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "session/measurement_tail.h"
#include "session/session_watch.h"
#include "support/test_support.h"

namespace gyracal::cli::session {
namespace {

namespace fs = std::filesystem;

std::string Sample(int label, double z) {
    return "Lines " + std::to_string(label) + " 1 2 " + std::to_string(z) + " 0 0 2\nEndpt " + std::to_string(label) +
           " 1 2 30\nPlane " + std::to_string(label) + " 0 0 " + std::to_string(z) + " 0 0 1\n";
}

void Write(const fs::path& path, const std::string& text, std::ios::openmode mode = std::ios::app) {
    std::ofstream out(path, std::ios::binary | mode);
    out << text;
}

TEST(MeasurementTail, ReadsOnlyCompleteLinesAndOnlyWhatIsNew) {
    testing::ScratchDirectory scratch;
    const fs::path file = "input.txt";
    MeasurementTail tail(file.string());
    EXPECT_FALSE(tail.Poll());  // not there yet
    const std::string first = Sample(0, 5);
    const std::string second = Sample(1, 7);
    // The second sample's "Plane" line is cut in the middle: it is not taken yet.
    const std::size_t cut = first.size() + second.size() - 8;
    Write(file, (first + second).substr(0, cut));
    EXPECT_TRUE(tail.Poll());
    ASSERT_EQ(tail.Samples().size(), 1u);
    EXPECT_EQ(tail.Samples()[0].direction, (std::array<double, 3>{0, 0, 1}));  // made unit length
    EXPECT_TRUE(tail.HasEndPoints());
    const auto readBefore = tail.BytesRead();
    EXPECT_FALSE(tail.Poll());  // nothing new
    Write(file, (first + second).substr(cut));
    EXPECT_TRUE(tail.Poll());
    ASSERT_EQ(tail.Samples().size(), 2u);
    EXPECT_EQ(tail.Samples()[1].plane_point[2], 7.0);
    // Only the rest of the cut line and what follows were read again.
    EXPECT_EQ(tail.BytesRead(), first.size() + second.size());
    EXPECT_GT(tail.BytesRead(), readBefore);
    EXPECT_EQ(tail.Text(), first + second);
}

TEST(MeasurementTail, ReadsAReplacedOrShortenedFileAfresh) {
    testing::ScratchDirectory scratch;
    const fs::path file = "input.txt";
    MeasurementTail tail(file.string());
    Write(file, Sample(0, 5) + Sample(1, 6));
    ASSERT_TRUE(tail.Poll());
    ASSERT_EQ(tail.Samples().size(), 2u);
    // Another file of greater length in its place: its first bytes differ.
    Write(file, Sample(0, 9) + Sample(1, 9) + Sample(2, 9), std::ios::trunc);
    ASSERT_TRUE(tail.Poll());
    ASSERT_EQ(tail.Samples().size(), 3u);
    EXPECT_EQ(tail.Samples()[0].plane_point[2], 9.0);
    Write(file, Sample(0, 9), std::ios::trunc);
    ASSERT_TRUE(tail.Poll());
    EXPECT_EQ(tail.Samples().size(), 1u);
    fs::remove(file);
    EXPECT_TRUE(tail.Poll());
    EXPECT_TRUE(tail.Samples().empty());
}

TEST(MeasurementTail, StopsAtATokenThatIsNoRecord) {
    testing::ScratchDirectory scratch;
    Write("input.txt", Sample(0, 5) + "Lines 1 1 2 x 0 0 1\n" + Sample(2, 5));
    MeasurementTail tail("input.txt");
    tail.Poll();
    EXPECT_EQ(tail.Samples().size(), 1u);
    EXPECT_NE(tail.Problem().find("\"x\""), std::string::npos) << tail.Problem();
}

TEST(SessionWatch, ReadsAFolderOfFilesInNameOrderAndForgetsWhatLeavesIt) {
    testing::ScratchDirectory scratch;
    fs::create_directory("arrivals");
    Watch watch("arrivals");
    EXPECT_FALSE(watch.Poll());
    Write("arrivals/plane_02.txt", Sample(0, 2));
    Write("arrivals/plane_01.txt", Sample(0, 1) + Sample(1, 1));
    Write("arrivals/.plane_03.txt.part", Sample(0, 3));  // still being written under a hidden name
    Write("arrivals/notes.log", "not a measurement\n");
    ASSERT_TRUE(watch.Poll());
    auto samples = watch.Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].plane_point[2], 1.0);
    EXPECT_EQ(samples[2].plane_point[2], 2.0);
    fs::rename("arrivals/.plane_03.txt.part", "arrivals/plane_03.txt");
    ASSERT_TRUE(watch.Poll());
    EXPECT_EQ(watch.Samples().size(), 4u);
    fs::remove("arrivals/plane_01.txt");
    ASSERT_TRUE(watch.Poll());
    samples = watch.Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].plane_point[2], 2.0);
    EXPECT_EQ(watch.Text(), Sample(0, 2) + Sample(0, 3));
    EXPECT_TRUE(watch.Problems().empty());
}

}  // namespace
}  // namespace gyracal::cli::session

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "simulation/multifile_simulation.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::AppendGridRecord;
using gyracal::PairsToRead;
using gyracal::ReadDataFiles;
using gyracal::ReadPlanePoints;
using gyracal::ReadScanRecords;
using gyracal::simulation::DescribeFiles;
using gyracal::simulation::WritePlaneFile;
using gyracal::simulation::WriteScanFile;

// Record r carries r in its first translation element and point s carries 1000·r + s in x, so the
// kept part of a file shows which records and points the grid visited.
ScanRecord NumberedRecord(int r, std::uint32_t pointCount) {
    ScanRecord record;
    std::memset(&record, 0, sizeof record);
    record.rotation[0] = record.rotation[4] = record.rotation[8] = 1.0f;
    record.translation[0] = static_cast<float>(r);
    for (int s = 0; s < kScanPointsPerRecord; ++s) record.points[s].x = static_cast<float>(1000 * r + s);
    record.pointCount = pointCount;
    return record;
}

std::vector<ScanRecord> NumberedRecords(int count, std::uint32_t pointCount) {
    std::vector<ScanRecord> records;
    for (int r = 0; r < count; ++r) records.push_back(NumberedRecord(r, pointCount));
    return records;
}

std::vector<int> VisitedRecords(const FileRecords& file) {
    std::vector<int> records;
    for (const GridRecord& r : file.records) records.push_back(static_cast<int>(r.translation[0]));
    return records;
}

std::vector<int> VisitedPoints(const FileRecords& file) {
    std::vector<int> points;
    for (const GridPoint& p : file.points) points.push_back(static_cast<int>(p.x) % 1000);
    return points;
}

TEST(ScanRecords, EveryFifteenthRecordIsKeptAndTrailingBytesIgnored) {
    gyracal::testing::ScratchDirectory scratch;
    const struct {
        int records;
        int trailingBytes;
        std::vector<int> visited;
    } cases[] = {
        {0, 0, {}},         {0, 100, {}},           {1, 0, {0}},         {2, 100, {0}},
        {15, 0, {0}},       {16, 12855, {0, 15}},   {30, 0, {0, 15}},    {31, 0, {0, 15, 30}},
        {46, 7, {0, 15, 30, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.trailingBytes) + " bytes");
        ASSERT_TRUE(WriteScanFile("scan.bin", NumberedRecords(c.records, 1)));
        {
            std::ofstream tail("scan.bin", std::ios::binary | std::ios::app);
            tail << std::string(static_cast<std::size_t>(c.trailingBytes), '\x7f');
        }
        // By the file's size (records skipped by seeking), and record by record as for a stream
        // whose size is unknown (a path that names no regular file): the same outcome.
        for (const std::string sizedBy : {"scan.bin", ""}) {
            SCOPED_TRACE(sizedBy.empty() ? "read as a stream" : "sized");
            std::FILE* open = std::fopen("scan.bin", "rb");
            ASSERT_NE(open, nullptr);
            const FileRecords file = ReadScanRecords(open, sizedBy);
            std::fclose(open);
            EXPECT_EQ(file.recordCount, static_cast<std::size_t>(c.records));
            EXPECT_EQ(file.trailingBytes, static_cast<std::size_t>(c.trailingBytes));
            EXPECT_EQ(VisitedRecords(file), c.visited);
            EXPECT_EQ(file.points.size(), c.visited.size());
        }
    }
}

TEST(ScanRecords, EveryTwentyFifthPointBelowTheClampedCount) {
    const struct {
        std::uint32_t pointCount;
        std::size_t expected;
        int last;
    } cases[] = {{0, 0, -1}, {1, 1, 0}, {25, 1, 0}, {26, 2, 25}, {50, 2, 25}, {51, 3, 50},
                 {800, 32, 775}, {801, 32, 775}, {4000000000u, 32, 775}};
    for (const auto& c : cases) {
        FileRecords file;
        AppendGridRecord(file, NumberedRecord(0, 7));
        AppendGridRecord(file, NumberedRecord(3, c.pointCount));
        SCOPED_TRACE(c.pointCount);
        ASSERT_EQ(file.records.size(), 2u);
        EXPECT_EQ(file.records[1].firstPoint, 1u);
        EXPECT_EQ(file.records[1].pointCount, c.expected);
        ASSERT_EQ(file.points.size(), 1 + c.expected);
        for (std::size_t i = 0; i < c.expected; ++i) EXPECT_EQ(file.points[1 + i].x, 3000.0f + 25.0f * i);
        if (c.expected > 0) {
            EXPECT_EQ(static_cast<int>(file.points.back().x) - 3000, c.last);
        }
    }
}

// A directory opens for reading on Linux but yields no bytes: the file has no records.
TEST(ScanRecords, ADirectoryGivesNoRecords) {
    gyracal::testing::ScratchDirectory scratch;
    std::filesystem::create_directory("folder");
    std::FILE* file = std::fopen("folder", "rb");
    if (file == nullptr) GTEST_SKIP() << "directories do not open as files here";
    const FileRecords records = ReadScanRecords(file, "folder");
    std::fclose(file);
    EXPECT_EQ(records.recordCount, 0u);
    EXPECT_TRUE(records.records.empty());
}

TEST(PlaneFile, PointsUpToTheFirstIncompleteTriple) {
    const struct {
        const char* text;
        std::vector<double> coordinates;
        bool stoppedEarly;
    } cases[] = {
        {"3 0\n1 2 3\n4 5 6\n7 8 9\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"3 0\n1 2 3\n4 5 6\n7 8 9", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},     // no final line break
        {"0 0\n1\t2   3 4\n5\n6\n\n  \n", {1, 2, 3, 4, 5, 6}, false},          // any white space
        {"9 9\n1.5e2 -2.25 .5\n4 5 x\n7 8 9\n", {150, -2.25, 0.5}, true},      // stops at x
        {"1 1\n1 2 3\n4 5\n", {1, 2, 3}, true},                                // incomplete triple
        {"", {}, false},
        {"3 0\n", {}, false},                                                   // a header alone
        {"header\n1 2 3\n", {}, true},                                         // header not numeric
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        bool stoppedEarly = !c.stoppedEarly;
        const std::vector<Point4> points = ReadPlanePoints(in, &stoppedEarly);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stoppedEarly, c.stoppedEarly);
        ASSERT_EQ(points.size() * 3, c.coordinates.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.coordinates[3 * i]);
            EXPECT_EQ(points[i].y, c.coordinates[3 * i + 1]);
            EXPECT_EQ(points[i].z, c.coordinates[3 * i + 2]);
            EXPECT_EQ(points[i].w, 1.0);
        }
    }
}

class DataFiles : public ::testing::Test {
protected:
    // A pair whose plane file holds a tilted plane and whose scan file holds `records` records.
    data_file_description Pair(const std::string& stem, int records) {
        std::vector<Point4> plane;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) plane.push_back({10.0 * i, 10.0 * k, 0.5 * i + 2.0, 1.0});
        EXPECT_TRUE(WritePlaneFile(stem + "_plane.txt", 16, 0, plane));
        EXPECT_TRUE(WriteScanFile(stem + ".scan", NumberedRecords(records, 60)));
        data_file_description description;
        EXPECT_TRUE(DescribeFiles(stem + ".scan", stem + "_plane.txt", description));
        return description;
    }

    std::string Read(MultiFileCalibration& context, const std::vector<data_file_description>& files,
                     bool& ok, const std::string& folder = "") {
        gyracal::testing::MessageLog log;
        ok = ReadDataFiles(context, folder, PairsToRead(files.data(), static_cast<int>(files.size())), log.observer());
        return log.lines();
    }

    gyracal::testing::ScratchDirectory scratch;
};

TEST_F(DataFiles, ReadsEveryPairFitsItsPlaneAndSelectsSamples) {
    MultiFileCalibration context;
    context.parameters = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<data_file_description> files = {Pair("a", 31), Pair("b", 2)};
    bool ok = false;
    Read(context, files, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(context.fileCount, 2);
    EXPECT_EQ(context.sampleStep, 25);
    EXPECT_EQ(context.recordStep, 15);
    ASSERT_EQ(context.fileRecords.size(), 2u);
    ASSERT_EQ(context.filePlanes.size(), 2u);
    EXPECT_EQ(VisitedRecords(context.fileRecords[0]), (std::vector<int>{0, 15, 30}));
    EXPECT_EQ(VisitedPoints(context.fileRecords[0]), (std::vector<int>{0, 25, 50, 0, 25, 50, 0, 25, 50}));
    EXPECT_EQ(context.fileRecords[1].recordCount, 2u);
    EXPECT_EQ(context.filePlanes[0].points.size(), 16u);
    const double* n = context.filePlanes[0].normal;
    EXPECT_NEAR(std::fabs(n[0]), 0.05 / std::sqrt(1.0025), 1e-12);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-14);
    EXPECT_EQ(context.filePlanes[0].centroid[0], 15.0);
    // 12 samples in all; the tau test keeps some of them, in ascending order.
    ASSERT_FALSE(context.keptSamples.empty());
    EXPECT_LE(context.keptSamples.size(), 12u);
    EXPECT_TRUE(std::is_sorted(context.keptSamples.begin(), context.keptSamples.end()));
    EXPECT_LT(context.keptSamples.back(), 12);
}

TEST_F(DataFiles, StopsAtTheFirstPairThatCannotBeOpened) {
    data_file_description missingScan = Pair("c", 1);
    std::strcpy(missingScan.scanFileName, "nowhere.scan");
    data_file_description missingPlane = Pair("d", 1);
    std::strcpy(missingPlane.planeFileName, "nowhere.txt");
    const struct {
        const char* name;
        std::vector<data_file_description> files;
        bool ok;
        int fileCount;
    } cases[] = {
        {"second scan missing", {Pair("a", 16), missingScan, Pair("b", 16)}, true, 1},
        {"second plane missing", {Pair("a", 16), missingPlane}, true, 1},
        {"first missing", {missingScan, Pair("b", 16)}, false, 0},
        {"none", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultiFileCalibration context;
        bool ok = false;
        Read(context, c.files, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(context.fileCount, c.fileCount);
        EXPECT_EQ(context.fileRecords.size(), static_cast<std::size_t>(c.fileCount));
        EXPECT_EQ(context.filePlanes.size(), static_cast<std::size_t>(c.fileCount));
        if (!c.ok) {
            EXPECT_EQ(context.sampleStep, 1);
            EXPECT_TRUE(context.keptSamples.empty());
        }
    }
    MultiFileCalibration context;
    EXPECT_FALSE(ReadDataFiles(context, "", PairsToRead(nullptr, 3), gyracal::SilentObserver()));
    const data_file_description one = Pair("e", 1);
    EXPECT_FALSE(ReadDataFiles(context, "", PairsToRead(&one, -1), gyracal::SilentObserver()));
}

// The caller's records are looked at only up to the first pair that cannot be opened, so a count
// beyond the records does no harm once such a pair comes first.
TEST_F(DataFiles, RecordsAreTakenUpToTheFirstPairThatCannotBeOpened) {
    data_file_description missing = Pair("c", 1);
    std::strcpy(missing.scanFileName, "nowhere.scan");
    const std::vector<data_file_description> files = {Pair("a", 1), missing};
    const std::vector<gyracal::FilePair> pairs = PairsToRead(files.data(), 1000);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].scan, "a.scan");
    EXPECT_EQ(pairs[0].plane, "a_plane.txt");
    EXPECT_EQ(pairs[1].scan, "nowhere.scan");
    EXPECT_EQ(PairsToRead(files.data(), 1).size(), 1u);
}

TEST_F(DataFiles, FolderGoesInFrontOfEveryName) {
    std::filesystem::create_directory("sub");
    std::filesystem::current_path("sub");
    const data_file_description pair = Pair("a", 1);
    std::filesystem::current_path("..");
    MultiFileCalibration context;
    bool ok = false;
    Read(context, {pair}, ok, "sub/");
    EXPECT_TRUE(ok);
    Read(context, {pair}, ok, "");
    EXPECT_FALSE(ok);
}

// A scan file that opens but cannot be read gives an empty record list; the pair still counts,
// and with no samples at all the outlier test has too few residuals.
TEST_F(DataFiles, AScanPathThatIsADirectoryContributesNoRecords) {
    data_file_description pair = Pair("a", 1);
    std::filesystem::create_directory("folder");
    std::strcpy(pair.scanFileName, "folder");
    if (std::FILE* probe = std::fopen("folder", "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "directories do not open as files here";
    }
    MultiFileCalibration context;
    bool ok = false;
    const std::string output = Read(context, {pair}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(context.fileCount, 1);
    EXPECT_EQ(context.fileRecords[0].recordCount, 0u);
    EXPECT_TRUE(context.keptSamples.empty());
    EXPECT_EQ(output, "not enough points\n");
}

// A name that fills its whole 2048-byte field without a terminator is taken as 2048 characters:
// the bytes of the next field are not part of it.
TEST_F(DataFiles, NamesWithoutTerminatorAreReadAsTheWholeField) {
    // A relative path of exactly 2048 characters: nested folders of 200 characters each.
    std::string path;
    while (path.size() + 201 < 2048 - 10) {
        path += std::string(200, 'd');
        std::filesystem::create_directory(path);
        path += '/';
    }
    path += std::string(2048 - path.size() - 5, 's') + ".scan";
    ASSERT_EQ(path.size(), 2048u);
    ASSERT_TRUE(WriteScanFile(path, NumberedRecords(16, 30)));
    data_file_description pair = Pair("a", 1);
    std::memcpy(pair.scanFileName, path.data(), 2048);
    MultiFileCalibration context;
    bool ok = false;
    Read(context, {pair}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(context.fileRecords[0].recordCount, 16u);
    EXPECT_EQ(VisitedRecords(context.fileRecords[0]), (std::vector<int>{0, 15}));
    EXPECT_EQ(gyracal::FileNameField(pair.scanFileName), path);
}

}  // namespace

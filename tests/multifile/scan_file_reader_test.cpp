// The scan file reader against the intake's ReadScanRecords, which it is to replace: the same
// FileRecords on every fuzz corpus file, both ways the intake reads (a regular file of known size,
// a stream of unknown size) and both ways the reader can read (the visited records, every record).
// Then its diagnosis, the record-by-record reading, and the records handed over by the checking
// reader from its one reading of the bytes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <sys/types.h>
#endif

#include "gyracal/readers.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/scan_file_reader.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

// The size of one record on disk and in memory, since the tests write the struct's bytes directly.
// The expected text for a file one byte short of a record, 12855 bytes, puts it at 12856.
constexpr std::size_t kRecord = sizeof(ScanRecord);

// The counts are asserted before the contents because memcmp takes its length from the expected
// vectors and would read past a shorter actual one. Comparing bytes also lets a NaN from a corpus
// file match itself.
void ExpectSameRecords(const FileRecords& expected, const FileRecords& actual) {
    EXPECT_EQ(actual.recordCount, expected.recordCount);
    ASSERT_EQ(actual.records.size(), expected.records.size());
    ASSERT_EQ(actual.points.size(), expected.points.size());
    // memcmp may not be given the null data of an empty vector.
    if (!expected.records.empty()) {
        EXPECT_EQ(std::memcmp(actual.records.data(), expected.records.data(),
                              expected.records.size() * sizeof(GridRecord)),
                  0);
    }
    if (!expected.points.empty()) {
        EXPECT_EQ(std::memcmp(actual.points.data(), expected.points.data(), expected.points.size() * sizeof(GridPoint)),
                  0);
    }
}

// The bytes as a file of unknown size: the readers are given no path, so nobody can ask for its
// size. (A named file in the scratch folder, not tmpfile(): on Windows that one goes to the root of
// the drive, where it may not be allowed.)
std::FILE* OpenStream(const std::string& bytes) {
    // The same name is overwritten on each call, so the caller closes the previous stream before
    // asking for the next. The caller also checks the result for null.
    WriteFile("stream.bin", bytes);
    return std::fopen("stream.bin", "rb");
}

// Runs the intake and the new reader over the same bytes, first as a named file and then as a
// stream without a path, each with both reading options. The records must be the same whichever
// option is used: it changes how much is checked, not what is returned.
void ExpectSameAsIntake(const std::string& bytes) {
    WriteFile("scan.bin", bytes);
    std::FILE* file = std::fopen("scan.bin", "rb");
    ASSERT_NE(file, nullptr);
    // The intake's answer is taken once for the named file, since it does not depend on the option
    // varied in the loop.
    const FileRecords expected = gyracal::ReadScanRecords(file, "scan.bin");
    std::fclose(file);
    for (bool everyRecord : {false, true}) {
        SCOPED_TRACE(everyRecord ? "every record" : "visited records");
        gyracal::ScanFile report;
        file = std::fopen("scan.bin", "rb");
        ExpectSameRecords(expected, gyracal::ReadScanFileRecords(file, "scan.bin", {everyRecord}, &report));
        std::fclose(file);
        // The report is checked against the intake's counts and against the plain byte arithmetic.
        // For example, 15 whole records and 1 extra byte must give 15 records and 1 trailing byte.
        EXPECT_EQ(report.records, expected.recordCount);
        EXPECT_EQ(report.bytes, bytes.size());
        EXPECT_EQ(report.trailing_bytes, bytes.size() % kRecord);
        EXPECT_EQ(report.grid_records, expected.records.size());
        EXPECT_EQ(report.grid_samples, expected.points.size());

        // The stream is judged by the intake's own reading of a stream, not by its reading of the
        // named file. Each reading gets a newly opened stream, because the one before has consumed
        // its own.
        file = OpenStream(bytes);
        ASSERT_NE(file, nullptr);
        const FileRecords streamExpected = gyracal::ReadScanRecords(file, "");
        std::fclose(file);
        file = OpenStream(bytes);
        ASSERT_NE(file, nullptr);
        gyracal::ScanFile streamReport;
        ExpectSameRecords(streamExpected, gyracal::ReadScanFileRecords(file, "", {everyRecord}, &streamReport));
        std::fclose(file);
        EXPECT_EQ(streamReport.trailing_bytes, bytes.size() % kRecord);
    }
    // Called with the path alone, this also pins the default option: every record is checked, not
    // just the visited ones.
    const gyracal::ScanFile summary = gyracal::ReadScanFile("scan.bin");
    EXPECT_TRUE(summary.readable);
    EXPECT_EQ(summary.records, expected.recordCount);
    EXPECT_EQ(summary.records_checked, expected.recordCount);
}

// A scan corpus file is one byte of options (bits 1-5: the rest is repeated 1 + n times), then the
// content, as the scan fuzz target reads it.
std::string CorpusContent(const std::string& input) {
    // An empty input has no options byte, and substr(1) would throw on it.
    if (input.empty()) return {};
    // The shift drops bit 0 and the mask drops bits 6 and 7, leaving 0 to 31 and so 1 to 32
    // copies. An options byte of 0x07 gives 3 and therefore 4 copies. The cast keeps bytes from
    // 0x80 up from turning negative where char is signed.
    const int copies = 1 + ((static_cast<unsigned char>(input[0]) >> 1) & 0x1f);
    std::string content;
    for (int i = 0; i < copies; ++i) content += input.substr(1);
    return content;
}

TEST(ScanFileReader, ReadsEveryCorpusFileAsTheIntakeDoes) {
    ScratchDirectory scratch;
    const fs::path folder = fs::path(GYRACAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "scan_file";
    int inputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        ExpectSameAsIntake(CorpusContent(ReadFileBytes(entry.path().string())));
        ++inputs;
    }
    // A folder without inputs would otherwise let the test pass without comparing anything.
    EXPECT_GT(inputs, 0);
}

// Record r carries r in its first translation element and point s carries 1000·r + s in x.
ScanRecord NumberedRecord(int r, std::uint32_t pointCount) {
    ScanRecord record;
    // Bytes copies the struct whole, padding included, so every byte has to be set here for the
    // file contents to be the same on each run.
    std::memset(&record, 0, sizeof record);
    record.rotation[0] = record.rotation[4] = record.rotation[8] = 1.0f;
    record.translation[0] = static_cast<float>(r);
    // Every point is filled whatever the count says, so a reader that runs past the count returns
    // recognisable values instead of zeros. Point numbers stay below 1000, which keeps x unique
    // across records: record 2, point 5 gives 2005. Values of this size are exact in a float.
    for (int s = 0; s < kScanPointsPerRecord; ++s) record.points[s].x = static_cast<float>(1000 * r + s);
    // The count is stored as given, and callers pass values above the capacity on purpose.
    record.pointCount = pointCount;
    return record;
}

// Lays the records end to end as a file image. The copy is skipped for an empty list, whose data
// pointer may be null.
std::string Bytes(const std::vector<ScanRecord>& records) {
    std::string bytes(records.size() * kRecord, '\0');
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

// All records share one count; tests that need different counts overwrite them afterwards.
std::vector<ScanRecord> Numbered(int count, std::uint32_t pointCount) {
    std::vector<ScanRecord> records;
    for (int r = 0; r < count; ++r) records.push_back(NumberedRecord(r, pointCount));
    return records;
}

TEST(ScanFileReader, GeneratedFilesOfEveryShapeReadAsTheIntakeDoes) {
    ScratchDirectory scratch;
    // The grid visits every 15th record, so these counts fall on and beside its steps: 15 records
    // contain only visited record 0, 16 add record 15, 31 add record 30 and 46 add record 45.
    for (int records : {0, 1, 14, 15, 16, 30, 31, 46}) {
        // No tail, the shortest tail, and the longest one that still does not make a whole record.
        for (std::size_t trailing : {std::size_t{0}, std::size_t{1}, kRecord - 1}) {
            SCOPED_TRACE(std::to_string(records) + " records + " + std::to_string(trailing) + " bytes");
            std::vector<ScanRecord> file = Numbered(records, 100);
            // The counts run from 0 in record 0 past the capacity of 800: record 14 gets 798 and
            // record 15 gets 855. The larger files therefore have visited records both with no
            // points and with too many.
            for (std::size_t r = 0; r < file.size(); ++r) file[r].pointCount = static_cast<std::uint32_t>(r * 57);
            ExpectSameAsIntake(Bytes(file) + std::string(trailing, '\x7f'));
        }
    }
}

// Flattens the findings to strings in their reported order, with the severity as a prefix, so one
// comparison covers severity, wording and order.
std::vector<std::string> Texts(const gyracal::ScanFile& file) {
    std::vector<std::string> texts;
    for (const auto& f : file.findings) texts.push_back(std::string(f.problem ? "problem: " : "note: ") + f.text);
    return texts;
}

TEST(ScanFileReader, ReportsWhatIsWrongWithAFile) {
    ScratchDirectory scratch;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // With 31 records the grid visits 0, 15 and 30. The defects are spread over visited and
    // unvisited records, so the two reading options must report different things about the same
    // bytes.
    std::vector<ScanRecord> broken = Numbered(31, 800);
    // Record 2 is not visited, so the excessive count is reported only when every record is
    // checked.
    broken[2].pointCount = 900;
    // This makes point 99 the last one that counts, which the two NaN values below rely on.
    broken[30].pointCount = 100;
    broken[3].points[0].x = nan;        // not on the grid
    broken[15].translation[1] = inf;    // a visited record's pose
    broken[30].points[99].z = nan;      // below the count, off the sample grid
    broken[30].points[100].z = nan;     // at the count: no point
    const struct {
        const char* name;
        std::string bytes;
        bool everyRecord;
        std::vector<std::string> findings;
    } cases[] = {
        {"a good file", Bytes(Numbered(31, 800)), true, {}},
        {"every record checked", Bytes(broken) + std::string(100, '\0'), true,
         {"problem: 100 bytes after the last whole record (a cut-off file?); the reader ignores them",
          "problem: 1 record(s) with a point count above 800 (first: record 2); only 800 points of each are read",
          "problem: values that are not finite numbers: 1 pose(s), 2 point(s) (first in record 3)"}},
        {"only the visited records checked", Bytes(broken), false,
         {"problem: values that are not finite numbers: 1 pose(s), 1 point(s) (first in record 15)"}},
        {"no whole record", std::string(kRecord - 1, '\0'), true,
         {"problem: no whole record: the file contributes no samples",
          "problem: 12855 bytes after the last whole record (a cut-off file?); the reader ignores them"}},
        {"a small grid", Bytes(Numbered(16, 26)), true,
         {"note: only 4 samples on the sample grid: the file gives no angle residual (more than 30 are needed)"}},
    };
    // Checking every record finds the pose in 15 and the points in 3 and 30, first in 3. Checking
    // the visited ones finds the pose and the point in 30, first in 15: point 99 is no multiple of
    // 25, so a visited record is checked beyond its sampled points. In the small grid, records 0
    // and 15 with points 0 and 25 give the 4 samples.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("scan.bin", c.bytes);
        const gyracal::ScanFile file = gyracal::ReadScanFile("scan.bin", {c.everyRecord});
        ASSERT_TRUE(file.readable);
        EXPECT_EQ(Texts(file), c.findings);
        // With at most one record, the grid's first record is the whole file, so reading only the
        // visited records still counts as reading every one.
        EXPECT_EQ(file.every_record_read, c.everyRecord || file.records <= 1);
    }
}

TEST(ScanFileReader, SummaryCountsWhatTheGridVisits) {
    ScratchDirectory scratch;
    // A count of 60 ends the sampling at point 50, as point 75 would lie past it. The three extra
    // letters are the tail.
    WriteFile("scan.bin", Bytes(Numbered(31, 60)) + "xyz");
    const gyracal::ScanFile file = gyracal::ReadScanFile("scan.bin", {false});
    EXPECT_EQ(file.bytes, 31 * kRecord + 3);
    EXPECT_EQ(file.records, 31u);
    EXPECT_EQ(file.trailing_bytes, 3u);
    // The total of 31 comes from the file, while only the three visited records are looked at. The
    // two numbers are equal only when every record is read.
    EXPECT_EQ(file.records_checked, 3u);
    EXPECT_FALSE(file.every_record_read);
    EXPECT_EQ(file.grid_records, 3u);
    EXPECT_EQ(file.grid_samples, 9u);  // points 0, 25, 50 of records 0, 15, 30
}

TEST(ScanFileReader, AFileThatCannotBeReadSaysWhy) {
    ScratchDirectory scratch;
    // A folder is the harder case: on some platforms it can be opened like a file and fails only
    // when it is read, so a successful open is not enough to call it readable.
    fs::create_directory("folder");
    for (const char* path : {"absent.scan", "folder"}) {
        const gyracal::ScanFile file = gyracal::ReadScanFile(path);
        EXPECT_FALSE(file.readable) << path;
        EXPECT_FALSE(file.error.empty());
        const gyracal::ScanFileRecords records(path);
        EXPECT_FALSE(records.ok());
        // Both ways of reading must give the same reason, so a caller can show either one.
        EXPECT_EQ(records.error(), file.error);
    }
}

TEST(ScanFileRecords, HandsOutRecordsInBlocksWithTheirPosesAndPoints) {
    ScratchDirectory scratch;
    // The count of 0 is a placeholder; the loop below gives each record its own.
    std::vector<ScanRecord> records = Numbered(32, 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        // Each rotation element gets its own value, 10 · r + k, so a transposed or shifted matrix
        // cannot pass. Record 2 has 20 to 28.
        for (int k = 0; k < 9; ++k) records[r].rotation[k] = static_cast<float>(10 * r + k);
        records[r].translation[1] = -1.5f;
        records[r].points[799].z = static_cast<float>(r);
        // These counts all exceed the 800 points a record holds. They must come back unchanged,
        // because this reader passes on the stored count and does not cap it.
        records[r].pointCount = static_cast<std::uint32_t>(r + 1000);
    }
    WriteFile("scan.bin", Bytes(records) + "tail");
    // The block sizes leave a short last block: 32 records in fives end with a block of 2, and
    // records 0, 15 and 30 in twos end with one. A step of 40 goes past the end after record 0.
    // The empty list for step 1 is filled in after the loop.
    const struct {
        std::uint32_t step;
        std::size_t block;
        std::vector<std::uint64_t> indices;
    } cases[] = {{1, 5, {}}, {15, 2, {0, 15, 30}}, {40, 3, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        gyracal::ScanFileRecords reader("scan.bin", c.step);
        ASSERT_TRUE(reader.ok());
        std::vector<std::uint64_t> indices;
        gyracal::ScanRecordBlock block;
        while (reader.Next(c.block, &block)) {
            // Only an upper bound, since the last block may be short. The array sizes that follow
            // are asserted, not just expected, because the loop indexes into them.
            ASSERT_LE(block.size(), c.block);
            ASSERT_EQ(block.poses.size(), 16 * block.size());
            ASSERT_EQ(block.points.size(), 2400 * block.size());
            ASSERT_EQ(block.point_counts.size(), block.size());
            // Poses are 4 × 4 matrices in row order with the translation in the last column and 0,
            // 0, 0, 1 as the last row. Rotation element 3 therefore lands at index 4, and the
            // translation's y at index 7.
            for (std::size_t k = 0; k < block.size(); ++k) {
                const std::uint64_t r = block.indices[k];
                const float* pose = &block.poses[16 * k];
                EXPECT_EQ(pose[1], 10.0f * r + 1);   // rotation row 0, column 1
                EXPECT_EQ(pose[3], static_cast<float>(r));  // translation x
                EXPECT_EQ(pose[4], 10.0f * r + 3);   // rotation row 1, column 0
                EXPECT_EQ(pose[7], -1.5f);
                EXPECT_EQ(pose[12], 0.0f);
                EXPECT_EQ(pose[15], 1.0f);
                // Each record takes 2400 floats, three for each of its 800 points, whatever its
                // count. Point 5 of the block's second record has its x at 2400 + 15.
                EXPECT_EQ(block.points[2400 * k + 3 * 5], 1000.0f * r + 5);   // x of point 5
                EXPECT_EQ(block.points[2400 * k + 3 * 799 + 2], static_cast<float>(r));
                EXPECT_EQ(block.point_counts[k], r + 1000);
            }
            indices.insert(indices.end(), block.indices.begin(), block.indices.end());
        }
        // The call that returns false also empties the block, so nothing of the last batch is left
        // to be handled twice.
        EXPECT_EQ(block.size(), 0u);
        std::vector<std::uint64_t> expected = c.indices;
        if (c.step == 1)
            for (std::uint64_t r = 0; r < 32; ++r) expected.push_back(r);
        EXPECT_EQ(indices, expected);
        // The end is lasting: asking again after it still gives false.
        EXPECT_FALSE(reader.Next(c.block, &block));
    }
}

// Poses are compared by value, so a NaN in a pose would make this fail even for identical blocks.
// Callers keep their poses finite and put NaN only into points.
void ExpectSameBlocks(const gyracal::ScanRecordBlock& expected, const gyracal::ScanRecordBlock& actual) {
    EXPECT_EQ(actual.indices, expected.indices);
    EXPECT_EQ(actual.poses, expected.poses);
    // Bit for bit: a NaN the file holds is handed over as it is.
    ASSERT_EQ(actual.points.size(), expected.points.size());
    EXPECT_TRUE(actual.points.empty() ||
                std::memcmp(actual.points.data(), expected.points.data(), expected.points.size() * sizeof(float)) == 0);
    EXPECT_EQ(actual.point_counts, expected.point_counts);
}

// Every record of the file in one block, as the record-by-record reader hands them out.
gyracal::ScanRecordBlock AllRecords(const std::string& path, std::uint32_t step) {
    gyracal::ScanRecordBlock all, block;
    gyracal::ScanFileRecords reader(path, step);
    // Next replaces the block's contents on each call, so every batch is appended to the collected
    // arrays before the next call. The 47 records of the test below arrive as six batches of 7 and
    // one of 5.
    while (reader.Next(7, &block)) {
        all.indices.insert(all.indices.end(), block.indices.begin(), block.indices.end());
        all.poses.insert(all.poses.end(), block.poses.begin(), block.poses.end());
        all.points.insert(all.points.end(), block.points.begin(), block.points.end());
        all.point_counts.insert(all.point_counts.end(), block.point_counts.begin(), block.point_counts.end());
    }
    return all;
}

// The findings' texts also cover details without a comparison of their own here, such as which
// record was the first with a fault.
void ExpectSameReport(const gyracal::ScanFile& expected, const gyracal::ScanFile& actual) {
    EXPECT_EQ(actual.readable, expected.readable);
    EXPECT_EQ(actual.bytes, expected.bytes);
    EXPECT_EQ(actual.records, expected.records);
    EXPECT_EQ(actual.trailing_bytes, expected.trailing_bytes);
    EXPECT_EQ(actual.records_checked, expected.records_checked);
    EXPECT_EQ(actual.non_finite_points, expected.non_finite_points);
    EXPECT_EQ(actual.grid_samples, expected.grid_samples);
    EXPECT_EQ(Texts(actual), Texts(expected));
}

TEST(ScanFileReader, HandsOverTheRecordsItChecksWithAnUnchangedDiagnosis) {
    ScratchDirectory scratch;
    std::vector<ScanRecord> records = Numbered(47, 800);
    // Record 16 lies off the grid and record 30 on it, so the two passes of the loop produce
    // different findings and the comparison is not between two empty lists.
    records[16].pointCount = 900;
    records[30].points[3].y = std::numeric_limits<float>::quiet_NaN();
    // Sevenths are mostly not exact in binary, so a pose that lost precision on the way would
    // differ from the one read record by record.
    for (std::size_t r = 0; r < records.size(); ++r) records[r].rotation[5] = static_cast<float>(r) / 7;
    WriteFile("scan.bin", Bytes(records) + "cut");
    for (bool everyRecord : {true, false}) {
        SCOPED_TRACE(everyRecord ? "every record" : "the grid's records");
        gyracal::ScanRecordBlock block;
        block.indices.push_back(99);  // replaced, not appended to
        const gyracal::ScanFile file = gyracal::ReadScanFile("scan.bin", {everyRecord}, &block);
        // The reference is the same call without a block: asking for the records must not change
        // what is diagnosed.
        ExpectSameReport(gyracal::ReadScanFile("scan.bin", {everyRecord}), file);
        // The step has to match the option: 1 for every record, the grid's step for the visited
        // ones, which here are 0, 15, 30 and 45.
        ExpectSameBlocks(AllRecords("scan.bin", everyRecord ? 1 : gyracal::kGridRecordStep), block);
    }
    gyracal::ScanRecordBlock block;
    // The stale index shows that a file that cannot be read still clears the block, so a caller
    // never takes old records for the new file's.
    block.indices.push_back(99);
    EXPECT_FALSE(gyracal::ReadScanFile("absent.scan", {}, &block).readable);
    EXPECT_EQ(block.size(), 0u);
}

#if defined(__GLIBC__)
// A stream over bytes in memory that counts how often each byte is read from it, beneath the C
// library's buffering: what the reader costs the disk.
struct CountingSource {
    std::string bytes;
    // One counter for each byte of the source, at the same index.
    std::vector<int> reads;
    std::size_t position = 0;

    // The inner minimum caps the position at the size, so the unsigned subtraction cannot wrap
    // after a seek past the end: with 20 bytes and position 30, 20 - 20 leaves 0 to read.
    // Returning 0 tells the C library that the end is reached.
    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto& self = *static_cast<CountingSource*>(cookie);
        const std::size_t n = std::min(size, self.bytes.size() - std::min(self.position, self.bytes.size()));
        std::memcpy(buffer, self.bytes.data() + self.position, n);
        for (std::size_t k = 0; k < n; ++k) ++self.reads[self.position + k];
        self.position += n;
        return static_cast<ssize_t>(n);
    }
    // The offset is both input and output: it arrives relative to the base chosen by whence and
    // must leave as the resulting absolute position, which the C library relies on.
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto& self = *static_cast<CountingSource*>(cookie);
        const off64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<off64_t>(self.position)
                                                  : static_cast<off64_t>(self.bytes.size());
        // A target before the start is refused with the position left as it was.
        if (base + *offset < 0) return -1;
        self.position = static_cast<std::size_t>(base + *offset);
        *offset = static_cast<off64_t>(self.position);
        return 0;
    }
    // Clears the counters and the position, so each opened stream is measured alone. The bytes
    // must be set before this call, and the object must outlive the stream and stay where it is,
    // because the stream keeps a pointer to it.
    std::FILE* Open() {
        reads.assign(bytes.size(), 0);
        position = 0;
        return fopencookie(this, "rb", {&CountingSource::Read, nullptr, &CountingSource::Seek, nullptr});
    }
};

TEST(ScanFileReader, ReadsEachByteOnceWhileHandingOverTheRecords) {
    ScratchDirectory scratch;
    CountingSource source;
    // The 20 extra bytes keep the end of the file from coinciding with the end of a record.
    source.bytes = Bytes(Numbered(47, 300)) + std::string(20, '\x01');
    // The path gives the reader the size of the same bytes, as for a regular file; none: a stream.
    WriteFile("scan.bin", source.bytes);
    for (const char* path : {"scan.bin", ""}) {
        for (bool everyRecord : {true, false}) {
            SCOPED_TRACE(std::string(*path ? "sized, " : "stream, ") + (everyRecord ? "every record" : "grid"));
            std::FILE* file = source.Open();
            ASSERT_NE(file, nullptr);
            gyracal::ScanFile report;
            gyracal::ScanRecordBlock block;
            // Report and block are requested together, so diagnosis, intake records and
            // handed-over records must all come from one pass over the bytes.
            const FileRecords records = gyracal::ReadScanFileRecords(file, path, {everyRecord}, &report, &block);
            std::fclose(file);
            // A maximum of 1 means that no byte was fetched twice and that at least one was
            // fetched. Bytes between visited records may stay at 0.
            EXPECT_EQ(*std::max_element(source.reads.begin(), source.reads.end()), 1);
            // Every byte of the records handed over was read, and of every record with every_record.
            for (std::uint64_t index : block.indices)
                for (std::size_t k = 0; k < kRecord; ++k) ASSERT_EQ(source.reads[index * kRecord + k], 1) << index;
            // The grid visits records 0, 15, 30 and 45 of the 47.
            EXPECT_EQ(block.size(), everyRecord ? 47u : 4u);
            EXPECT_EQ(report.records_checked, block.size());

            file = std::fopen("scan.bin", "rb");
            ASSERT_NE(file, nullptr);
            // The records must not depend on whether a report or a block is asked for, nor on
            // whether the bytes come from the counting stream or from the real file.
            ExpectSameRecords(gyracal::ReadScanFileRecords(file, path, {everyRecord}, nullptr), records);
            std::fclose(file);
        }
    }
}
#endif

}  // namespace

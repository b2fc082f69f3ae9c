// The measurement input file reader against the reading loop the basic intake had before it, kept
// here word for word: every fuzz corpus file and a table of hostile inputs must give bit-identical
// sample arrays, through the intake and through the public ReadMeasurementFile. Then the diagnosis.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/GyraCalibration.h"
#include "basic/calibration_builder.h"
#include "gyracal/readers.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

constexpr const char* kInput = "input.txt";

// --- the reference: the intake's reading loop as it was ------------------------------------------

struct ReferenceArrays {
    // The members have the same names as those of GyraCalibration, which lets the
    // FillWithStaleValues template fill either type.
    JVector planeNormal[kMaxSamples];
    JVector planePoint[kMaxSamples];
    JVector lineDirection[kMaxSamples];
    JVector startPoint[kMaxSamples];
    JVector endPoint[kMaxSamples];
    bool sampleValid[kMaxSamples] = {};
    int sampleCount = 0;
    bool hasEndPoints = false;
};

// Reads the label and then count numbers. After the first failure the stream ignores further
// extractions, so on false part of values may be unset and the caller must not use it.
bool ReferenceRecordFields(std::istream& in, double* values, int count) {
    int label = 0;
    in >> label;
    for (int k = 0; k < count; ++k) in >> values[k];
    // Reaching the end of the file right after the last number sets only eofbit, which does not
    // make the stream false, so a final record without a newline still counts.
    return static_cast<bool>(in);
}

JVector ReferenceNormalised(double x, double y, double z) {
    JVector v(x, y, z);
    v.Normalize();
    return v;
}

// Appends from a.sampleCount on. Each record writes straight into the slot at that index, and the
// slot becomes a sample when a Plane or Endpt record finds both flags set. The usual order Lines,
// Endpt, Plane completes it at the Plane.
void ReferenceRead(const char* path, ReferenceArrays& a) {
    std::ifstream in(path);
    // Nothing has been written yet, so a file that does not open leaves the arrays as the caller
    // filled them.
    if (!in) return;
    // Must come before the first extraction: the stream would otherwise follow the global locale,
    // where a comma may be the decimal mark.
    in.imbue(std::locale::classic());
    bool lineSeen = false;
    bool planeSeen = false;
    // With a width of 100 an extraction stores at most 99 characters and the terminator. The width
    // falls back to 0 after each token, so it has to be set again every time round the loop.
    char token[100];
    while (a.sampleCount < kMaxSamples) {
        token[0] = '\0';
        in >> std::setw(100) >> token;
        if (!in) break;
        double v[6];
        // strcmp stops at the first NUL, but the extraction stops only at white space or at the
        // width. "Lines\0xyz" is thus taken from the stream whole and still matches "Lines".
        if (std::strcmp(token, "Lines") == 0) {
            // The slot is assigned only after the whole record has parsed, so a record that fails
            // midway changes nothing and ends the reading.
            if (!ReferenceRecordFields(in, v, 6)) break;
            a.startPoint[a.sampleCount].Assign(v[0], v[1], v[2]);
            a.lineDirection[a.sampleCount] = ReferenceNormalised(v[3], v[4], v[5]);
            lineSeen = true;
            // A new line needs its own plane, so the old one no longer counts. The end point is
            // not cleared: an Endpt read before a second Lines stays in the slot and belongs to
            // the sample that the second one starts.
            planeSeen = false;
            continue;
        }
        if (std::strcmp(token, "Plane") == 0) {
            if (!ReferenceRecordFields(in, v, 6)) break;
            a.planePoint[a.sampleCount].Assign(v[0], v[1], v[2]);
            a.planeNormal[a.sampleCount] = ReferenceNormalised(v[3], v[4], v[5]);
            planeSeen = true;
        } else if (std::strcmp(token, "Endpt") == 0) {
            if (!ReferenceRecordFields(in, v, 3)) break;
            a.endPoint[a.sampleCount].Assign(v[0], v[1], v[2]);
            // Set as soon as one Endpt record parses, even if no sample is ever completed with it.
            a.hasEndPoints = true;
        } else {
            break;
        }
        // Completing a sample does not clear the flags. After Lines, Plane a further Plane or
        // Endpt without a new Lines therefore completes another sample at once, whose remaining
        // fields are whatever the next slot already held.
        if (lineSeen && planeSeen) {
            a.sampleValid[a.sampleCount] = true;
            ++a.sampleCount;
        }
    }
}

// --- comparing bits --------------------------------------------------------------------------------

bool SameBits(const JVector& a, const JVector& b) {
    // Compares the three coordinates as bytes, so the sign of a zero counts and equal NaN patterns
    // match.
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

bool SameBits(const JVector& a, const std::array<double, 3>& b) { return SameBits(a, JVector(b[0], b[1], b[2])); }

// Every entry of the five arrays, not only the samples: the intake writes the sample being filled
// too, and a reused object keeps what no record overwrote.
void ExpectSameArrays(const ReferenceArrays& expected, const GyraCalibration& actual) {
    ASSERT_EQ(actual.sampleCount, expected.sampleCount);
    EXPECT_EQ(actual.hasEndPoints, expected.hasEndPoints);
    for (int i = 0; i < kMaxSamples; ++i) {
        // The assertions end this helper at the first entry that differs, so one shifted sample
        // does not report thousands of failures. The calling test goes on with its next check.
        ASSERT_EQ(actual.sampleValid[i], expected.sampleValid[i]) << i;
        ASSERT_TRUE(SameBits(actual.startPoint[i], expected.startPoint[i])) << i;
        ASSERT_TRUE(SameBits(actual.lineDirection[i], expected.lineDirection[i])) << i;
        ASSERT_TRUE(SameBits(actual.endPoint[i], expected.endPoint[i])) << i;
        ASSERT_TRUE(SameBits(actual.planePoint[i], expected.planePoint[i])) << i;
        ASSERT_TRUE(SameBits(actual.planeNormal[i], expected.planeNormal[i])) << i;
    }
}

void ExpectSameSamples(const ReferenceArrays& expected, const gyracal::MeasurementFile& actual) {
    ASSERT_TRUE(actual.readable);
    // Has to hold before the loop, which indexes samples by the reference's count. The public
    // result has completed samples only, so a slot that was still being filled is not compared
    // here.
    ASSERT_EQ(actual.samples.size(), static_cast<std::size_t>(expected.sampleCount));
    EXPECT_EQ(actual.has_end_points, expected.hasEndPoints);
    for (int i = 0; i < expected.sampleCount; ++i) {
        const gyracal::BasicSample& s = actual.samples[static_cast<std::size_t>(i)];
        ASSERT_TRUE(SameBits(expected.startPoint[i], s.start)) << i;
        ASSERT_TRUE(SameBits(expected.lineDirection[i], s.direction)) << i;
        ASSERT_TRUE(SameBits(expected.endPoint[i], s.end)) << i;
        ASSERT_TRUE(SameBits(expected.planePoint[i], s.plane_point)) << i;
        ASSERT_TRUE(SameBits(expected.planeNormal[i], s.plane_normal)) << i;
    }
}

// Arrays that are not zero, as a reused object holds them.
template <typename Arrays>
void FillWithStaleValues(Arrays& a, int sampleCount) {
    // Fills the slots beyond sampleCount too, with values that depend on the index. A reader that
    // clears a slot, skips a field or writes to the wrong index then differs from the reference.
    for (int i = 0; i < kMaxSamples; ++i) {
        a.startPoint[i].Assign(i, -i, 0.5);
        a.lineDirection[i].Assign(0.0, 1.0, i);
        a.endPoint[i].Assign(-0.25, i, i);
        a.planePoint[i].Assign(i, 2.0 * i, 3.0);
        a.planeNormal[i].Assign(1.0, 0.0, -i);
        // Matches what reading leaves behind: the slots below the count are valid and those from
        // it on are not.
        a.sampleValid[i] = i < sampleCount;
    }
    a.sampleCount = sampleCount;
}

std::vector<std::string> CorpusInputs(const char* corpus) {
    std::vector<std::string> inputs;
    const fs::path folder = fs::path(GYRACAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / corpus;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        inputs.push_back(ReadFileBytes(entry.path().string()));
    // Sorted by content, so that a corpus input keeps its number in the failure trace whatever
    // order the folder is listed in.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Inputs where a second reader is most likely to differ from stream extraction.
std::vector<std::string> HostileInputs() {
    const std::string line = "Lines 1 1 2 3 0 1 0\n";
    const std::string plane = "Plane 1 4 5 6 0 0 1\n";
    const std::string end = "Endpt 1 7 8 9\n";
    // Strings with a NUL give their length, since a literal alone would end there. In "Lines\0"
    // followed by 200 x, the 99-character token takes six bytes and 93 x and matches "Lines"; the
    // 107 x left over then fail as the label. The last entry makes two samples a round, 3200 in
    // all, and so passes the 3000-sample limit on a Plane that has no Lines of its own.
    return {
        "",
        line + plane + end + line + end + plane,
        std::string("Lines\0xyz 1 1 2 3 0 1 0\n", 24) + plane,
        std::string("Lines 1 1 2\0 3 0 1 0\n", 21) + plane,
        "Lines 1 0x1p3 2 3 0 1 0\n" + plane,
        "Lines 0x10 1 2 3 0 1 0\n" + plane,
        "Lines 1 nan 2 3 0 1 0\n" + plane,
        "Lines 1 inf 2 3 0 1 0\n" + plane,
        "Lines 1 1e999 2 3 0 1 0\n" + plane,
        "Lines 1 -1e999 2 3 0 1 0\n" + plane,
        "Lines 1 1e-400 2 3 1e-200 1e-200 0\n" + plane,
        "Lines 1 1 2 3 1e200 1e200 0\n" + plane,
        "Lines 99999999999 1 2 3 0 1 0\n" + plane,
        "Lines 1.5 2 3 0 1 0\n" + plane,
        "Lines 1 1.5.5 2 3 0 1\n" + plane,
        "Lines 1 1e 2 3 0 1 0\n" + plane,
        "Lines 1 1e+ 2 3 0 1 0\n" + plane,
        "Lines 1 +-1 2 3 0 1 0\n" + plane,
        "Lines 1 . 2 3 0 1 0\n" + plane,
        "Lines 1 1,5 2 3 0 1 0\n" + plane,
        "Lines\r\n1\t1\v2\f3 0 1 0\r\n" + plane,
        std::string(150, 'L') + " " + line + plane,
        std::string("Lines\0", 6) + std::string(200, 'x') + " " + line + plane,
        line + plane + "Lines 2",
        "Plane 0 9 9 9 0 1 0\n" + line + plane,
        "Endpt 0 9 9 9\n" + line + plane,
        Repeated(line + end + plane, 3005),
        Repeated(line + plane + plane, 1600),
    };
}

class MeasurementReaderEquivalence : public ::testing::Test {
protected:
    // Sends one input through the constructor, the public reader and ReadInputFile on a used
    // object, and compares each with a reference that started from the same state.
    void ExpectSameAsReference(const std::string& bytes) {
        WriteFile(kInput, bytes);
        // A fresh object, as the constructor reads.
        auto reference = std::make_unique<ReferenceArrays>();
        ReferenceRead(kInput, *reference);
        auto fresh = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, kInput);
        ExpectSameArrays(*reference, *fresh);
        ExpectSameSamples(*reference, gyracal::ReadMeasurementFile(kInput));

        // A reused object that still holds samples, and one that is nearly full.
        for (int already : {5, kMaxSamples - 2}) {
            SCOPED_TRACE(already);
            auto staleReference = std::make_unique<ReferenceArrays>();
            FillWithStaleValues(*staleReference, already);
            // The reference reads on top of the same stale values, because reading appends to what
            // is there and leaves the other slots alone.
            ReferenceRead(kInput, *staleReference);
            FillWithStaleValues(*reused_, already);
            // FillWithStaleValues does not touch this flag, and reused_ would carry it over from
            // the previous input, while staleReference is new and starts with false.
            reused_->hasEndPoints = false;
            reused_->ReadInputFile(kInput);
            ExpectSameArrays(*staleReference, *reused_);
        }
    }

    // Declared before reused_, and so constructed first: the scratch directory exists by the time
    // the calibration's constructor looks for its files.
    ScratchDirectory scratch_;
    std::unique_ptr<GyraCalibration> reused_ = gyracal::testing::MakeEmptyCalibration();
};

TEST_F(MeasurementReaderEquivalence, EveryCorpusFileReadsBitForBitAsBefore) {
    const std::vector<std::string> inputs = CorpusInputs("input_file");
    // Without this an empty corpus folder would pass with nothing compared.
    ASSERT_FALSE(inputs.empty());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("corpus input " + std::to_string(i));
        ExpectSameAsReference(inputs[i]);
    }
}

TEST_F(MeasurementReaderEquivalence, HostileInputsReadBitForBitAsBefore) {
    const std::vector<std::string> inputs = HostileInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("hostile input " + std::to_string(i) + ": " + inputs[i].substr(0, 40));
        ExpectSameAsReference(inputs[i]);
    }
}

// --- the diagnosis -----------------------------------------------------------------------------------

struct ExpectedFinding {
    bool problem;
    // Line and column count from 1; both are 0 for a finding about the file as a whole.
    long long line;
    long long column;
    std::string text;
    std::string kind;
};

// Puts the stop and all listed findings into one text, which is printed when the number of
// findings is not the expected one and no pairwise comparison is possible.
std::string Describe(const gyracal::MeasurementFile& file) {
    std::string text = "stop: " + std::to_string(file.stop_line) + ":" + std::to_string(file.stop_column) + " " +
                       file.stop_reason + "\n";
    for (const auto& f : file.findings)
        text += std::string(f.problem ? "problem " : "note ") + std::to_string(f.line) + ":" +
                std::to_string(f.column) + " [" + f.kind + "] " + f.text + "\n";
    return text;
}

std::string Good(int samples) {
    std::string text;
    for (int i = 0; i < samples; ++i)
        text += "Lines " + std::to_string(i) + " 10.5 -3.2 19.05 2.0 0.0 0.0\nEndpt " + std::to_string(i) +
                " 60.5 -3.2 19.05\nPlane " + std::to_string(i) + " 0.0 0.0 0.0 0.0 0.0 1.0\n";
    return text;
}

TEST(MeasurementFileDiagnosis, SaysWhereAndWhyReadingStops) {
    ScratchDirectory scratch;
    const std::string good = Good(10);  // 30 lines
    const struct {
        const char* name;
        std::string content;
        long long line, column;
        std::string reason;
    } cases[] = {
        {"the end of the file", good, 0, 0, ""},
        {"unknown token", good + "  Plane2 0 1 2 3 4 5 6\n", 31, 3, "unknown token \"Plane2\""},
        {"a long token is quoted shortened", good + std::string(150, 'L'), 31, 1,
         "unknown token \"" + std::string(24, 'L') + "...\""},
        {"control bytes are escaped", good + std::string("Li\0es 1", 7), 31, 1, "unknown token \"Li\\x00es\""},
        {"bad number", good + "Lines 1 0.0 x.5 0 1 0 0\n", 31, 13,
         "a number that does not parse in the \"Lines\" record of line 31, column 1 (\"x.5\"); the record does not "
         "complete a sample"},
        {"half a number", good + "Endpt 1 2 -l01.5 3\n", 31, 11,
         "a number that does not parse in the \"Endpt\" record of line 31, column 1 (\"-l01.5\"); the record does "
         "not complete a sample"},
        {"a hexadecimal number is its leading zero", good + "Lines 1 0x1p3 2 3 0 1 0\n", 31, 10,
         "a number that does not parse in the \"Lines\" record of line 31, column 1 (\"x1p3\"); the record does "
         "not complete a sample"},
        {"not a number", good + "Plane 1 nan 0 0 0 0 1\n", 31, 9,
         "a number that does not parse in the \"Plane\" record of line 31, column 1 (\"nan\"); the record does not "
         "complete a sample"},
        {"a double out of range", good + "Plane 1 0 0 -1e999 0 0 1\n", 31, 13,
         "a number out of the range of a double in the \"Plane\" record of line 31, column 1 (\"-1e999\"); the "
         "record does not complete a sample"},
        {"a label out of range", good + "Plane 12345678901 0 0 0 0 0 1\n", 31, 7,
         "a number out of the range of an int in the \"Plane\" record of line 31, column 1 (\"12345678901\"); the "
         "record does not complete a sample"},
        {"the file ends inside a record", good + "Plane 3 0 0\n 0 0 0  ", 32, 9,
         "the file ends inside a record in the \"Plane\" record of line 31, column 1; the record does not complete "
         "a sample"},
        {"columns count bytes, a CR included", good + "Lines 1 1 \r2 ,3 0 1 0\r\n", 31, 14,
         "a number that does not parse in the \"Lines\" record of line 31, column 1 (\",3\"); the record does not "
         "complete a sample"},
        {"the sample limit", Repeated("Lines 0 0 0 0 1 0 0 Plane 0 0 0 0 0 0 1\n", 3000) + "\n\n  Lines", 3003, 3,
         "the 3000-sample limit is reached; the rest of the file is not read"},
        {"nothing after the limit", Repeated("Lines 0 0 0 0 1 0 0 Plane 0 0 0 0 0 0 1\n", 3000) + "\n \n", 0, 0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kInput, c.content);
        const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(kInput);
        ASSERT_TRUE(file.readable);
        // No reason means no early stop, and the row's line and column are then 0 as well.
        EXPECT_EQ(file.stopped_early, !c.reason.empty());
        EXPECT_EQ(file.stop_line, c.line);
        EXPECT_EQ(file.stop_column, c.column);
        EXPECT_EQ(file.stop_reason, c.reason);
    }
}

TEST(MeasurementFileDiagnosis, FindsRecordsThatReadOddly) {
    ScratchDirectory scratch;
    const std::string good = Good(10);  // 30 lines, samples 0-9
    // Sample numbers in the texts count from 0, lines from 1. Good(10) ends with both a line and a
    // plane seen, so a single appended Plane or Endpt completes sample 10. The normal of 1e200,
    // 1e200, 0 overflows when squared, as 1e400 is beyond a double. For "Lines\0ab" the ignored
    // bytes are the NUL, a and b, hence 3.
    const struct {
        const char* name;
        std::string content;
        std::vector<ExpectedFinding> findings;  // after those about the file as a whole, if any
    } cases[] = {
        {"nothing odd", good, {}},
        {"a plane after a completed sample", good + "Plane 12 0 0 0 0 0 1\n",
         {{true, 0, 0,
           "1 of 11 samples have no \"Endpt\" record while others do: their end point is taken as (0, 0, 0)",
           "end points"},
          {true, 31, 1,
           "sample 10 is completed by a \"Plane\" record after a completed sample without a new \"Lines\" record: "
           "its line fields are zero",
           "odd"}}},
        {"an end point after a completed sample", good + "Endpt 12 0 0 0\n",
         {{true, 31, 1,
           "sample 10 is completed by a \"Endpt\" record after a completed sample without a new \"Lines\" record: "
           "its line and plane fields are zero",
           "odd"}}},
        {"a line replaced keeps the end point before it",
         good + "Lines 1 0 0 0 1 0 0\nEndpt 1 0 0 0\nLines 1 0 0 0 1 0 0\nPlane 1 0 0 0 0 0 1\n",
         {{false, 31, 1, "this \"Lines\" record is replaced by the one at line 33, column 1", "replaced"}}},
        {"an end point replaced",
         good + "Lines 1 0 0 0 1 0 0\nEndpt 1 0 0 0\nEndpt 1 0 0 0\nPlane 1 0 0 0 0 0 1\n",
         {{false, 32, 1, "this \"Endpt\" record is replaced by the one at line 33, column 1", "replaced"}}},
        {"a plane before the first line",
         "Plane 0 0 0 0 0 0 1\n" + good,
         {{true, 1, 1, "a \"Plane\" record before the first \"Lines\" record: it is never part of a sample",
           "unused"}}},
        {"planes and no line", "Endpt 0 1 2 3\n Plane 0 0 0 0 0 0 1\nPlane 0 0 0 0 0 0 1\n",
         {{true, 0, 0, "fewer than 10 samples: a calibration would end with result 5 (not enough input)", "samples"},
          {true, 2, 2,
           "2 \"Plane\" records from here on come before the first \"Lines\" record: none is ever part of a "
           "sample",
           "unused"}}},
        {"a line without its plane", good + "Lines 1 0 0 0 1 0 0\nEndpt 1 0 0 0\n",
         {{true, 31, 1, "a \"Lines\" record without its \"Plane\": no sample is formed from it", "unfinished"}}},
        {"a zero direction and a normal whose length overflows",
         good + "Lines 0 1 2 3 0 0 0\nEndpt 0 0 0 0\nPlane 0 0 0 0 1e200 1e200 0\n",
         {{true, 31, 1, "sample 10: the line direction is zero", "direction"},
          {true, 33, 1, "sample 10: the plane normal has a length that is not a finite number", "normal"}}},
        {"a NUL byte after a keyword", good + std::string("Lines\0ab 0 1 2 3 1 0 0\n", 23) + "Endpt 0 0 0 0\nPlane 0 0 0 0 0 0 1\n",
         {{true, 31, 1,
           "a NUL byte follows the \"Lines\" keyword inside its token: the run reads the token as \"Lines\" and "
           "ignores the 3 byte(s) from the NUL on",
           "nul"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kInput, c.content);
        const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(kInput);
        std::vector<ExpectedFinding> actual;
        for (const auto& f : file.findings) actual.push_back({f.problem, f.line, f.column, f.text, f.kind});
        // Stops here when the sizes differ, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(actual.size(), c.findings.size()) << Describe(file);
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].problem, c.findings[i].problem) << i;
            EXPECT_EQ(actual[i].line, c.findings[i].line) << i;
            EXPECT_EQ(actual[i].column, c.findings[i].column) << i;
            EXPECT_EQ(actual[i].text, c.findings[i].text) << i;
            EXPECT_EQ(actual[i].kind, c.findings[i].kind) << i;
        }
    }
}

TEST(MeasurementFileDiagnosis, CountsAndWholeFileFindings) {
    ScratchDirectory scratch;
    // The fourth Lines and Plane complete a sample before their Endpt arrives. That Endpt goes to
    // the next slot and completes a fifth sample there, so the fourth is the one without an end
    // point.
    WriteFile(kInput, Good(3) + "Lines 9 0 0 0 1 0 0\nPlane 9 0 0 0 0 0 1\nEndpt 9 1 1 1\n");
    const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(kInput);
    EXPECT_EQ(file.samples.size(), 5u);  // the last end point completes an odd fifth sample
    // Records are counted, not samples: three of each kind from Good(3) and one appended make 4,
    // against 5 samples.
    EXPECT_EQ(file.lines_records, 4);
    EXPECT_EQ(file.endpt_records, 4);
    EXPECT_EQ(file.plane_records, 4);
    EXPECT_EQ(file.samples_without_end_point, 1);
    EXPECT_TRUE(file.has_end_points);
    ASSERT_GE(file.findings.size(), 2u) << Describe(file);
    EXPECT_EQ(file.findings[0].text, "fewer than 10 samples: a calibration would end with result 5 (not enough input)");
    EXPECT_EQ(file.findings[0].line, 0);
    EXPECT_EQ(file.findings[1].kind, "end points");
    // The odd sample's end point is the record's, its line and plane are zero.
    EXPECT_EQ(file.samples[4].end, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(file.samples[4].start, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(file.samples[4].plane_normal, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(file.ProblemCount(), 3);  // too few, end points, the odd sample
}

TEST(MeasurementFileDiagnosis, ListsAThousandFindingsOfAKindAndCountsTheRest) {
    ScratchDirectory scratch;
    // Every "Lines" record but the first replaces the one before; the NUL bytes are problems.
    WriteFile(kInput, Repeated(std::string("Lines\0 1 0 0 0 1 0 0\n", 21), 1005));
    const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(kInput);
    int replaced = 0, nul = 0;
    for (const auto& f : file.findings) {
        replaced += f.kind == "replaced";
        nul += f.kind == "nul";
    }
    EXPECT_EQ(replaced, 1000);
    EXPECT_EQ(nul, 1000);
    EXPECT_EQ(file.findings_left_out, 4 + 5);
    EXPECT_EQ(file.problems_left_out, 5);
    // Problems that were left out of the list still count, so the total can exceed the number of
    // listed findings.
    EXPECT_EQ(file.ProblemCount(), 1 + 1005 + 1);  // too few samples, every NUL, the unfinished line
}

TEST(MeasurementFileDiagnosis, AFileThatCannotBeReadSaysWhy) {
    ScratchDirectory scratch;
    fs::create_directory("folder");
    const struct {
        const char* path;
        const char* error;
    } cases[] = {{"absent.txt", "no such file"}, {"folder", "is a folder, not a file"}};
    for (const auto& c : cases) {
        const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(c.path);
        EXPECT_FALSE(file.readable) << c.path;
        EXPECT_EQ(file.error, c.error);
        EXPECT_TRUE(file.samples.empty());
        // Being unreadable is the one problem; the missing samples are not reported on top of it.
        EXPECT_EQ(file.ProblemCount(), 1);
    }
}

}  // namespace

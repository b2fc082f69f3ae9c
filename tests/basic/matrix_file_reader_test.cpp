// The matrix file reader against the current-matrix loop the basic intake had before it, kept here
// word for word, on every fuzz corpus file and a table of hostile inputs; then its diagnosis.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/GyraCalibration.h"
#include "basic/calibration_builder.h"
#include "basic/plane_data_file.h"
#include "gyracal/readers.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

// The same number goes to CurrentMatrixFileName and to ReadCurrentMatrix, so the file the test
// writes is the one the intake opens.
constexpr int kNumber = 7;

struct ReferenceMatrix {
    // Has no initialiser: ReferenceRead must set the identity before anything reads it.
    double values[16];
    int count = 0;
};

// Starts from the identity and overwrites elements in file order until a field does not convert. A
// short file therefore keeps the identity in its tail, and a file that does not open gives the
// whole identity with count 0.
ReferenceMatrix ReferenceRead(const std::string& name) {
    ReferenceMatrix m;
    SetIdentityTransform(m.values);
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (file == nullptr) return m;
    for (int k = 0; k < 16; ++k) {
        // Each number passes through a float before it is widened, and that rounding is part of
        // what the readers must reproduce: "16777217" is stored as 16777216.0, and "0.1" as the
        // float nearest to it, not as the double 0.1.
        float value = 0.0f;
        // Comparing with 1 covers both ways to stop: fscanf gives 0 for a field that is not a
        // number and EOF at the end of the file. The blank in the format skips white space after
        // the number and does not change the result.
        if (std::fscanf(file, "%f ", &value) != 1) break;
        m.values[k] = static_cast<double>(value);
        ++m.count;
    }
    std::fclose(file);
    return m;
}

// Comparing bytes tells 0.0 from -0.0 and accepts a NaN with the same payload; == would do
// neither.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<std::string> Inputs() {
    std::vector<std::string> inputs;
    const fs::path folder = fs::path(GYRACAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "current_matrix";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        inputs.push_back(ReadFileBytes(entry.path().string()));
    // A directory is listed in no fixed order. Sorting by content keeps the input number in a
    // failure trace the same from run to run.
    std::sort(inputs.begin(), inputs.end());
    // The entry with an embedded NUL gives its length, 8, because a plain literal would end at "1
    // 2" and lose the bytes that matter.
    const std::vector<std::string> hostile = {
        "",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
        "0x1p3 -0X1.8P-1 0x.8p1 0x",
        "nan -nan NAN(123) inf -Infinity infinit",
        "1e39 -1e39 1e-46 3.4028235e38 1.17549435e-38",
        std::string("1 2\0 3 4", 8),
        "1,5 2",
        "  \r\n\t\v\f 1\r\n2 +3 -.5 5. e5 6",
        "0.1 0.2 0.3 0.30000001 123456789 16777217 1e-5 2.5e+2",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
        "1e 2",
        "- 2",
        "1.5.5 2",
    };
    inputs.insert(inputs.end(), hostile.begin(), hostile.end());
    return inputs;
}

TEST(MatrixFileReader, EveryCorpusAndHostileInputReadsBitForBitAsBefore) {
    ScratchDirectory scratch;
    auto calibration = gyracal::testing::MakeEmptyCalibration();
    const std::string name = gyracal::CurrentMatrixFileName(kNumber);
    const std::vector<std::string> inputs = Inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i) + ": " + inputs[i].substr(0, 40));
        WriteFile(name, inputs[i]);
        const ReferenceMatrix reference = ReferenceRead(name);

        // One object serves all inputs, so the identity is put back before each read. The
        // reference starts there too, and the loop below compares also the elements that the input
        // does not supply.
        SetIdentityTransform(calibration->currentTransform);
        // True is expected even for the empty input, so the result does not tell whether sixteen
        // numbers were read.
        ASSERT_TRUE(calibration->ReadCurrentMatrix(kNumber));
        const gyracal::MatrixFile single = gyracal::ReadMatrixFile(name);
        ASSERT_TRUE(single.readable);
        EXPECT_EQ(single.count, reference.count);
        for (int k = 0; k < 16; ++k) {
            EXPECT_TRUE(SameBits(calibration->currentTransform[k], reference.values[k])) << k;
            EXPECT_TRUE(SameBits(single.matrix[static_cast<std::size_t>(k)], reference.values[k])) << k;
        }
        // Double precision converts the same fields (the values may round differently).
        EXPECT_EQ(gyracal::ReadMatrixFile(name, gyracal::MatrixPrecision::Double).count, reference.count);
    }
}

TEST(MatrixFileReader, DoublePrecisionKeepsEveryDigit) {
    ScratchDirectory scratch;
    // Values that a float cannot carry: -1e-300 would underflow and the last one would overflow.
    // Four numbers also leave element 4 as the first one the file does not set.
    WriteFile("m.txt", "0.1 0.123456789012345 -1e-300 0x1.fffffffffffffp1023");
    const gyracal::MatrixFile file = gyracal::ReadMatrixFile("m.txt", gyracal::MatrixPrecision::Double);
    ASSERT_EQ(file.count, 4);
    EXPECT_EQ(file.matrix[0], 0.1);
    EXPECT_EQ(file.matrix[1], 0.123456789012345);
    EXPECT_EQ(file.matrix[2], -1e-300);
    EXPECT_EQ(file.matrix[3], std::strtod("0x1.fffffffffffffp1023", nullptr));
    EXPECT_EQ(file.matrix[4], 0.0);  // the identity's from here on
    EXPECT_EQ(file.matrix[5], 1.0);
}

TEST(MatrixFileReader, SaysHowManyNumbersParsedAndWhereReadingStopped) {
    ScratchDirectory scratch;
    // The first seven characters are the row "1 0 0 0". The case with numbers that are not finite
    // swaps them for "1 nan\n0 1e39", which keeps sixteen numbers but spreads the first row over
    // two lines; 1e39 is still row 1, column 4, as the place comes from the element's index and
    // not from the line.
    const std::string sixteen = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    const struct {
        const char* name;
        std::string content;
        int count;
        long long line, column;
        std::string reason;
        std::vector<std::string> findings;
    } cases[] = {
        {"sixteen numbers", sixteen, 16, 0, 0, "", {}},
        {"more after sixteen", sixteen + "\n  17", 16, 6, 3,
         "the matrix is complete after 16 numbers; the rest of the file is not read", {}},
        {"a word", "1 2\n  three 4", 2, 2, 3,
         "\"three\" is not a number; element 3 and those after it keep the identity's values",
         {"only 2 number(s) are read: the other elements keep the identity's values"}},
        {"a word first", "\n\n   x", 0, 3, 4, "\"x\" is not a number; element 1 and those after it keep the identity's values",
         {"only 0 number(s) are read: the other elements keep the identity's values"}},
        {"a NUL byte", std::string("1 2\0 3", 6), 2, 1, 4,
         "\"\\x00\" is not a number; element 3 and those after it keep the identity's values",
         {"only 2 number(s) are read: the other elements keep the identity's values"}},
        {"too few", "1 2 3\n", 3, 0, 0, "",
         {"the file ends after 3 number(s): the other elements keep the identity's values"}},
        {"an empty file", "", 0, 0, 0, "",
         {"the file ends after 0 number(s): the other elements keep the identity's values"}},
#ifndef _WIN32
        // The C library's scanning of "nan" and of a float out of range differs between systems.
        {"numbers that are not finite", "1 nan\n0 1e39" + sixteen.substr(7), 16, 0, 0, "",
         {"element 2 (row 1, column 2) is not a finite number (\"nan\")",
          "element 4 (row 1, column 4) is not a finite number (\"1e39\")"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("m.txt", c.content);
        const gyracal::MatrixFile file = gyracal::ReadMatrixFile("m.txt");
        ASSERT_TRUE(file.readable);
        EXPECT_EQ(file.count, c.count);
        // Stopping early is not the same as being short: text after a complete matrix sets the
        // flag with a count of 16, while a file that ends after 3 numbers does not set it.
        EXPECT_EQ(file.stopped_early, !c.reason.empty());
        EXPECT_EQ(file.stop_line, c.line);
        EXPECT_EQ(file.stop_column, c.column);
        EXPECT_EQ(file.stop_reason, c.reason);
        std::vector<std::string> findings;
        for (const auto& f : file.findings) findings.push_back(f.text);
        EXPECT_EQ(findings, c.findings);
    }
}

TEST(MatrixFileReader, PlacesTheNumbersThatAreNotFinite) {
    ScratchDirectory scratch;
    // Only eight numbers, so a count finding follows the one for -inf, which starts in column 3 of
    // the second line.
    WriteFile("m.txt", "  1 0 0 0\n0 -inf 0 0\n");
    const gyracal::MatrixFile file = gyracal::ReadMatrixFile("m.txt");
    ASSERT_EQ(file.findings.size(), 2u);
    EXPECT_EQ(file.findings[0].line, 2);
    EXPECT_EQ(file.findings[0].column, 3);
    EXPECT_EQ(file.findings[0].kind, "non-finite");
    EXPECT_EQ(file.findings[1].kind, "count");
}

TEST(MatrixFileReader, AFileThatCannotBeReadSaysWhy) {
    ScratchDirectory scratch;
    fs::create_directory("folder");
    // The folder is a case of its own because on Linux fopen can open a directory for reading, and
    // only the read then fails.
    for (const char* path : {"absent.txt", "folder"}) {
        const gyracal::MatrixFile file = gyracal::ReadMatrixFile(path);
        EXPECT_FALSE(file.readable) << path;
        EXPECT_FALSE(file.error.empty());
        EXPECT_EQ(file.count, 0);
        // An empty file gives the same matrix and count, so a caller has to look at readable to
        // tell the two apart.
        EXPECT_EQ(file.matrix, gyracal::IdentityMatrix());
    }
}

}  // namespace

// The tool shows the library's one answer as the library gives it: the first line of the summary is
// the C interface's verdict, --json holds its matrix to the last bit, and the exit status follows its
// usability. Run by the Windows suite too, where the tool and the DLL are the Windows ones.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "gyracal/gyracal_c.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Runs the gyracal program through RunCli and holds what it prints against an answer got by
// another route. The first test simulates an input file once per case, then gives that same file
// to the tool (as text and as JSON) and to gyracal_recommend_basic in this process, and compares
// the three. The second takes the recommended matrix from one multi run and rebuilds it from the
// quaternion, Euler angles and axis with angle printed beside it. Both work in a scratch directory
// with relative paths, and each run gets an output folder of its own.
TEST(CliRecommendation, TheToolShowsTheLibrarysAnswer) {
    if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    ScratchDirectory scratch;
    const struct {
        const char* name;
        std::vector<std::string> simulate;
        // Goes to both sides, as --refine for the tool and as 1 for the library, so that the two
        // are asked the same question.
        bool refine;
        bool usable;
        // Kept beside usable because an unusable answer has more than one status: 9 for the
        // two-plane and vertical-plane cases, 5 for six samples.
        int exitStatus;
    } cases[] = {
        {"accepted", {"--samples", "300", "--point-noise", "0.005"}, true, true, 0},
        {"two planes", {"--samples", "300", "--planes", "2", "--point-noise", "0.005"}, true, false, 9},
        {"six samples", {"--samples", "6"}, true, false, 5},
        {"vertical planes", {"--samples", "300", "--min-tilt", "90", "--max-tilt", "90"}, false, false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = std::string("data ") + c.name;
        std::vector<std::string> simulate = {"simulate", "basic", "--out", data, "--seed", "4"};
        simulate.insert(simulate.end(), c.simulate.begin(), c.simulate.end());
        // An ASSERT here ends the whole test, not just this case, so the cases after a failed
        // simulation are not tried.
        ASSERT_EQ(RunCli(simulate).exitStatus, 0);
        const std::string input = data + "/basic_input.txt";
        std::vector<std::string> run = {"basic", input, "--no-current", "--out", std::string("tool ") + c.name};
        if (c.refine) run.push_back("--refine");
        const CliResult text = RunCli(run);
        // Index 4 is the value after --out, so "tool accepted" becomes "tool accepted json" and
        // the second run does not share the first one's folder. --refine is appended after it and
        // leaves the index right; an argument put in ahead of it would not.
        run[4] += " json";
        run.push_back("--json");
        const CliResult json = RunCli(run);
        const nlohmann::json shown = JsonOutput(json)["recommendation"];

        gyracal_recommendation record{};
        record.size = sizeof record;
        const std::string folder = std::string("library ") + c.name;
        const int usable = gyracal_recommend_basic(input.c_str(), nullptr, folder.c_str(), c.refine ? 1 : 0, &record);
        // Comes before the comparisons so that a call that did not start ends the test with the
        // library's own error text.
        ASSERT_EQ(record.started, 1) << record.error;
        EXPECT_EQ(usable, c.usable ? 1 : 0);
        EXPECT_EQ(shown["usable"].get<bool>(), c.usable);
        EXPECT_EQ(shown["verdict"].get<std::string>(), record.verdict);
        // Compared exactly, with no tolerance: the JSON text must carry enough digits for each
        // double to parse back to the same value.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(shown["matrix"][k].get<double>(), record.matrix[k]) << k;
        // rfind with position 0 can match only at the start, so 0 means that the first line begins
        // with the verdict and this wording. What follows on that line, the result itself, is left
        // open.
        EXPECT_EQ(text.out.substr(0, text.out.find('\n')).rfind(std::string(record.verdict) + "; calibration result ", 0), 0u)
            << text.out;
        EXPECT_EQ(text.exitStatus, c.exitStatus) << text.out << text.err;
        EXPECT_EQ(json.exitStatus, c.exitStatus);
    }
}

// The other forms of the recommended matrix each give back its rotation (and the inverse the identity
// when multiplied with it): rebuilt here from their stated conventions, on a general 3D rotation.
TEST(CliRecommendation, EveryFormOfTheMatrixGivesItBack) {
    if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    ScratchDirectory scratch;
    // All three angles are nonzero and differ in size, so a swapped axis or a wrong sign changes
    // the matrix; with zero angles many of the terms below would vanish and hide it.
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--files", "3", "--rotation", "20", "-35", "60"}).exitStatus, 0);
    const CliResult run = RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--out", "r",
                                  "--json", "--no-progress"});
    const nlohmann::json r = JsonOutput(run)["recommendation"];
    const nlohmann::json f = r["forms"];
    double m[16];
    for (int k = 0; k < 16; ++k) m[k] = r["matrix"][k].get<double>();
    // The 16 values are stored row by row: at(1, 2) is m[6], and the translation is at 3, 7 and
    // 11.
    const auto at = [&](int row, int col) { return m[4 * row + col]; };
    EXPECT_EQ(f["frames"]["from"], "accessory");
    EXPECT_EQ(f["inverse"]["frames"]["from"], "tracker");

    const double w = f["quaternion_wxyz"][0], x = f["quaternion_wxyz"][1], y = f["quaternion_wxyz"][2],
                 z = f["quaternion_wxyz"][3];
    // Holds for a unit quaternion, scalar part first. Each term multiplies two components, so a
    // quaternion and its negative give the same matrix and either sign passes.
    const double fromQuaternion[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                                      2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                                      2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const double a = f["euler_deg"]["roll"].get<double>() * kDeg, b = f["euler_deg"]["pitch"].get<double>() * kDeg,
                 c = f["euler_deg"]["yaw"].get<double>() * kDeg;
    // Rz(c) Ry(b) Rx(a)
    const double fromEuler[9] = {std::cos(c) * std::cos(b),
                                 std::cos(c) * std::sin(b) * std::sin(a) - std::sin(c) * std::cos(a),
                                 std::cos(c) * std::sin(b) * std::cos(a) + std::sin(c) * std::sin(a),
                                 std::sin(c) * std::cos(b),
                                 std::sin(c) * std::sin(b) * std::sin(a) + std::cos(c) * std::cos(a),
                                 std::sin(c) * std::sin(b) * std::cos(a) - std::cos(c) * std::sin(a),
                                 -std::sin(b),
                                 std::cos(b) * std::sin(a),
                                 std::cos(b) * std::cos(a)};
    const double angle = f["angle_deg"].get<double>() * kDeg;
    const double u[3] = {f["axis"][0], f["axis"][1], f["axis"][2]};
    double fromAxis[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Entry (i, j) of the axis's cross-product matrix. 3 - i - j picks the remaining axis,
            // and the + 3 keeps the remainder from being negative: (0, 1) gives 1 and so -u[2],
            // (1, 0) gives 2 and so +u[2]. The diagonal is handled first because the index would
            // leave the array there, as u[3] for i = j = 0.
            const double cross = (i == j ? 0.0 : ((j - i + 3) % 3 == 1 ? -1.0 : 1.0) * u[3 - i - j]);
            // Rodrigues' formula: cos on the diagonal, plus (1 - cos) times the axis's outer
            // product, plus sin times the cross-product matrix. It needs an axis of length 1.
            fromAxis[3 * i + j] = (i == j ? std::cos(angle) : 0.0) + (1 - std::cos(angle)) * u[i] * u[j] +
                                  std::sin(angle) * cross;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Unlike the matrix in the first test, these are recomputed through products and
            // trigonometry, so they agree only up to rounding.
            EXPECT_NEAR(fromQuaternion[3 * i + j], at(i, j), 1e-12) << i << j;
            EXPECT_NEAR(fromEuler[3 * i + j], at(i, j), 1e-12) << i << j;
            EXPECT_NEAR(fromAxis[3 * i + j], at(i, j), 1e-12) << i << j;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double product = 0.0;
            // Inverse on the left, matrix on the right, over all four rows and columns. This
            // covers the translation too, which the three rotation checks above leave out.
            for (int k = 0; k < 4; ++k) product += f["inverse"]["matrix"][4 * i + k].get<double>() * at(k, j);
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12) << i << j;
        }
    // The text shows them when asked.
    const CliResult text = RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--out", "t",
                                   "--no-progress", "--matrix-forms"});
    EXPECT_NE(text.out.find("quaternion (w, x, y, z)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("inverse (tracker → accessory):"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace gyracal::testing

// Which of the exported functions' lines go through the C library's print and which through the
// standard output stream: a host that redirects the stream's buffer sees exactly the latter.

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "simulation/multifile_simulation.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

// The two outputs of one call: the stream's text (its buffer redirected for the call) and what
// reached the C library's standard output.
struct Outputs {
    std::string stream;
    std::string print;
};

template <typename Call>
Outputs Capture(Call call) {
    std::ostringstream stream;
    std::streambuf* const previous = std::cout.rdbuf(stream.rdbuf());
    testing::internal::CaptureStdout();
    call();
    Outputs outputs;
    outputs.print = testing::internal::GetCapturedStdout();
    std::cout.rdbuf(previous);
    outputs.stream = stream.str();
    return outputs;
}

TEST(OutputStreams, BasicRunPrintsItsIterationsAndFilterCountsAndStreamsItsHeading) {
    gyracal::testing::ScratchDirectory scratch;
    const std::string input = scratch.File("input.txt");
    gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), input);
    std::string path = input;
    double matrix[16] = {};
    const Outputs outputs = Capture([&] { fnGyraCalibration(&path[0], 1, matrix); });

    EXPECT_EQ(outputs.stream, "\nGet Z Axis Rotation By Iteration\n");
    EXPECT_EQ(outputs.print.rfind("Iteration 0, A= 0.000000, detla = ", 0), 0u) << outputs.print;
    EXPECT_NE(outputs.print.find("\nTotal Valid before filter by distance,"), std::string::npos);
    EXPECT_NE(outputs.print.find("\nTotal Valid after  filter by distance,"), std::string::npos);
    EXPECT_EQ(outputs.print.find("Get Z Axis"), std::string::npos);
}

TEST(OutputStreams, MultiFileRunStreamsItsMessagesAndPrintsNothing) {
    gyracal::testing::ScratchDirectory scratch;
    const gyracal::simulation::MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    bool ok = false;
    const Outputs outputs =
        Capture([&] { ok = fnGyraCalibrationPro(data.files.data(), scenario.files, 0, matrix, nullptr); });

    ASSERT_TRUE(ok);
    EXPECT_EQ(outputs.print, "");
    // Each refinement pass ends with one of its four stopping messages.
    int stops = 0;
    for (const char* message : {" *** Convergence in Parameters ***\n", " *** converge in chi-square ***\n",
                                " **** Convergence in r.h.s.  ****\n", " **** Max number of iterations reached ***\n"}) {
        for (std::size_t at = outputs.stream.find(message); at != std::string::npos;
             at = outputs.stream.find(message, at + 1)) {
            ++stops;
        }
    }
    EXPECT_EQ(stops, 2) << outputs.stream;
}

}  // namespace

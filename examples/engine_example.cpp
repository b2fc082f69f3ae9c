// A basic and a multi-file calibration through the engine API, each into a folder of its own,
// with every grade check printed. Usage:
//   engine_example OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...]
#include <cstdio>
#include <string>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"

// An untested check prints "skip" whatever its passed flag says, because tested is looked at
// first.
static void PrintChecks(const std::vector<gyracal::GradeCheck>& grade) {
    for (const gyracal::GradeCheck& check : grade)
        std::printf("  [%s] %s: %s\n", !check.tested ? "skip" : check.passed ? "pass" : "FAIL", check.name.c_str(),
                    check.reason.c_str());
}

int main(int argc, char** argv) {
    // The program name and three fixed arguments plus whole pairs make argc even: one pair gives
    // 6, two give 8. An odd count means a scan without its plane.
    if (argc < 6 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];

    gyracal::BasicOptions basic;
    basic.input_path = argv[2];
    // The basic run starts from the identity; START_MATRIX serves the multi-file run only.
    basic.current_matrix = gyracal::IdentityMatrix();
    basic.output_folder = out + "/basic";
    const gyracal::BasicRun basicRun = gyracal::RunBasic(basic);
    // A failed basic run ends the program before the multi-file one starts.
    if (!basicRun.ok()) {
        std::fprintf(stderr, "basic: %s\n", basicRun.error.c_str());
        return 2;
    }
    std::printf("%s\n", basicRun.BriefReport().c_str());
    PrintChecks(basicRun.grade);

    gyracal::MultiFileOptions multi;
    multi.start_file = argv[3];
    // With argc of 8 this takes arguments 4 and 5, then 6 and 7.
    for (int i = 4; i + 1 < argc; i += 2) multi.files.push_back({argv[i], argv[i + 1]});
    multi.output_folder = out + "/multi";
    const gyracal::MultiFileRun multiRun = gyracal::RunMultiFile(multi);
    if (!multiRun.ok()) {
        std::fprintf(stderr, "multi-file: %s\n", multiRun.error.c_str());
        return 2;
    }
    std::printf("%s\n", multiRun.BriefReport().c_str());
    PrintChecks(multiRun.grade);

    // Exit status 0 needs NewMatrixOk from both runs; 1 means both completed but at least one gave
    // another result, and 2 is a usage error or a failed run.
    const bool accepted = basicRun.result == gyracal::ResultCode::NewMatrixOk &&
                          multiRun.result == gyracal::ResultCode::NewMatrixOk;
    return accepted ? 0 : 1;
}

// `gyracal simulate basic|multi`: synthetic data sets with their truth, for trying the calibrations.

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "platform/os.h"
#include "commands/data_sets.h"
#include "gyracal/readers.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli {
namespace {

// Registers two subcommands that write generated calibration data and then print a summary with a
// command line ready to copy. Each Add function binds CLI11 options to a shared options struct and
// sets a callback. When parsing has finished, the callback hands the struct to the matching Run
// function, which converts degrees to radians, fills the generator's settings, writes the files
// and prints what was made. The result travels back through the caller's exitStatus pointer, so
// the integer behind it has to outlive the parsing.
constexpr double kRadiansPerDegree = 1.0 / kDegreesPerRadian;

// CLI11's own range check prints the type's whole range (a 300-digit number for "at least 0").
CLI::Validator AtLeast(int smallest) {
    // CLI11 takes an empty string from a validator as acceptance and anything else as the error
    // text. With smallest = 1, the argument "0" parses but is below the limit, so the user reads
    // "0 is not a whole number of at least 1"; "abc" fails the cast and gets the same kind of
    // message. The empty last argument is the validator's description, which keeps extra text out
    // of the help.
    return CLI::Validator(
        [smallest](std::string& text) -> std::string {
            int value = 0;
            if (!CLI::detail::lexical_cast(text, value) || value < smallest)
                return fmt::format("{} is not a whole number of at least {}", text, smallest);
            return {};
        },
        "");
}

// The fields beside `generator` hold what the user types in a form the generator does not take:
// degrees, a list, a negated flag, a word. RunBasicSimulate translates them into `generator`, so
// they count only once it has run.
struct BasicSimulateOptions {
    std::string out;
    simulation::BasicSimulationOptions generator;
    double angleDeg = 0.0;
    // Stays empty when the option is not given, which leaves the generator's own translation in
    // force.
    std::vector<double> translation;
    bool noEndPoints = false;
    std::string current = "none";
    int currentNumber = 1;
};

// `rotation` (degrees) and `translation` (mm) stay empty unless given; RunMultiSimulate then
// leaves the scenario's own truth alone. The other options are bound straight to `scenario`.
struct MultiSimulateOptions {
    std::string out;
    simulation::MultiFileScenario scenario;
    std::vector<double> rotation;
    std::vector<double> translation;
};

// "data" -> "data-run": a folder beside the data set for the run the hint proposes.
std::string RunFolderBeside(std::string out) {
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    // With the trailing separators gone, "data/" gives "data-run"; left on, it would give
    // "data/-run", a folder inside the data set. The size test above keeps at least one character,
    // so a lone "/" is not stripped to nothing.
    return out + "-run";
}

int RunBasicSimulate(BasicSimulateOptions& o) {
    // Done before the write, as the generator works in radians while the option and the summary
    // below use degrees.
    o.generator.angleZ = o.angleDeg * kRadiansPerDegree;
    if (o.translation.size() == 3)
        for (int i = 0; i < 3; ++i) o.generator.translation[i] = o.translation[i];
    o.generator.endPoints = !o.noEndPoints;
    // The last branch takes any other word as Truth. That holds because the IsMember check on
    // --current lets through just none, identity and truth; a new choice needs a branch here as
    // well as an entry there.
    if (o.current == "none") o.generator.currentMatrix = simulation::CurrentMatrixChoice::None;
    else if (o.current == "identity") o.generator.currentMatrix = simulation::CurrentMatrixChoice::Identity;
    else o.generator.currentMatrix = simulation::CurrentMatrixChoice::Truth;
    BasicDataSet set;
    std::string error;
    if (!WriteBasicDataSet(o.generator, o.out, o.currentNumber, &set, &error)) {
        std::fprintf(stderr, "gyracal simulate basic: %s\n", error.c_str());
        return kExitInputError;
    }
    // Elements 3, 7 and 11 are the last column of a matrix stored row by row with four columns,
    // which is where the translation sits. The angle is printed from angleDeg, as typed, and not
    // converted back from radians.
    std::printf("basic data set: %d samples%s, truth: rotation %.6g° about z, translation (%.6g, %.6g, %.6g) mm\n",
                set.samples, o.generator.endPoints ? " with end points" : "", o.angleDeg, set.truth[3], set.truth[7],
                set.truth[11]);
    std::printf("  noise: points %.4g mm, directions %.4g; outliers %.4g\n", o.generator.pointNoiseMm,
                o.generator.directionNoise, o.generator.outlierFraction);
    std::printf("  %s\n  %s\n", set.inputPath.c_str(), set.truthPath.c_str());
    // An empty currentPath means there is no current-matrix file to name, so both this line and
    // the --current-file part of the hint are left out.
    if (!set.currentPath.empty()) std::printf("  %s\n", set.currentPath.c_str());
    // Copied as it is, it runs: every path quoted for the shell, the run's files beside the data, not
    // among them, and the current matrix named by its file, which the run folder does not hold.
    std::printf("run it: gyracal basic %s --out %s%s\n", os::ShellWord(set.inputPath).c_str(),
                os::ShellWord(RunFolderBeside(o.out)).c_str(),
                set.currentPath.empty() ? "" : (" --current-file " + os::ShellWord(set.currentPath)).c_str());
    return kExitAccepted;
}

int RunMultiSimulate(MultiSimulateOptions& o) {
    // The option accepts exactly three values, so the size is either 3 or 0. Scaling each
    // component by the same factor changes the length of the vector, which is the angle, and keeps
    // its axis: 0 0 90 becomes 0 0 1.5708.
    if (o.rotation.size() == 3)
        for (int i = 0; i < 3; ++i) o.scenario.truthRotationVector[i] = o.rotation[i] * kRadiansPerDegree;
    if (o.translation.size() == 3)
        for (int i = 0; i < 3; ++i) o.scenario.truthTranslation[i] = o.translation[i];
    MultiDataSet set;
    std::string error;
    // The summary below relies on the paths filled in here, so a failed write returns before
    // anything goes to standard output.
    if (!WriteMultiDataSet(o.scenario, o.out, &set, &error)) {
        std::fprintf(stderr, "gyracal simulate multi: %s\n", error.c_str());
        return kExitInputError;
    }
    const auto& s = o.scenario;
    std::printf("multi-file data set: %d file pair(s), %d records of %d points each, %d plane points per file\n",
                s.files, s.recordsPerFile, s.pointsPerRecord, s.planePointsPerFile);
    std::printf("  noise: scan %.4g mm, plane %.4g mm, pose %.4g mm / %.4g°; outliers %.4g\n", s.scanNoiseMm,
                s.planeNoiseMm, s.poseNoiseMm, s.poseNoiseDegrees, s.outlierFraction);
    std::printf("  start: truth rotated by %.4g° and moved by %.4g mm\n", s.startRotationErrorDegrees,
                s.startTranslationErrorMm);
    // Named as the list, start and truth files below are: inside --out as the user wrote it.
    auto inOut = [&](const std::string& path) {
        // Keeps just the last component of the path and puts it behind --out: with --out data, a
        // path ending in "x.bin" is shown as "data/x.bin" on POSIX.
        return (std::filesystem::path(o.out) / std::filesystem::path(path).filename()).string();
    };
    // scanPaths and planePaths run in parallel, entry i of both making one pair. The loop is
    // bounded by scanPaths alone, so planePaths must be at least as long.
    for (std::size_t i = 0; i < set.scanPaths.size(); ++i)
        std::printf("  %s\n  %s\n", inOut(set.scanPaths[i]).c_str(), inOut(set.planePaths[i]).c_str());
    std::printf("  %s\n  %s\n  %s\n", set.listPath.c_str(), set.startPath.c_str(), set.truthPath.c_str());
    std::printf("run it: gyracal multi --list %s --start %s --out %s\n", os::ShellWord(set.listPath).c_str(),
                os::ShellWord(set.startPath).c_str(), os::ShellWord(RunFolderBeside(o.out)).c_str());
    return kExitAccepted;
}

void AddBasicSimulate(CLI::App& parent, int* exitStatus) {
    // CLI11 keeps references to these fields and writes to them while parsing, after this function
    // has returned. The callback's copy of the shared pointer keeps the struct alive until then; a
    // local struct would leave the options dangling.
    auto o = std::make_shared<BasicSimulateOptions>();
    CLI::App* c = parent.add_subcommand("basic", "Write a measurement input file with a known truth");
    auto& g = o->generator;
    // Has to come before the options are added: capture_default_str records the value at the
    // moment it is called, and the help would otherwise show 0.
    o->angleDeg = g.angleZ * kDegreesPerRadian;
    c->add_option("--out", o->out, "Folder for the files (created when missing)")->required();
    c->add_option("--seed", g.seed, "Seed of the random numbers")->capture_default_str();
    c->add_option("--samples", g.sampleCount, "Number of samples")->check(AtLeast(0))->capture_default_str();
    c->add_option("--planes", g.planeCount, "Number of planes the samples cycle through")->capture_default_str();
    c->add_option("--angle", o->angleDeg, "True rotation about z, degrees")->capture_default_str();
    // The default is plain text here, not read from the generator, so the two have to be kept
    // alike by hand. The bound list starts empty and has no default of its own to capture.
    c->add_option("--translation", o->translation, "True translation X Y Z, mm (default 0.2 -0.15 0.6)")
        ->expected(3);
    c->add_option("--point-noise", g.pointNoiseMm, "Gaussian noise on points, mm (standard deviation)")
        ->capture_default_str();
    c->add_option("--direction-noise", g.directionNoise, "Gaussian noise on direction components")
        ->capture_default_str();
    c->add_option("--outliers", g.outlierFraction, "Share of samples moved off their plane (0..1)")
        ->capture_default_str();
    c->add_option("--outlier-offset", g.outlierOffsetMm, "How far outliers move, mm")->capture_default_str();
    c->add_option("--plane-spread", g.planeSpreadMm, "Plane points within ± this of the origin, mm")
        ->capture_default_str();
    c->add_option("--line-spread", g.lineSpreadMm, "Line starts within ± this of their plane point, mm")
        ->capture_default_str();
    c->add_option("--min-tilt", g.minTiltDegrees, "Smallest tilt of a plane normal from z, degrees")
        ->capture_default_str();
    c->add_option("--max-tilt", g.maxTiltDegrees, "Largest tilt of a plane normal from z, degrees")
        ->capture_default_str();
    c->add_flag("--no-end-points", o->noEndPoints, "Leave out the Endpt records");
    c->add_option("--current", o->current, "Current-matrix file to write: none, identity or truth")
        ->check(CLI::IsMember({"none", "identity", "truth"}))
        ->capture_default_str();
    c->add_option("--current-number", o->currentNumber, "N of the N-Trova.txt written")->capture_default_str();
    c->callback([o, exitStatus] { *exitStatus = RunBasicSimulate(*o); });
}

void AddMultiSimulate(CLI::App& parent, int* exitStatus) {
    auto o = std::make_shared<MultiSimulateOptions>();
    CLI::App* c = parent.add_subcommand("multi", "Write scan and plane files with a known truth and a starting matrix");
    auto& s = o->scenario;
    // These three replace the scenario's own defaults and must stay above the options, which
    // capture them for the help and overwrite them when the user gives a value.
    s.startRotationErrorDegrees = 0.5;
    s.startTranslationErrorMm = 0.5;
    s.recordsPerFile = 150;  // ten records on the sample grid, so every file gives an angle residual
    c->add_option("--out", o->out, "Folder for the files (created when missing)")->required();
    c->add_option("--seed", s.seed, "Seed of the random numbers")->capture_default_str();
    c->add_option("--files", s.files, "Number of file pairs")->check(AtLeast(1))->capture_default_str();
    c->add_option("--records", s.recordsPerFile, "Records per scan file")->capture_default_str();
    // The limit is already in the option's text, so the range check's own description is blanked
    // to keep it from appearing twice in the help.
    c->add_option("--points", s.pointsPerRecord, fmt::format("Points per record (at most {})", kScanRecordPoints))
        ->check(CLI::Range(0, kScanRecordPoints).description(""))
        ->capture_default_str();
    c->add_option("--plane-points", s.planePointsPerFile, "Points per plane file")->capture_default_str();
    c->add_option("--scan-noise", s.scanNoiseMm, "Gaussian noise on scan points, mm")->capture_default_str();
    c->add_option("--plane-noise", s.planeNoiseMm, "Gaussian noise on plane points, mm")->capture_default_str();
    c->add_option("--pose-noise-mm", s.poseNoiseMm, "Gaussian noise on pose translations, mm")->capture_default_str();
    c->add_option("--pose-noise-deg", s.poseNoiseDegrees, "Rotation error of the poses, degrees")
        ->capture_default_str();
    c->add_option("--outliers", s.outlierFraction, "Share of scan points moved off the surface (0..1)")
        ->capture_default_str();
    c->add_option("--outlier-offset", s.outlierOffsetMm, "How far outliers move, mm")->capture_default_str();
    c->add_option("--start-angle", s.startRotationErrorDegrees, "Rotation of the starting matrix off the truth, degrees")
        ->capture_default_str();
    c->add_option("--start-offset", s.startTranslationErrorMm, "Translation of the starting matrix off the truth, mm")
        ->capture_default_str();
    // The scenario holds this vector in radians, so the default is converted for display. The text
    // is built now, before parsing, and therefore shows the built-in truth whatever the user
    // passes.
    c->add_option("--rotation", o->rotation,
                  fmt::format("True rotation vector RX RY RZ, degrees (axis times angle; default {:.4g} {:.4g} {:.4g})",
                              s.truthRotationVector[0] * kDegreesPerRadian,
                              s.truthRotationVector[1] * kDegreesPerRadian,
                              s.truthRotationVector[2] * kDegreesPerRadian))
        ->expected(3);
    c->add_option("--translation", o->translation,
                  fmt::format("True translation X Y Z, mm (default {:g} {:g} {:g})", s.truthTranslation[0],
                              s.truthTranslation[1], s.truthTranslation[2]))
        ->expected(3);
    c->callback([o, exitStatus] { *exitStatus = RunMultiSimulate(*o); });
}

}  // namespace

// Requiring one subcommand makes CLI11 reject a bare `simulate` as a usage error, so one of the
// two callbacks sets exitStatus whenever parsing succeeds.
void AddSimulateCommand(CLI::App& app, int* exitStatus) {
    CLI::App* command = app.add_subcommand("simulate", "Write a synthetic data set with its truth.");
    command->require_subcommand(1);
    AddBasicSimulate(*command, exitStatus);
    AddMultiSimulate(*command, exitStatus);
}

}  // namespace gyracal::cli

/*
 * Builds the table of simulated data sets that the runner feeds to the exported functions. The
 * settings come in layers: Noisy starts from Basic and NoisyMultiFile from MultiFile, and a case
 * then changes only what sets it apart. Each case has a seed of its own within its table, so one
 * can be altered without touching the data of the others. The runner numbers its folders by
 * position, so a case inserted in the middle renames the folders of those after it.
 */
#include "fidelity_cases.h"

#include <cstdint>

namespace gyracal::fidelity {

namespace {

using simulation::BasicSimulationOptions;
using simulation::CurrentMatrixChoice;
using simulation::MultiFileScenario;

// 300 samples on 8 planes with end points: the size of an ordinary measurement.
BasicSimulationOptions Basic(std::uint64_t seed) {
    BasicSimulationOptions options;
    options.seed = seed;
    options.sampleCount = 300;
    return options;
}

BasicSimulationOptions Noisy(std::uint64_t seed) {
    BasicSimulationOptions options = Basic(seed);
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    return options;
}

// 300 records a file, as the measured runs had; few points a record keep the table fast.
MultiFileScenario MultiFile(std::uint64_t seed, int files) {
    // Fields not set here or by a case keep the defaults of MultiFileScenario.
    MultiFileScenario scenario;
    scenario.seed = seed;
    scenario.files = files;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 40;
    scenario.planePointsPerFile = 40;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    return scenario;
}

MultiFileScenario NoisyMultiFile(std::uint64_t seed, int files) {
    MultiFileScenario scenario = MultiFile(seed, files);
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.poseNoiseMm = 0.002;
    scenario.poseNoiseDegrees = 0.001;
    return scenario;
}

}  // namespace

std::vector<BasicCase> BasicCases() {
    std::vector<BasicCase> cases;
    cases.push_back({"clean", Basic(1)});
    cases.push_back({"noisy", Noisy(2)});
    cases.push_back({"noisy, another seed", Noisy(3)});
    {
        // Each variant sits in a block with a fresh copy, so no setting leaks into the next case.
        BasicSimulationOptions o = Noisy(4);
        o.outlierFraction = 0.05;
        cases.push_back({"outliers", o});
    }
    {
        BasicSimulationOptions o = Noisy(5);
        // Four times the share of outliers in the case before, with their offset set explicitly.
        o.outlierFraction = 0.2;
        o.outlierOffsetMm = 6.0;
        cases.push_back({"many far outliers", o});
    }
    {
        BasicSimulationOptions o = Noisy(6);
        o.noiseTailDof = 3.0;
        o.pointNoiseMm = 0.02;
        cases.push_back({"heavy-tailed noise", o});
    }
    {
        BasicSimulationOptions o = Noisy(7);
        o.planeOffsetMm = 0.05;
        o.endPoints = false;
        cases.push_back({"plane offsets, no end points", o});
    }
    {
        BasicSimulationOptions o = Noisy(8);
        o.currentMatrix = CurrentMatrixChoice::Truth;
        // The last value is currentMatrixNumber, which picks the name of the current-matrix file
        // and is passed to the call. Cases that leave it out use 1.
        cases.push_back({"current matrix is the truth", o, 3});
    }
    {
        BasicSimulationOptions o = Noisy(9);
        o.currentMatrix = CurrentMatrixChoice::Other;
        // In a row-major 4 by 4 matrix, elements 3 and 11 end the first and third rows, which hold
        // the x and z translation.
        o.otherMatrix[3] = 0.4;
        o.otherMatrix[11] = -0.3;
        cases.push_back({"current matrix off the truth", o, 2});
    }
    {
        BasicSimulationOptions o = Noisy(10);
        // Both noise settings are a hundred times those of Noisy: 0.5 against 0.005 mm, and 0.01
        // against 0.0001.
        o.pointNoiseMm = 0.5;
        o.directionNoise = 0.01;
        cases.push_back({"noise beyond the limits", o});
    }
    {
        BasicSimulationOptions o = Noisy(11);
        o.azimuthShare = 0.02;
        o.planeCount = 4;
        cases.push_back({"nearly parallel planes", o});
    }
    {
        BasicSimulationOptions o = Noisy(12);
        // Four samples on two planes instead of 300, to reach the path for input that is too
        // small.
        o.sampleCount = 4;
        o.planeCount = 2;
        cases.push_back({"too few samples", o});
    }
    return cases;
}

std::vector<MultiFileCase> MultiFileCases() {
    std::vector<MultiFileCase> cases;
    // Every file count with clean and noisy data over several seeds.
    for (int files = 1; files <= 3; ++files) {
        const std::string n = std::to_string(files) + (files == 1 ? " file" : " files");
        // The seed bases lie ten apart so that the groups do not share seeds: two files give 22,
        // 32, 42 and 52.
        cases.push_back({"clean, " + n, MultiFile(20 + files, files)});
        cases.push_back({"noisy, " + n, NoisyMultiFile(30 + files, files)});
        cases.push_back({"noisy, " + n + ", another seed", NoisyMultiFile(40 + files, files)});
        {
            MultiFileScenario s = NoisyMultiFile(50 + files, files);
            s.outlierFraction = 0.03;
            cases.push_back({"outliers, " + n, s});
        }
    }
    {
        MultiFileScenario s = NoisyMultiFile(61, 3);
        s.outlierFraction = 0.15;
        s.outlierOffsetMm = 25.0;
        cases.push_back({"many far outliers, 3 files", s});
    }
    {
        MultiFileScenario s = NoisyMultiFile(62, 3);
        s.scanNoiseTailDof = 3.0;
        s.scanNoiseMm = 0.03;
        cases.push_back({"heavy-tailed scan noise, 3 files", s});
    }
    {
        MultiFileScenario s = NoisyMultiFile(63, 2);
        s.fileOffsetMm = 0.2;
        cases.push_back({"file offsets, 2 files", s});
    }
    {
        MultiFileScenario s = NoisyMultiFile(64, 3);
        // Ten times the start error of the other cases, which begin 0.2 degrees and 0.5 mm off.
        s.startRotationErrorDegrees = 2.0;
        s.startTranslationErrorMm = 5.0;
        cases.push_back({"far start, 3 files", s});
    }
    {
        MultiFileScenario s = NoisyMultiFile(65, 3);
        s.tiltScale = 0.05;
        cases.push_back({"nearly parallel surfaces, 3 files", s});
    }
    // A tolerance buffer: spreads handed back, once within the tolerance and once beyond it.
    cases.push_back({"tolerance met, 3 files", NoisyMultiFile(66, 3), 0, 0.5});
    // The 0 keeps the count at all files. The tolerance of 0.001 mm is a tenth of the scan noise,
    // so the spread between files is meant to exceed it.
    cases.push_back({"tolerance missed, 2 files", NoisyMultiFile(67, 2), 0, 0.001});
    // The call is told of fewer files than were written.
    cases.push_back({"first 2 of 3 files", NoisyMultiFile(68, 3), 2});
    {
        MultiFileScenario s = NoisyMultiFile(69, 2);
        // Scan noise of 1.5 mm replaces 0.01 and plane noise of 0.5 mm replaces 0.005; the case
        // also passes a tolerance of 0.2 mm.
        s.scanNoiseMm = 1.5;
        s.planeNoiseMm = 0.5;
        cases.push_back({"noise beyond the limits, 2 files", s, 0, 0.2});
    }
    return cases;
}

}  // namespace gyracal::fidelity

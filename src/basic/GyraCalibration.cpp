/*
 * Sets up a basic calibration: constructing the object already loads its samples and the current
 * matrix and computes the first statistics. The public constructor packs its arguments into an
 * intake; the main one zeroes the state, takes over the output settings and limits, then hands
 * over to RunIntake. Samples live in parallel arrays of kMaxSamples slots, where one index means
 * one sample and sampleCount marks how many are filled. A second set of arrays keeps the samples
 * as loaded, so that later changes to the working arrays can be undone.
 */
#include "basic/GyraCalibration.h"

#include <algorithm>
#include <cstring>

#include "basic/plane_data_file.h"
#include "core/process_observer.h"
#include "platform/platform.h"

namespace {

constexpr const char* kDefaultInputFile = "GyraCalibrationInput.txt";

// Clears every slot, not just the filled ones, because CopyVectors later copies whole arrays
// whatever the sample count is.
void ClearVectors(JVector* vectors) {
    for (int i = 0; i < kMaxSamples; ++i) vectors[i].Assign(0.0, 0.0, 0.0);
}

void CopyVectors(const JVector* from, JVector* to) { std::copy(from, from + kMaxSamples, to); }

}  // namespace

void SetIdentityTransform(double* matrix) {
    // The indexes divisible by 5, namely 0, 5, 10 and 15, are the diagonal of a 4x4 matrix,
    // whether it is stored by rows or by columns.
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

namespace {

// Fields not named here keep the defaults of BasicIntake.
gyracal::BasicIntake LegacyIntake(int currentMatrixNumber, double smrRadius, double radiusScale, const char* inputPath) {
    gyracal::BasicIntake intake;
    intake.currentMatrixNumber = currentMatrixNumber;
    intake.smrRadius = smrRadius;
    intake.radiusScale = radiusScale;
    intake.inputPath = inputPath;
    return intake;
}

}  // namespace

std::string gyracal::BasicOutputs::InFolder(const std::string& name) const {
    return folder.empty() ? name : platform::JoinPath(folder, name);
}

GyraCalibration::GyraCalibration(int currentMatrixNumber, double smrRadius_, double radiusScale_,
                                 const char* inputPath_)
    : GyraCalibration(LegacyIntake(currentMatrixNumber, smrRadius_, radiusScale_, inputPath_),
                      gyracal::DefaultProcessObserver()) {}

GyraCalibration::GyraCalibration(const gyracal::BasicIntake& intake, gyracal::RunObserver& observer_)
    : sampleCount(0),
      validCount(0),
      rotationModel(nullptr),
      startDistanceRmsFinal(0.0),
      startDistanceRmsRotated(0.0),
      startDistanceRmsRaw(0.0),
      endDistanceRmsFinal(0.0),
      endDistanceRmsRotated(0.0),
      endDistanceRmsRaw(0.0),
      angleRmsRotated(0.0),
      angleRmsRaw(0.0),
      radiusScale(intake.radiusScale),
      smrRadius(intake.smrRadius),
      rotationAngle(0.0),
      bestAngle(0.0),
      searchAngle(0.0),
      bestAngleRms(0.0),
      searchAngleRms(0.0),
      hasEndPoints(false),
      startTicks(0),
      endTicks(0),
      rotationSuccess(false),
      translationSuccess(false),
      currentAngleRms(0.0),
      currentStartDistanceRms(0.0),
      currentEndDistanceRms(0.0),
      observer(&observer_),
      currentMatrixRead(false),
      validBeforeFilter(-1),
      validAfterFilter(-1),
      searchEvaluations(0),
      searchCost(0.0) {
    // Lists the working and the saved arrays together; a new sample array has to be added here as
    // well as to saveSamples and restoreSamples.
    for (JVector* array : {planeNormal, planePoint, lineDirection, startPoint, endPoint, savedPlaneNormal,
                           savedPlanePoint, savedLineDirection, savedStartPoint, savedEndPoint}) {
        ClearVectors(array);
    }
    rotationAxis.Assign(0.0, 0.0, 0.0);
    bestAxis.Assign(0.0, 0.0, 0.0);
    searchAxis.Assign(0.0, 0.0, 0.0);
    // Calls the observer, which is why `observer` is already bound in the initialiser list.
    resetState();
    outputs.folder = intake.outputFolder;
    outputs.writeFiles = intake.writeFiles;
    outputs.safely = intake.replaceSafely;
    limits = intake.limits;
    // Comes last, since the intake passes this object on to the plane-data dump and so needs the
    // output settings in place.
    RunIntake(intake);
}

void GyraCalibration::RunIntake(const gyracal::BasicIntake& intake) {
    // Borrowed from the intake for the length of this call and set back to null at its end, so the
    // object keeps no pointer into an intake that may be gone.
    inputReading = intake.inputReading.get();
    currentMatrixReading = intake.currentMatrixReading.get();
    const char* path = intake.inputPath;
    // Samples in memory take precedence over a file; a path given along with them is still
    // recorded below, but not read here.
    if (intake.samples != nullptr) {
        LoadSamples(*intake.samples, intake.samplesHaveEndPoints);
    } else {
        (void)ReadInputFile(path != nullptr ? path : kDefaultInputFile);
    }
    if (path != nullptr) {
        std::strncpy(inputPath, path, kInputPathCapacity - 1);
        // strncpy adds no terminator when the path fills the buffer, so it is set by hand. A
        // longer path is cut in `inputPath` and stays whole in `fullInputPath`.
        inputPath[kInputPathCapacity - 1] = '\0';
        fullInputPath = path;
    }
    // Saved right after loading, with directions and normals from memory already normalised, and
    // before the statistics are computed.
    saveSamples();
    validCount = sampleCount;
    (void)ComputeRawStatistics();
    // The first source present wins: a matrix in memory, then a named file, then the numbered
    // matrix. A matrix in memory counts as read without a check.
    if (intake.currentMatrix != nullptr) {
        std::copy(intake.currentMatrix->begin(), intake.currentMatrix->end(), currentTransform);
        currentMatrixRead = true;
    } else if (!intake.currentMatrixFile.empty()) {
        currentMatrixRead = ReadCurrentMatrixFile(intake.currentMatrixFile);
    } else {
        currentMatrixRead = ReadCurrentMatrix(intake.currentMatrixNumber);
    }
    (void)ComputeCurrentStatistics();
    inputReading = nullptr;
    currentMatrixReading = nullptr;
}

// In-memory samples take the path file samples take: normalised alike, then the plane-data dump.
void GyraCalibration::LoadSamples(const std::vector<gyracal::BasicSample>& samples, bool withEndPoints) {
    const auto vector = [](const std::array<double, 3>& v) { return JVector(v[0], v[1], v[2]); };
    for (const gyracal::BasicSample& sample : samples) {
        // Samples beyond kMaxSamples are left out, which keeps the index inside the fixed arrays.
        if (sampleCount >= kMaxSamples) break;
        const int i = sampleCount;
        startPoint[i] = vector(sample.start);
        lineDirection[i] = vector(sample.direction);
        lineDirection[i].Normalize();
        planePoint[i] = vector(sample.plane_point);
        planeNormal[i] = vector(sample.plane_normal);
        planeNormal[i].Normalize();
        // Without end points the slot keeps the zeros set by the constructor, and `hasEndPoints`
        // tells the two cases apart.
        if (withEndPoints) endPoint[i] = vector(sample.end);
        sampleValid[i] = true;
        ++sampleCount;
    }
    hasEndPoints = withEndPoints;
    // Runs after the loop and after `hasEndPoints` is set, because the writer receives the whole
    // object.
    gyracal::WriteRunPlaneData(*this);
}

// Resets counts, flags, matrices and statistics but not the sample vectors or their saved copies,
// which the constructor clears itself.
void GyraCalibration::resetState() {
    sampleCount = 0;
    validCount = 0;
    std::fill(sampleValid, sampleValid + kMaxSamples, false);
    SetIdentityTransform(resultTransform);
    SetIdentityTransform(identityTransform);
    SetIdentityTransform(zRotationTransform);
    SetIdentityTransform(currentTransform);
    rotationModel = nullptr;
    hasEndPoints = false;
    rotationSuccess = false;
    translationSuccess = false;
    startDistanceRmsFinal = 0.0;
    startDistanceRmsRotated = 0.0;
    startDistanceRmsRaw = 0.0;
    endDistanceRmsFinal = 0.0;
    endDistanceRmsRotated = 0.0;
    endDistanceRmsRaw = 0.0;
    angleRmsRotated = 0.0;
    angleRmsRaw = 0.0;
    std::memset(inputPath, 0, sizeof(inputPath));
    fullInputPath.clear();
    observer->SetStage(0);
}

void GyraCalibration::saveSamples() {
    CopyVectors(planeNormal, savedPlaneNormal);
    CopyVectors(planePoint, savedPlanePoint);
    CopyVectors(lineDirection, savedLineDirection);
    CopyVectors(startPoint, savedStartPoint);
    CopyVectors(endPoint, savedEndPoint);
}

// Brings back the vectors alone: `sampleValid`, `sampleCount` and `validCount` stay as they are,
// so a caller that wants all samples valid again must reset those too. Needs an earlier
// saveSamples, or it copies the constructor's zeros.
void GyraCalibration::restoreSamples() {
    CopyVectors(savedPlaneNormal, planeNormal);
    CopyVectors(savedPlanePoint, planePoint);
    CopyVectors(savedLineDirection, lineDirection);
    CopyVectors(savedStartPoint, startPoint);
    CopyVectors(savedEndPoint, endPoint);
}

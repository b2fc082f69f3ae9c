#include "basic/GyraCalibration.h"

#include <algorithm>
#include <cstring>

#include "core/run_status.h"

namespace {

constexpr const char* kDefaultInputFile = "GyraCalibrationInput.txt";

void ClearVectors(JVector* vectors) {
    for (int i = 0; i < kMaxSamples; ++i) vectors[i].Assign(0.0, 0.0, 0.0);
}

void CopyVectors(const JVector* from, JVector* to) { std::copy(from, from + kMaxSamples, to); }

}  // namespace

void SetIdentityTransform(double* matrix) {
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

GyraCalibration::GyraCalibration(int currentMatrixNumber, double smrRadius_, double radiusScale_,
                                 const char* inputPath_)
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
      radiusScale(radiusScale_),
      smrRadius(smrRadius_),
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
      currentEndDistanceRms(0.0) {
    for (JVector* array : {planeNormal, planePoint, lineDirection, startPoint, endPoint, savedPlaneNormal,
                           savedPlanePoint, savedLineDirection, savedStartPoint, savedEndPoint}) {
        ClearVectors(array);
    }
    rotationAxis.Assign(0.0, 0.0, 0.0);
    bestAxis.Assign(0.0, 0.0, 0.0);
    searchAxis.Assign(0.0, 0.0, 0.0);
    resetState();

    if (inputPath_ != nullptr) {
        (void)ReadInputFile(inputPath_);
        std::strncpy(inputPath, inputPath_, kInputPathCapacity - 1);
        inputPath[kInputPathCapacity - 1] = '\0';
    } else {
        (void)ReadInputFile(kDefaultInputFile);
    }
    saveSamples();
    validCount = sampleCount;
    (void)ComputeRawStatistics();
    (void)ReadCurrentMatrix(currentMatrixNumber);
    (void)ComputeCurrentStatistics();
}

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
    gyracal::SetBasicRunStage(0);
}

void GyraCalibration::saveSamples() {
    CopyVectors(planeNormal, savedPlaneNormal);
    CopyVectors(planePoint, savedPlanePoint);
    CopyVectors(lineDirection, savedLineDirection);
    CopyVectors(startPoint, savedStartPoint);
    CopyVectors(endPoint, savedEndPoint);
}

void GyraCalibration::restoreSamples() {
    CopyVectors(savedPlaneNormal, planeNormal);
    CopyVectors(savedPlanePoint, planePoint);
    CopyVectors(savedLineDirection, lineDirection);
    CopyVectors(savedStartPoint, startPoint);
    CopyVectors(savedEndPoint, endPoint);
}

#ifndef GYRACAL_MEASUREMENT_GYRACALIBRATION_H
#define GYRACAL_MEASUREMENT_GYRACALIBRATION_H

#include <cstdint>
#include <string>

#include "basic/basic_intake.h"
#include "core/run_observer.h"
#include "gyracal/GyraRotationInterface.h"
#include "gyracal/JVector.h"

// Capacity of every sample array of a basic calibration.
constexpr int kMaxSamples = 3000;
// Length of the stored input path, terminating zero included.
constexpr int kInputPathCapacity = 2048;

// The state of one basic calibration run: every sample, its valid flag, the samples as read, the
// matrices found along the way and the statistics the grading and the reports compare.
//
// Samples live in parallel fixed arrays indexed by sample number. Invariants: sampleCount <= 3000;
// entries at sampleCount and above are never used; validCount equals sampleCount right after
// construction and the number of set flags whenever a filter has recounted them. The working arrays
// (the first five) are moved in place by the estimation steps and brought back to the samples as
// read by restoreSamples(). All 4×4 matrices are 16 doubles, row-major, translation at 3, 7, 11.
//
// The object is about 900 kB: create it on the heap, once per run.
class GyraCalibration final {
public:
    // Performs the whole intake: reads the input file (null: "GyraCalibrationInput.txt"), writes
    // the plane-data file, keeps a copy of the samples, computes the raw statistics, reads the
    // current-matrix file and computes the statistics under it.
    // Its messages and status go to the process-wide run status and standard output, and its
    // files where the exported function puts them.
    GyraCalibration(int currentMatrixNumber, double smrRadius, double radiusScale, const char* inputPath);
    // The same intake, as `intake` describes it, telling `observer` (which must outlive the object).
    GyraCalibration(const gyracal::BasicIntake& intake, gyracal::RunObserver& observer);
    GyraCalibration(const GyraCalibration&) = delete;
    GyraCalibration& operator=(const GyraCalibration&) = delete;

    // Virtual operations, in slot order.
    virtual bool ReadInputFile(const char* path);
    virtual double NewtonStep(double angle);
    virtual double Objective(double angle);
    virtual double ObjectiveSlope(double angle);
    virtual double ObjectiveCurvature(double angle);

    void resetState();
    void saveSamples();
    void restoreSamples();

    // Reads "<currentMatrixNumber>-Trova.txt" (in the output folder, when there is one) into
    // currentTransform; false when it cannot be opened.
    bool ReadCurrentMatrix(int currentMatrixNumber);
    // The same from a file of any name.
    bool ReadCurrentMatrixFile(const std::string& path);

    // Sum over samples 1..sampleCount-1 with the valid flag of (normal · direction)².
    double ComputeAngleSum();
    bool ComputeRawStatistics();
    bool ComputeCurrentStatistics();

    JVector planeNormal[kMaxSamples];
    JVector planePoint[kMaxSamples];
    JVector lineDirection[kMaxSamples];
    JVector startPoint[kMaxSamples];
    JVector endPoint[kMaxSamples];
    bool sampleValid[kMaxSamples];
    int sampleCount;
    int validCount;
    GyraRotationInterface* rotationModel;
    double resultTransform[16];
    double startDistanceRmsFinal;
    double startDistanceRmsRotated;
    double startDistanceRmsRaw;
    double endDistanceRmsFinal;
    double endDistanceRmsRotated;
    double endDistanceRmsRaw;
    double angleRmsRotated;
    double angleRmsRaw;
    double radiusScale;
    double smrRadius;
    JVector rotationAxis;
    double rotationAngle;
    double identityTransform[16];
    double zRotationTransform[16];
    JVector bestAxis;
    JVector searchAxis;
    double bestAngle;
    double searchAngle;
    double bestAngleRms;
    double searchAngleRms;
    bool hasEndPoints;
    char inputPath[kInputPathCapacity];
    std::uint32_t startTicks;
    std::uint32_t endTicks;
    bool rotationSuccess;
    bool translationSuccess;
    JVector savedPlaneNormal[kMaxSamples];
    JVector savedPlanePoint[kMaxSamples];
    JVector savedLineDirection[kMaxSamples];
    JVector savedStartPoint[kMaxSamples];
    JVector savedEndPoint[kMaxSamples];
    double currentTransform[16];
    double currentAngleRms;
    double currentStartDistanceRms;
    double currentEndDistanceRms;

    // Where the run reports its messages and status; never null.
    gyracal::RunObserver* observer;
    // Where its files go, which it writes and which it wrote.
    gyracal::BasicOutputs outputs;
    // The input path in full. inputPath keeps its first 2047 characters, as the reports show it;
    // the report folder is taken from this one, so that a longer path never sends the report
    // into a folder the caller did not name.
    std::string fullInputPath;
    // Whether the current matrix was read (false: the identity stands in for it).
    bool currentMatrixRead;
    // Valid samples before and after the distance filter; −1 until it ran.
    int validBeforeFilter;
    int validAfterFilter;
    // Evaluations the Z-rotation search made, and its cost where it stopped.
    int searchEvaluations;
    double searchCost;
    // The distance filter's band around smrRadius · radiusScale, as it was applied (0 until it ran).
    double filterStartHalfWidth = 0.0;
    double filterEndHalfWidth = 0.0;
    // What the grading holds the statistics against.
    gyracal::BasicLimits limits;
    // During the intake only: where the readings of the input and current-matrix files report what
    // they came upon; null: not wanted.
    gyracal::MeasurementFile* inputReading = nullptr;
    gyracal::MatrixFile* currentMatrixReading = nullptr;

private:
    void RunIntake(const gyracal::BasicIntake& intake);
    void LoadSamples(const std::vector<gyracal::BasicSample>& samples, bool withEndPoints);
};

// Writes the 16 doubles of the 4×4 identity.
void SetIdentityTransform(double* matrix);

#endif

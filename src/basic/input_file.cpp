// The measurement input file, the current-matrix file and the plane-data dump written right after
// reading.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <string>
#include <vector>

#include "gyracal/JVector.h"
#include "gyracal/gyracal.h"
#include "basic/GyraCalibration.h"
#include "basic/matrix_file_reader.h"
#include "basic/measurement_file_reader.h"
#include "basic/plane_data_file.h"
#include "core/file_writer.h"
#include "platform/platform.h"

namespace {

// ReadMeasurementFile stops at kBasicMaxSamples and a run at kMaxSamples. If the two differed, the
// public reader would report another set of samples than the run takes.
static_assert(gyracal::kBasicMaxSamples == kMaxSamples, "the public reader holds what a run holds");

// ReadInputFile reports success from this many samples on (more than ten).
constexpr int kEnoughSamplesForSuccess = 11;

constexpr int kPlaneDataWidth = 15;
// In the default float format this counts significant digits, not decimals: 1234.56789012 is
// written as 1234.56789.
constexpr int kPlaneDataPrecision = 10;

// Process-wide, never reset: each run's dump gets a fresh name.
std::atomic<int> planeDataFileCounter{0};

}  // namespace

namespace gyracal {

std::string PlaneDataFileName(int number) { return "plane_data_" + std::to_string(number) + ".txt"; }

// Number 3 gives "3-Trova.txt"; the number comes first here, unlike in the plane-data name.
std::string CurrentMatrixFileName(int number) { return std::to_string(number) + "-Trova.txt"; }

// Looks at the counter without taking a number, so another thread's dump may use it before the
// caller does.
int NextPlaneDataFileNumber() { return planeDataFileCounter.load(std::memory_order_relaxed); }

// Writes to the working directory, since the folder is empty, and drops the number that was taken.
bool WritePlaneData(int count, const JVector* points, const JVector* normals) {
    return WritePlaneDataFile(std::string(), false, count, points, normals, nullptr);
}

bool WritePlaneDataFile(const std::string& folder, bool safely, int count, const JVector* points,
                        const JVector* normals, int* numberTaken) {
    // The number is taken before the file is opened, so a failed open still uses it up. Relaxed
    // order is enough: concurrent callers need distinct numbers, and no other data is published
    // through the counter.
    const int number = planeDataFileCounter.fetch_add(1, std::memory_order_relaxed);
    if (numberTaken != nullptr) *numberTaken = number;
    const std::string name = PlaneDataFileName(number);
    FileWriter file(folder.empty() ? name : platform::JoinPath(folder, name), safely);
    if (!file.is_open()) return false;
    std::ofstream& out = file.stream();
    // Keeps the decimal point and leaves out digit grouping whatever the global locale is.
    out.imbue(std::locale::classic());
    out << std::setprecision(kPlaneDataPrecision);
    for (int i = 0; i < count; ++i) {
        // The width applies to a single output and then falls back to zero, so it is set again
        // before each of the six numbers.
        out << std::setw(kPlaneDataWidth) << points[i].x << std::setw(kPlaneDataWidth) << points[i].y
            << std::setw(kPlaneDataWidth) << points[i].z << std::setw(kPlaneDataWidth) << normals[i].x
            << std::setw(kPlaneDataWidth) << normals[i].y << std::setw(kPlaneDataWidth) << normals[i].z
            << std::endl;
    }
    return file.Commit();
}

void WriteRunPlaneData(GyraCalibration& calibration) {
    BasicOutputs& outputs = calibration.outputs;
    // Leaving here takes no number, so runs that do not want the dump leave no gap in the
    // numbering.
    if (!outputs.Wants(kPlaneDataFile)) return;
    int number = -1;
    const bool complete = WritePlaneDataFile(outputs.folder, outputs.safely, calibration.sampleCount,
                                             calibration.planePoint, calibration.planeNormal, &number);
    outputs.planeDataNumber = number;
    // Recorded after a failure as well, with complete telling the two cases apart.
    outputs.Record(kPlaneDataFile, outputs.InFolder(PlaneDataFileName(number)), complete);
}

}  // namespace gyracal

// Appends to the samples already held, so several files can be read in turn. With 40 samples
// present and 12 completed by the file, slots 0 to 11 go to indices 40 to 51 and sampleCount
// becomes 52.
bool GyraCalibration::ReadInputFile(const char* path) {
    // A device or a pipe could be read without end or block forever: read as a missing file.
    std::ifstream in;
    if (!gyracal::platform::IsEndlessSource(path)) in.open(path);
    if (inputReading != nullptr) {
        inputReading->path = path;
        inputReading->readable = static_cast<bool>(in);
    }
    if (in) {
        in.imbue(std::locale::classic());
        // The capacity is the room left in the sample arrays. The reader starts no slot once that
        // many samples are complete, so even an unfinished last slot has an index within the
        // arrays.
        const gyracal::MeasurementRecords records =
            gyracal::ReadMeasurementRecords(*in.rdbuf(), kMaxSamples - sampleCount, inputReading);
        // Each slot goes where the reader would have written it in place: the completed samples
        // from sampleCount on, then the one being filled, with only the fields its records wrote.
        for (std::size_t k = 0; k < records.slots.size(); ++k) {
            const gyracal::MeasurementSlot& slot = records.slots[k];
            const int i = sampleCount + static_cast<int>(k);
            if (slot.lineWritten) {
                startPoint[i] = slot.start;
                lineDirection[i] = slot.direction;
            }
            if (slot.endWritten) endPoint[i] = slot.end;
            if (slot.planeWritten) {
                planePoint[i] = slot.planePoint;
                planeNormal[i] = slot.planeNormal;
            }
        }
        // An unfinished slot is copied above but not marked valid or counted here.
        for (int k = 0; k < records.completed; ++k) sampleValid[sampleCount + k] = true;
        sampleCount += records.completed;
        // Set and not cleared, so an end point from an earlier file still counts.
        if (records.endPointRead) hasEndPoints = true;
        in.close();
    }
    // Comes after sampleCount is updated, because the dump takes its row count from there; it also
    // runs when the file gave nothing.
    gyracal::WriteRunPlaneData(*this);
    // Judges the total held, including samples from earlier reads.
    return sampleCount >= kEnoughSamplesForSuccess;
}

bool GyraCalibration::ReadCurrentMatrix(int currentMatrixNumber) {
    return ReadCurrentMatrixFile(outputs.InFolder(gyracal::CurrentMatrixFileName(currentMatrixNumber)));
}

// True means that the file could be opened, not that sixteen numbers were found. On false the
// current matrix is unchanged.
bool GyraCalibration::ReadCurrentMatrixFile(const std::string& name) {
    std::FILE* file = gyracal::platform::IsEndlessSource(name) ? nullptr : std::fopen(name.c_str(), "r");
    if (file == nullptr) {
        observer->SetResult(TROVA_CALIB_NO_DATA);
        return false;
    }
    // The elements after the last number that converts keep the identity.
    double values[gyracal::kMatrixFileNumbers];
    std::vector<long> starts;
    // The start offsets are collected just when a description is wanted; the numbers converted are
    // the same either way.
    const int count = gyracal::ReadMatrixNumbers(file, gyracal::MatrixPrecision::Single, values,
                                                 currentMatrixReading != nullptr ? &starts : nullptr);
    std::copy(values, values + count, currentTransform);
    // Must be asked before the file is closed; without a description the value is not used.
    const long end = currentMatrixReading != nullptr ? std::ftell(file) : 0L;
    std::fclose(file);
    if (currentMatrixReading != nullptr)
        gyracal::DescribeMatrixNumbers(name, values, count, starts, end, currentMatrixReading);
    return true;
}

// The measurement input file, the current-matrix file and the plane-data dump written right after
// reading.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <string>

#include "gyracal/JVector.h"
#include "gyracal/gyracal.h"
#include "basic/GyraCalibration.h"
#include "basic/plane_data_file.h"
#include "core/file_writer.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLinesKeyword = "Lines";
constexpr const char* kEndPointKeyword = "Endpt";
constexpr const char* kPlaneKeyword = "Plane";

// A token is read into a buffer of this size; anything longer is no keyword and ends the reading.
constexpr int kTokenBufferSize = 100;

// ReadInputFile reports success from this many samples on (more than ten).
constexpr int kEnoughSamplesForSuccess = 11;

constexpr int kMatrixElements = 16;

constexpr int kPlaneDataWidth = 15;
constexpr int kPlaneDataPrecision = 10;

// Process-wide, never reset: each run's dump gets a fresh name.
std::atomic<int> planeDataFileCounter{0};

// Reads the integer label (ignored) and `count` numbers of one record. A field that does not parse
// fails the whole record: it then completes no sample.
bool ReadRecordFields(std::istream& in, double* values, int count) {
    int label = 0;
    in >> label;
    for (int k = 0; k < count; ++k) in >> values[k];
    return static_cast<bool>(in);
}

JVector Normalised(double x, double y, double z) {
    JVector v(x, y, z);
    v.Normalize();
    return v;
}

}  // namespace

namespace gyracal {

std::string PlaneDataFileName(int number) { return "plane_data_" + std::to_string(number) + ".txt"; }

std::string CurrentMatrixFileName(int number) { return std::to_string(number) + "-Trova.txt"; }

int NextPlaneDataFileNumber() { return planeDataFileCounter.load(std::memory_order_relaxed); }

bool WritePlaneData(int count, const JVector* points, const JVector* normals) {
    return WritePlaneDataFile(std::string(), false, count, points, normals, nullptr);
}

bool WritePlaneDataFile(const std::string& folder, bool safely, int count, const JVector* points,
                        const JVector* normals, int* numberTaken) {
    const int number = planeDataFileCounter.fetch_add(1, std::memory_order_relaxed);
    if (numberTaken != nullptr) *numberTaken = number;
    const std::string name = PlaneDataFileName(number);
    FileWriter file(folder.empty() ? name : platform::JoinPath(folder, name), safely);
    if (!file.is_open()) return false;
    std::ofstream& out = file.stream();
    out.imbue(std::locale::classic());
    out << std::setprecision(kPlaneDataPrecision);
    for (int i = 0; i < count; ++i) {
        out << std::setw(kPlaneDataWidth) << points[i].x << std::setw(kPlaneDataWidth) << points[i].y
            << std::setw(kPlaneDataWidth) << points[i].z << std::setw(kPlaneDataWidth) << normals[i].x
            << std::setw(kPlaneDataWidth) << normals[i].y << std::setw(kPlaneDataWidth) << normals[i].z
            << std::endl;
    }
    return file.Commit();
}

void WriteRunPlaneData(GyraCalibration& calibration) {
    BasicOutputs& outputs = calibration.outputs;
    if (!outputs.Wants(kPlaneDataFile)) return;
    int number = -1;
    const bool complete = WritePlaneDataFile(outputs.folder, outputs.safely, calibration.sampleCount,
                                             calibration.planePoint, calibration.planeNormal, &number);
    outputs.planeDataNumber = number;
    outputs.Record(kPlaneDataFile, outputs.InFolder(PlaneDataFileName(number)), complete);
}

}  // namespace gyracal

bool GyraCalibration::ReadInputFile(const char* path) {
    std::ifstream in(path);
    if (in) {
        in.imbue(std::locale::classic());
        bool lineSeen = false;
        bool planeSeen = false;
        char token[kTokenBufferSize];
        while (sampleCount < kMaxSamples) {
            token[0] = '\0';
            in >> std::setw(kTokenBufferSize) >> token;
            if (!in) break;
            double v[6];
            if (std::strcmp(token, kLinesKeyword) == 0) {
                if (!ReadRecordFields(in, v, 6)) break;
                startPoint[sampleCount].Assign(v[0], v[1], v[2]);
                lineDirection[sampleCount] = Normalised(v[3], v[4], v[5]);
                lineSeen = true;
                planeSeen = false;
                // A line alone completes nothing.
                continue;
            }
            if (std::strcmp(token, kPlaneKeyword) == 0) {
                if (!ReadRecordFields(in, v, 6)) break;
                planePoint[sampleCount].Assign(v[0], v[1], v[2]);
                planeNormal[sampleCount] = Normalised(v[3], v[4], v[5]);
                planeSeen = true;
            } else if (std::strcmp(token, kEndPointKeyword) == 0) {
                if (!ReadRecordFields(in, v, 3)) break;
                endPoint[sampleCount].Assign(v[0], v[1], v[2]);
                hasEndPoints = true;
            } else {
                break;
            }
            // Only a new line clears planeSeen, so a plane or end point after a completed sample
            // completes another one whose line fields are still zero.
            if (lineSeen && planeSeen) {
                sampleValid[sampleCount] = true;
                ++sampleCount;
            }
        }
        in.close();
    }
    gyracal::WriteRunPlaneData(*this);
    return sampleCount >= kEnoughSamplesForSuccess;
}

bool GyraCalibration::ReadCurrentMatrix(int currentMatrixNumber) {
    return ReadCurrentMatrixFile(outputs.InFolder(gyracal::CurrentMatrixFileName(currentMatrixNumber)));
}

bool GyraCalibration::ReadCurrentMatrixFile(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (file == nullptr) {
        observer->SetResult(TROVA_CALIB_NO_DATA);
        return false;
    }
    // Single precision on purpose: the stored matrix carries float values, as the host wrote them.
    // Once one number fails to parse, the rest would fail at the same place: they keep the identity.
    for (int k = 0; k < kMatrixElements; ++k) {
        float value = 0.0f;
        if (std::fscanf(file, "%f ", &value) != 1) break;
        currentTransform[k] = static_cast<double>(value);
    }
    std::fclose(file);
    return true;
}

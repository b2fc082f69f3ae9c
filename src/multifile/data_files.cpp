#include "multifile/data_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <locale>
#include <system_error>

#include "multifile/outlier_rejection.h"
#include "multifile/residual_model.h"
#include "multifile/multifile_constants.h"
#include "multifile/plane_fit.h"

namespace gyracal {

namespace {

bool ReadOneRecord(std::FILE* file, ScanRecord& record) {
    return std::fread(&record, kScanRecordBytes, 1, file) == 1;
}

// Complete records of a regular file, or nothing when its size cannot be known.
bool RecordsBySize(const std::string& path, std::uintmax_t& records) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return false;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) return false;
    records = bytes / kScanRecordBytes;
    return true;
}

}  // namespace

std::string FileNameField(const char (&field)[2048]) {
    static_assert(sizeof(field) == kFileNameCapacity, "file name fields are 2048 bytes");
    const void* end = std::memchr(field, '\0', kFileNameCapacity);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field)
                                   : kFileNameCapacity;
    return std::string(field, length);
}

void AppendGridRecord(FileRecords& file, const ScanRecord& record) {
    GridRecord grid{};
    std::copy(record.rotation, record.rotation + 9, grid.rotation);
    std::copy(record.translation, record.translation + 3, grid.translation);
    grid.firstPoint = static_cast<std::uint32_t>(file.points.size());
    const std::uint32_t limit = std::min<std::uint32_t>(record.pointCount, kScanPointsPerRecord);
    for (std::uint32_t s = 0; s < limit; s += kSampleStep) {
        const ScanPoint& p = record.points[s];
        file.points.push_back({p.x, p.y, p.z});
    }
    grid.pointCount = static_cast<std::uint32_t>(file.points.size()) - grid.firstPoint;
    file.records.push_back(grid);
}

FileRecords ReadScanRecords(std::FILE* scanFile, const std::string& path) {
    FileRecords file;
    ScanRecord record;
    std::uintmax_t total = 0;
    if (RecordsBySize(path, total)) {
        // Seek over the records between two visited ones; the position after reading record i is
        // the start of record i + 1.
        constexpr long kGapBytes = static_cast<long>((kRecordStep - 1) * kScanRecordBytes);
        for (std::uintmax_t index = 0; index < total; index += kRecordStep) {
            if ((index > 0 && std::fseek(scanFile, kGapBytes, SEEK_CUR) != 0) || !ReadOneRecord(scanFile, record)) {
                total = index;
                break;
            }
            AppendGridRecord(file, record);
        }
        file.recordCount = static_cast<std::size_t>(total);
        return file;
    }
    std::size_t index = 0;
    while (ReadOneRecord(scanFile, record)) {
        if (index % kRecordStep == 0) AppendGridRecord(file, record);
        ++index;
    }
    file.recordCount = index;
    return file;
}

std::vector<Point4> ReadPlanePoints(std::istream& in) {
    in.imbue(std::locale::classic());
    std::vector<Point4> points;
    int unusedFirst = 0, unusedSecond = 0;
    in >> unusedFirst >> unusedSecond;
    while (!in.eof()) {
        double x = 0.0, y = 0.0, z = 0.0;
        if (!(in >> x >> y >> z)) break;
        points.push_back({x, y, z, 1.0});
        in >> std::ws;
    }
    return points;
}

bool ReadDataFiles(MultiFileCalibration& context, const std::string& folder, const data_file_description* files,
                   int count) {
    context.filePlanes.clear();
    context.fileRecords.clear();
    context.fileCount = 0;
    if (files == nullptr) count = 0;

    int read = 0;
    for (; read < count; ++read) {
        const std::string scanPath = folder + FileNameField(files[read].scanFileName);
        const std::string planePath = folder + FileNameField(files[read].planeFileName);
        std::FILE* scanFile = std::fopen(scanPath.c_str(), "rb");
        std::ifstream planeFile(planePath);
        if (scanFile == nullptr || !planeFile.is_open()) {
            if (scanFile != nullptr) std::fclose(scanFile);
            break;
        }

        FilePlane plane;
        plane.points = ReadPlanePoints(planeFile);
        const double unit[4] = {0.0, 0.0, 0.0, 1.0};
        std::copy(unit, unit + 4, plane.normal);
        std::copy(unit, unit + 4, plane.centroid);
        FitPlane(plane.points, plane.centroid, plane.normal);

        FileRecords records = ReadScanRecords(scanFile, scanPath);
        std::fclose(scanFile);
        context.filePlanes.push_back(std::move(plane));
        context.fileRecords.push_back(std::move(records));
    }
    context.fileCount = read;
    if (context.fileCount == 0) return false;

    context.sampleStep = kSampleStep;
    context.recordStep = kRecordStep;
    context.keptSamples.clear();
    SelectSamples(context);
    return true;
}

void SelectSamples(MultiFileCalibration& context) {
    std::vector<double> distanceResiduals;
    std::vector<double> angleResiduals;
    double distanceStd = 0.0;
    ComputeResiduals(context, context.parameters, false, distanceResiduals, angleResiduals, distanceStd);
    RejectOutliers(context.keptSamples, distanceResiduals, kOutlierFraction);
}

}  // namespace gyracal

#include "multifile/data_files.h"

#include "platform/platform.h"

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
#include "multifile/plane_file_reader.h"
#include "multifile/plane_fit.h"
#include "multifile/scan_file_reader.h"

namespace gyracal {

namespace {

// The bytes of one record read into `record`: kScanRecordBytes for a whole one, fewer at the end.
std::size_t ReadOneRecord(std::FILE* file, ScanRecord& record) {
    return std::fread(&record, 1, kScanRecordBytes, file);
}

// Complete records of a regular file and the bytes after them, or nothing when its size cannot be
// known.
bool RecordsBySize(const std::string& path, std::uintmax_t& records, std::uintmax_t& trailing) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return false;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) return false;
    records = bytes / kScanRecordBytes;
    trailing = bytes % kScanRecordBytes;
    return true;
}

// Opens a pair as the intake reads it: the scan file untranslated, the plane file as text.
bool OpenPair(const std::string& scanPath, const std::string& planePath, std::FILE*& scanFile,
              std::ifstream& planeFile) {
    // A device or a pipe could be read without end: it counts as a file that cannot be opened.
    scanFile = nullptr;
    if (platform::IsEndlessSource(scanPath) || platform::IsEndlessSource(planePath)) return false;
    scanFile = std::fopen(scanPath.c_str(), "rb");
    planeFile.open(planePath);
    if (scanFile != nullptr && planeFile.is_open()) return true;
    if (scanFile != nullptr) std::fclose(scanFile);
    scanFile = nullptr;
    return false;
}

// True when both files of a pair open for reading, as the intake opens them.
bool PairOpens(const std::string& scanPath, const std::string& planePath) {
    std::FILE* scanFile = nullptr;
    std::ifstream planeFile;
    if (!OpenPair(scanPath, planePath, scanFile, planeFile)) return false;
    std::fclose(scanFile);
    return true;
}

// The stop first, as a problem with its place, then the reader's findings.
std::vector<ReadFinding> PlaneFindings(PlaneFile& report) {
    std::vector<ReadFinding> findings;
    if (report.stopped_early)
        findings.push_back({true, report.stop_line, report.stop_column, report.stop_reason, "stop"});
    for (ReadFinding& finding : report.findings) findings.push_back(std::move(finding));
    return findings;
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
    std::uintmax_t trailing = 0;
    if (RecordsBySize(path, total, trailing)) {
        // Seek over the records between two visited ones; the position after reading record i is
        // the start of record i + 1.
        constexpr long kGapBytes = static_cast<long>((kRecordStep - 1) * kScanRecordBytes);
        for (std::uintmax_t index = 0; index < total; index += kRecordStep) {
            if ((index > 0 && std::fseek(scanFile, kGapBytes, SEEK_CUR) != 0) ||
                ReadOneRecord(scanFile, record) != kScanRecordBytes) {
                // The file changed under the reader: what is left of it is unknown.
                total = index;
                trailing = 0;
                break;
            }
            AppendGridRecord(file, record);
        }
        file.recordCount = static_cast<std::size_t>(total);
        file.trailingBytes = static_cast<std::size_t>(trailing);
        return file;
    }
    std::size_t index = 0;
    for (;;) {
        const std::size_t got = ReadOneRecord(scanFile, record);
        if (got != kScanRecordBytes) {
            file.trailingBytes = got;
            break;
        }
        if (index % kRecordStep == 0) AppendGridRecord(file, record);
        ++index;
    }
    file.recordCount = index;
    return file;
}

std::vector<Point4> ReadPlanePoints(std::istream& in, bool* stoppedEarly) {
    in.imbue(std::locale::classic());
    std::vector<Point4> points;
    bool early = false;
    int unusedFirst = 0, unusedSecond = 0;
    in >> unusedFirst >> unusedSecond;
    while (!in.eof()) {
        double x = 0.0, y = 0.0, z = 0.0;
        // One extraction at a time (a failed one stops the rest, as in a chain) to know how far a
        // failed triple got: nothing of it at the end of the text is the text's ordinary end.
        int extracted = 0;
        if (in >> x) {
            ++extracted;
            if (in >> y) {
                ++extracted;
                if (in >> z) ++extracted;
            }
        }
        if (extracted < 3) {
            early = extracted > 0 || !in.eof();
            break;
        }
        points.push_back({x, y, z, 1.0});
        in >> std::ws;
    }
    if (stoppedEarly != nullptr) *stoppedEarly = early;
    return points;
}

std::vector<FilePair> PairsToRead(const data_file_description* files, int count) {
    std::vector<FilePair> pairs;
    if (files == nullptr) return pairs;
    for (int i = 0; i < count; ++i) {
        pairs.push_back({FileNameField(files[i].scanFileName), FileNameField(files[i].planeFileName)});
        if (!PairOpens(pairs.back().scan, pairs.back().plane)) break;
    }
    return pairs;
}

namespace {

// Leaves out of a file's grid the records its run excludes; the rest keep their order.
void DropExcludedRecords(FileRecords& records, std::size_t file, const std::vector<gyracal::RecordExclusion>& excluded) {
    const auto isExcluded = [&](std::size_t gridIndex) {
        for (const gyracal::RecordExclusion& e : excluded)
            if (e.file == file && e.record == gridIndex * static_cast<std::size_t>(kRecordStep)) return true;
        return false;
    };
    std::vector<GridRecord> kept;
    std::vector<GridPoint> points;
    for (std::size_t k = 0; k < records.records.size(); ++k) {
        if (isExcluded(k)) continue;
        GridRecord record = records.records[k];
        const GridPoint* first = records.points.data() + record.firstPoint;
        record.firstPoint = static_cast<std::uint32_t>(points.size());
        points.insert(points.end(), first, first + record.pointCount);
        kept.push_back(record);
    }
    records.records = std::move(kept);
    records.points = std::move(points);
}

}  // namespace

bool ReadDataFiles(MultiFileCalibration& context, const std::string& folder, const std::vector<FilePair>& files,
                   const RunObserver& observer) {
    context.filePlanes.clear();
    context.fileRecords.clear();
    context.fileCount = 0;

    int read = 0;
    for (const FilePair& pair : files) {
        const std::string scanPath = folder + pair.scan;
        std::FILE* scanFile = nullptr;
        std::ifstream planeFile;
        if (!OpenPair(scanPath, folder + pair.plane, scanFile, planeFile)) break;

        // One reading of each file gives both what the run takes and what is wrong with it.
        FilePlane plane;
        PlaneFile planeReport;
        plane.points = ReadPlaneFilePoints(planeFile, &planeReport, &plane.stoppedEarly);
        plane.findings = PlaneFindings(planeReport);
        const double unit[4] = {0.0, 0.0, 0.0, 1.0};
        std::copy(unit, unit + 4, plane.normal);
        std::copy(unit, unit + 4, plane.centroid);
        FitPlane(plane.points, plane.centroid, plane.normal, observer);

        ScanFile scanReport;
        FileRecords records = ReadScanFileRecords(scanFile, scanPath, ScanFileOptions{false}, &scanReport);
        records.trailingBytes = static_cast<std::size_t>(scanReport.trailing_bytes);
        records.findings = std::move(scanReport.findings);
        std::fclose(scanFile);
        if (!context.excludedRecords.empty())
            DropExcludedRecords(records, static_cast<std::size_t>(read), context.excludedRecords);
        context.filePlanes.push_back(std::move(plane));
        context.fileRecords.push_back(std::move(records));
        ++read;
    }
    context.fileCount = read;
    if (context.fileCount == 0) return false;

    context.sampleStep = kSampleStep;
    context.recordStep = kRecordStep;
    context.keptSamples.clear();
    SelectSamples(context, observer);
    return true;
}

void SelectSamples(MultiFileCalibration& context, const RunObserver& observer) {
    std::vector<double> distanceResiduals;
    std::vector<double> angleResiduals;
    double distanceStd = 0.0;
    ComputeResiduals(context, context.parameters, false, distanceResiduals, angleResiduals, distanceStd, observer);
    RejectOutliers(context.keptSamples, distanceResiduals, kOutlierFraction, observer);
}

}  // namespace gyracal

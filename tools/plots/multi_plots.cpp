#include "plots/multi_plots.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "gyracal/readers.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "multi_plots.gp";
constexpr const char* kResidualData = "multi_residuals.dat";
constexpr const char* kSpreadData = "multi_spreads.dat";
constexpr const char* kResidualPicture = "multi_residuals.svg";
constexpr const char* kSpreadPicture = "multi_spreads.svg";

using Vec3 = std::array<double, 3>;

Vec3 Apply(const std::array<double, 16>& m, const Vec3& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// Records read per block while going through a scan file.
constexpr std::size_t kRecordsPerBlock = 64;

// A point of the sample grid with the pose of its record.
struct GridSample {
    std::array<double, 16> pose{};
    Vec3 point{};
};

// The points of the sample grid (every 15th record, every 25th point below its count): what the
// calibration visits.
std::vector<GridSample> GridSamples(const std::string& path) {
    std::vector<GridSample> samples;
    ScanFileRecords records(path, kGridRecordStep);
    ScanRecordBlock block;
    while (records.Next(kRecordsPerBlock, &block)) {
        for (std::size_t k = 0; k < block.size(); ++k) {
            GridSample sample;
            std::copy(block.poses.begin() + 16 * k, block.poses.begin() + 16 * (k + 1), sample.pose.begin());
            const std::uint32_t used = std::min<std::uint32_t>(block.point_counts[k], kScanRecordPoints);
            for (std::uint32_t p = 0; p < used; p += kGridSampleStep) {
                const float* xyz = &block.points[(static_cast<std::size_t>(kScanRecordPoints) * k + p) * 3];
                sample.point = {xyz[0], xyz[1], xyz[2]};
                samples.push_back(sample);
            }
        }
    }
    return samples;
}

// |n·(P·T·x − c) − 19.05|, the residual the calibration drives to zero.
double Residual(const GridSample& s, const Matrix4& transform, const PlaneFile& plane) {
    const Vec3 q = Apply(s.pose, Apply(transform, s.point));
    const double d = std::fabs(plane.normal[0] * (q[0] - plane.centroid[0]) +
                               plane.normal[1] * (q[1] - plane.centroid[1]) +
                               plane.normal[2] * (q[2] - plane.centroid[2]));
    return std::fabs(d - kSmrRadiusMm);
}

// One block per file (separated by two empty lines, gnuplot's "index"): sample number, residual
// under the starting matrix, residual under the refined matrix.
std::string ResidualData(const MultiRunOutcome& run) {
    std::string data = "# per file: sample residual_start_mm residual_refined_mm\n";
    long long number = 0;
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        const std::vector<GridSample> samples = GridSamples(run.files[f].files.scan);
        const PlaneFile plane = ReadPlaneFile(run.files[f].files.plane);
        data += fmt::format("# file {}\n", f + 1);
        for (const auto& sample : samples) {
            const double refined = run.refined ? Residual(sample, *run.refined, plane) : std::nan("");
            data += fmt::format("{} {:.10g} {}\n", number++, Residual(sample, run.start, plane),
                                std::isfinite(refined) ? fmt::format("{:.10g}", refined) : std::string("?"));
        }
        if (samples.empty()) data += "? ? ?\n";
        data += "\n\n";
    }
    return data;
}

std::string SpreadData(const MultiRunOutcome& run) {
    std::string data = "# file spread_mm name\n";
    for (std::size_t f = 0; f < run.files.size(); ++f)
        data += fmt::format("{} {} \"{}\"\n", f + 1,
                            run.files[f].spreadMm < 0.0 ? std::string("?") : fmt::format("{:.10g}", run.files[f].spreadMm),
                            fs::path(run.files[f].files.scan).filename().string());
    return data;
}

std::string Script(const MultiRunOutcome& run) {
    const std::size_t files = run.files.size();
    std::string s = "# Pictures of a multi-file calibration; re-run with: gnuplot multi_plots.gp\n";
    s += "set datafile missing '?'\n";
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\nfiles = {}\n", kResidualPicture, files);
    s += "set multiplot layout 2,1 title 'Distance residual |d - 19.05| per sample, by file'\n";
    s += "set grid\nset key outside right top\nset xlabel 'sample (files in order)'\nset ylabel 'residual (mm)'\n";
    s += "set title 'starting matrix'\n";
    s += fmt::format("plot for [i=0:files-1] '{}' index i using 1:2 with points pt 7 ps 0.3 title sprintf('file %d', "
                     "i+1)\n",
                     kResidualData);
    s += "set title 'refined matrix'\n";
    s += fmt::format("plot for [i=0:files-1] '{}' index i using 1:3 with points pt 7 ps 0.3 title sprintf('file %d', "
                     "i+1)\n",
                     kResidualData);
    s += "unset multiplot\n";
    s += "set terminal svg size 900,500 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kSpreadPicture);
    s += "set title 'Spread of each file under the starting matrix'\nset xlabel 'file'\nset ylabel 'spread (mm)'\n";
    s += "set style fill solid 0.6 border -1\nset boxwidth 0.6\nset yrange [0:*]\n";
    s += fmt::format("set xrange [0.5:{}.5]\nset xtics 1\n", files);
    s += fmt::format("plot '{}' using 1:2 with boxes lc rgb '#1f77b4' title 'spread'", kSpreadData);
    if (run.toleranceMm && std::isfinite(*run.toleranceMm))
        s += fmt::format(", \\\n     {:.10g} with lines lw 2 lc rgb '#d62728' title 'tolerance'", *run.toleranceMm);
    s += "\nunset output\n";
    return s;
}

}  // namespace

PlotFiles WriteMultiPlots(const MultiRunOutcome& run) {
    return DrawPlots(run.outputFolder,
                     {{kResidualData, ResidualData(run)}, {kSpreadData, SpreadData(run)}, {kScriptName, Script(run)}},
                     kScriptName, {kResidualPicture, kSpreadPicture});
}

}  // namespace gyracal::cli

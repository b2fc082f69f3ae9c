/*
 * Turns a JSON plan into a PlanRequest, or fills plan geometry from existing measurement, plane
 * and scan files. ReadPlanFile checks and parses the file, its job field picks ReadBasicPlan or
 * ReadMultiPlan, and both end with the noise and option readers they share. The field readers
 * report through a Fields value, which carries the place in the JSON and one shared error string,
 * and the first failure ends the read. An absent optional field leaves its target as it was, so
 * the defaults of the plan structs stand. ReadMultiGeometry works from recorded data instead,
 * reducing each pair of files to one PlannedFile.
 */
#include "presentation/plan_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "gyracal/readers.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace {

using nlohmann::json;

// A plan is a few kilobytes; listed poses make it at most a few megabytes.
constexpr std::uintmax_t kLargestPlanBytes = 64u << 20;
// ReadMultiGeometry moves the plane file's centroid back along the normal by this much to reach
// the surface itself.
constexpr double kReflectorRadiusMm = 19.05;

// Field readers: each names the field it could not take.
struct Fields {
    // Not owned: the string must outlive this object and every nested Fields that copies the
    // pointer.
    std::string* error;
    // Prefix put before the field name, with its own trailing dot: "planes[2]." and "normal" give
    // "planes[2].normal: is missing". It is empty at the top level.
    std::string where;

    // The result is false in every case, so a reader can write `return Fail(...)` and set the
    // message and the result together.
    bool Fail(const std::string& field, const std::string& what) const {
        *error = where + field + ": " + what;
        return false;
    }
    // The readers below accept an absent field, so a misspelt name would silently leave the
    // default in place. Checking the names first turns that into an error.
    bool Known(const json& object, const std::set<std::string>& names) const {
        if (!object.is_object()) return Fail("", "is not a JSON object");
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (names.count(it.key()) == 0) return Fail(it.key(), "is not a field of a plan here");
        }
        return true;
    }
    // True means "absent or valid", not "present". An absent field leaves *out alone; a field that
    // is present but null is refused.
    bool Number(const json& object, const char* name, double* out) const {
        const auto it = object.find(name);
        if (it == object.end()) return true;
        if (!it->is_number() || !std::isfinite(it->get<double>())) return Fail(name, "is not a finite number");
        *out = it->get<double>();
        return true;
    }
    bool Count(const json& object, const char* name, int* out) const {
        const auto it = object.find(name);
        if (it == object.end()) return true;
        // The upper bound also makes the cast to int below lossless. A value written as 5.0 is
        // stored as floating point and is refused, though it is whole.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 100000000)
            return Fail(name, "is not a whole number from 0 to 100000000");
        *out = static_cast<int>(it->get<long long>());
        return true;
    }
    bool Flag(const json& object, const char* name, bool* out) const {
        const auto it = object.find(name);
        if (it == object.end()) return true;
        if (!it->is_boolean()) return Fail(name, "is not true or false");
        *out = it->get<bool>();
        return true;
    }
    // The length must match exactly, as `out` has room for `count` values only. Values are stored
    // while they are checked, so a bad third entry leaves the first two already written.
    bool Numbers(const json& value, const std::string& name, std::size_t count, double* out) const {
        if (!value.is_array() || value.size() != count) return Fail(name, "is not a list of " + std::to_string(count) + " numbers");
        for (std::size_t i = 0; i < count; ++i) {
            if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) return Fail(name, "holds a value that is not a finite number");
            out[i] = value[i].get<double>();
        }
        return true;
    }
    bool Vector(const json& object, const char* name, Vector3* out, bool required = false) const {
        const auto it = object.find(name);
        if (it == object.end()) return required ? Fail(name, "is missing") : true;
        return Numbers(*it, name, 3, out->data());
    }
    // The 16 numbers are kept in the order listed, which is row by row: ReadMultiGeometry takes
    // element 4 * i + k as row i, column k, so the translation sits at 3, 7 and 11.
    bool Matrix(const json& value, const std::string& name, Matrix4* out) const { return Numbers(value, name, 16, out->data()); }
};

// Both jobs accept the same six noise fields, whether or not the job uses each of them. The &&
// chain stops at the first bad field, so the error names that one.
bool ReadNoise(const json& j, PlanNoise* noise, const Fields& f) {
    const auto it = j.find("noise");
    if (it == j.end()) return true;
    Fields in{f.error, f.where + "noise."};
    return in.Known(*it, {"point_mm", "direction", "plane_offset_mm", "plane_point_mm", "pose_mm", "pose_deg"}) &&
           in.Number(*it, "point_mm", &noise->point_mm) && in.Number(*it, "direction", &noise->direction) &&
           in.Number(*it, "plane_offset_mm", &noise->plane_offset_mm) &&
           in.Number(*it, "plane_point_mm", &noise->plane_point_mm) && in.Number(*it, "pose_mm", &noise->pose_mm) &&
           in.Number(*it, "pose_deg", &noise->pose_deg);
}

// The box and the candidate normals are each optional, but a box that is given needs both its
// centre and its half size.
bool ReadOptions(const json& j, PlanOptions* options, const Fields& f) {
    const auto volume = j.find("working_volume");
    if (volume != j.end()) {
        Fields in{f.error, "working_volume."};
        if (!in.Known(*volume, {"centre", "half_size"}) || !in.Vector(*volume, "centre", &options->volume.centre, true) ||
            !in.Vector(*volume, "half_size", &options->volume.half_size, true))
            return false;
        // A box with no extent along some axis is refused, even if the other two are positive.
        for (double h : options->volume.half_size) {
            if (!(h > 0.0)) return in.Fail("half_size", "must be positive");
        }
        // Set only after both vectors have passed, so the flag never announces a half-read box.
        options->has_volume = true;
    }
    const auto candidates = j.find("candidates");
    if (candidates != j.end()) {
        if (!candidates->is_array() || candidates->empty() || candidates->size() > 1000)
            return f.Fail("candidates", "is not a list of 1 to 1000 normals");
        for (std::size_t i = 0; i < candidates->size(); ++i) {
            Vector3 n{};
            if (!f.Numbers((*candidates)[i], "candidates[" + std::to_string(i) + "]", 3, n.data())) return false;
            // Only the direction matters for this test: (0, 0, 2) passes and is stored with its
            // length of 2, not scaled to 1. A zero vector has no direction to offer.
            if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.0)) return f.Fail("candidates[" + std::to_string(i) + "]", "is zero");
            options->candidate_normals.push_back(n);
        }
    }
    return true;
}

// Fills r->basic and r->options. Entries are appended as they are read, so after a failure the
// request can hold the planes that came before the bad one.
bool ReadBasicPlan(const json& j, PlanRequest* r, const Fields& f) {
    if (!f.Known(j, {"job", "planes", "end_points", "line_spread_mm", "line_length_mm", "translation_mm", "noise",
                     "working_volume", "candidates"}))
        return false;
    BasicPlan& plan = r->basic;
    // Without planes the file gives the noise and options for `--from INPUT`, which gives the geometry.
    const auto planes = j.find("planes");
    if (planes != j.end() && (!planes->is_array() || planes->empty() || planes->size() > 1000))
        return f.Fail("planes", "is not a list of 1 to 1000 planes");
    // The test against end() comes first in the condition because `planes` may not be dereferenced
    // when the field is absent; the loop then runs zero times.
    for (std::size_t i = 0; planes != j.end() && i < planes->size(); ++i) {
        Fields in{f.error, "planes[" + std::to_string(i) + "]."};
        PlannedPlane plane;
        const json& p = (*planes)[i];
        if (!in.Known(p, {"point", "normal", "samples"}) || !in.Vector(p, "point", &plane.point, true) ||
            !in.Vector(p, "normal", &plane.normal, true) || !in.Count(p, "samples", &plane.samples))
            return false;
        // Count accepts an absent field, so the compulsory sample count needs this check of its
        // own.
        if (p.find("samples") == p.end()) return in.Fail("samples", "is missing");
        plan.planes.push_back(plane);
    }
    if (!f.Flag(j, "end_points", &plan.end_points) || !f.Number(j, "line_spread_mm", &plan.line_spread_mm) ||
        !f.Vector(j, "translation_mm", &plan.translation_mm))
        return false;
    const auto lengths = j.find("line_length_mm");
    if (lengths != j.end()) {
        // Read into a local pair first, so a malformed list leaves both limits of the plan
        // unchanged. The first number is the minimum, the second the maximum.
        double range[2];
        if (!f.Numbers(*lengths, "line_length_mm", 2, range)) return false;
        plan.min_line_length_mm = range[0];
        plan.max_line_length_mm = range[1];
    }
    return ReadNoise(j, &plan.noise, f) && ReadOptions(j, &r->options, f);
}

// Unlike the planes of a basic plan, `files` is compulsory here. The other top-level fields may be
// left out and keep their defaults.
bool ReadMultiPlan(const json& j, PlanRequest* r, const Fields& f) {
    if (!f.Known(j, {"job", "files", "accessory", "pose_spread", "fan", "noise", "working_volume", "candidates"})) return false;
    MultiFilePlan& plan = r->multi;
    const auto files = j.find("files");
    if (files == j.end() || !files->is_array() || files->empty() || files->size() > 1000)
        return f.Fail("files", "is not a list of 1 to 1000 files");
    for (std::size_t i = 0; i < files->size(); ++i) {
        Fields in{f.error, "files[" + std::to_string(i) + "]."};
        PlannedFile file;
        const json& p = (*files)[i];
        // Only point and normal are required; the counts and the half width fall back to the
        // values PlannedFile starts with.
        if (!in.Known(p, {"point", "normal", "records", "points_per_record", "plane_points", "plane_half_width_mm", "poses"}) ||
            !in.Vector(p, "point", &file.point, true) || !in.Vector(p, "normal", &file.normal, true) ||
            !in.Count(p, "records", &file.records) || !in.Count(p, "points_per_record", &file.points_per_record) ||
            !in.Count(p, "plane_points", &file.plane_points) || !in.Number(p, "plane_half_width_mm", &file.plane_half_width_mm))
            return false;
        const auto poses = p.find("poses");
        if (poses != p.end()) {
            // An empty list is an error rather than another way to say "no poses": leaving the
            // field out says that. The number of poses has no limit of its own, only the size
            // limit on the whole file.
            if (!poses->is_array() || poses->empty()) return in.Fail("poses", "is not a list of 4x4 matrices (16 numbers each)");
            for (std::size_t k = 0; k < poses->size(); ++k) {
                Matrix4 m{};
                if (!in.Matrix((*poses)[k], "poses[" + std::to_string(k) + "]", &m)) return false;
                file.poses.push_back(m);
            }
        }
        plan.files.push_back(file);
    }
    const auto accessory = j.find("accessory");
    if (accessory != j.end()) {
        if (!f.Matrix(*accessory, "accessory", &plan.accessory)) return false;
        // Lets the caller tell a matrix named in the plan from the default one, which
        // plan.accessory alone could not show.
        r->hasAccessory = true;
    }
    const auto spread = j.find("pose_spread");
    if (spread != j.end()) {
        Fields in{f.error, "pose_spread."};
        if (!in.Known(*spread, {"stand_off_mm", "lateral_half_width_mm", "max_view_tilt_deg"}) ||
            !in.Number(*spread, "lateral_half_width_mm", &plan.spread.lateral_half_width_mm) ||
            !in.Number(*spread, "max_view_tilt_deg", &plan.spread.max_view_tilt_deg))
            return false;
        const auto standOff = spread->find("stand_off_mm");
        // A [minimum, maximum] pair, unlike the two plain numbers above, and again read whole
        // before either limit is changed.
        if (standOff != spread->end()) {
            double range[2];
            if (!in.Numbers(*standOff, "stand_off_mm", 2, range)) return false;
            plan.spread.stand_off_min_mm = range[0];
            plan.spread.stand_off_max_mm = range[1];
        }
    }
    const auto fan = j.find("fan");
    if (fan != j.end()) {
        Fields in{f.error, "fan."};
        if (!in.Known(*fan, {"half_angle_deg", "depth_half_angle_deg"}) || !in.Number(*fan, "half_angle_deg", &plan.fan.half_angle_deg) ||
            !in.Number(*fan, "depth_half_angle_deg", &plan.fan.depth_half_angle_deg))
            return false;
    }
    return ReadNoise(j, &plan.noise, f) && ReadOptions(j, &r->options, f);
}

}  // namespace

// Cheap checks come first: readability, then size, then the parse, so an oversized file is refused
// before it is loaded into memory. After a false return the request may be partly filled and is
// not to be used.
bool ReadPlanFile(const std::string& path, PlanRequest* request, std::string* error) {
    const std::string reason = UnreadableReason(path);
    if (!reason.empty()) {
        *error = path + ": " + reason;
        return false;
    }
    // With an error_code, file_size reports failure through `code` instead of throwing. `code` is
    // tested first because the returned size means nothing after a failure.
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code || size > kLargestPlanBytes) {
        *error = path + ": " + (code ? code.message() : std::string("larger than any plan (64 MB)"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The final `false` turns parse exceptions off; invalid text then yields a discarded value,
    // which the next test catches.
    const json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        *error = path + ": not a JSON object";
        return false;
    }
    request->job = j.value("job", std::string());
    request->source = path;
    // Collected apart from *error so that the path can be put in front once, at the end:
    // "plan.json: files[0].point: is missing".
    std::string fieldError;
    const Fields fields{&fieldError, ""};
    bool ok = false;
    if (request->job == "basic") {
        ok = ReadBasicPlan(j, request, fields);
    } else if (request->job == "multi") {
        ok = ReadMultiPlan(j, request, fields);
    } else {
        fieldError = "job: must be \"basic\" or \"multi\"";
    }
    if (!ok) *error = path + ": " + fieldError;
    return ok;
}

// The two outputs are written only on success, so a failed read leaves the caller's values alone.
bool ReadBasicGeometry(const std::string& path, std::vector<BasicSample>* samples, bool* endPoints, std::string* error) {
    const MeasurementFile file = ReadMeasurementFile(path);
    if (!file.readable) {
        *error = path + ": " + file.error;
        return false;
    }
    *samples = file.samples;
    *endPoints = file.has_end_points;
    return true;
}

// Appends one PlannedFile per pair, in the order of `pairs`, without clearing plan->files. A bad
// pair stops the read with the earlier pairs already appended and the accessory not yet set.
bool ReadMultiGeometry(const std::vector<FilePair>& pairs, const Matrix4& accessory, MultiFilePlan* plan,
                       std::string* error) {
    for (const FilePair& pair : pairs) {
        const PlaneFile planeFile = ReadPlaneFile(pair.plane);
        if (!planeFile.readable || !planeFile.spans_plane) {
            *error = pair.plane + ": " + (planeFile.readable ? "its points span no plane" : planeFile.error);
            return false;
        }
        ScanFileRecords records(pair.scan, kGridRecordStep);
        if (!records.ok()) {
            *error = pair.scan + ": " + records.error();
            return false;
        }
        PlannedFile file;
        ScanRecordBlock block;
        // Both sums run across all blocks of one scan file and are divided later by the number of
        // poses kept.
        double pointSum = 0.0;
        Vector3 originSum{};
        while (records.Next(256, &block)) {
            for (std::size_t r = 0; r < block.size(); ++r) {
                Matrix4 pose{};
                // Poses lie end to end, 16 values each, so record 2 starts at index 32.
                for (int k = 0; k < 16; ++k) pose[static_cast<std::size_t>(k)] = block.poses[16 * r + static_cast<std::size_t>(k)];
                bool finite = true;
                for (double v : pose) finite = finite && std::isfinite(v);
                // A single NaN or infinity would spoil originSum for the whole file. A skipped
                // record adds to neither the sums nor file.poses, so the means stay consistent.
                if (!finite) continue;
                file.poses.push_back(pose);
                pointSum += std::min<std::uint32_t>(block.point_counts[r], kScanRecordPoints);
                // The accessory's origin: P·X applied to 0.
                for (int i = 0; i < 3; ++i) {
                    // Starts from the pose's translation and adds its rotation times the
                    // accessory's offset. With an unrotated pose at (100, 0, 0) and an offset of
                    // (0, 0, 50), the sum grows by (100, 0, 50).
                    double v = pose[static_cast<std::size_t>(4 * i + 3)];
                    for (int k = 0; k < 3; ++k) v += pose[static_cast<std::size_t>(4 * i + k)] * accessory[static_cast<std::size_t>(4 * k + 3)];
                    originSum[static_cast<std::size_t>(i)] += v;
                }
            }
        }
        // Also guards the divisions by `count` below.
        if (file.poses.empty()) {
            *error = pair.scan + ": no record with a finite pose on the sample grid";
            return false;
        }
        const double count = static_cast<double>(file.poses.size());
        // Scales the kept poses back up by the grid step, so the figure approximates records in
        // the file rather than samples on the grid.
        file.records = static_cast<int>(file.poses.size()) * kGridRecordStep;
        // The rounded mean, at least 1: records with 3 and 4 points average 3.5 and give 4.
        file.points_per_record = std::max(1, static_cast<int>(std::lround(pointSum / count)));
        file.plane_points = static_cast<int>(planeFile.points.size());
        // The normal towards the accessory; the surface one reflector radius behind the reflector centres.
        Vector3 n = planeFile.normal;
        // Signed distance of the mean accessory origin from the plane. With normal (0, 0, 1),
        // centroid at z = 0 and mean origin at z = -500 it is -500, so the normal flips to (0, 0,
        // -1).
        double side = 0.0;
        for (int i = 0; i < 3; ++i) side += n[static_cast<std::size_t>(i)] * (originSum[static_cast<std::size_t>(i)] / count - planeFile.centroid[static_cast<std::size_t>(i)]);
        if (side < 0.0) {
            for (double& x : n) x = -x;
        }
        file.normal = n;
        // Must follow the flip, since the shift goes against the final normal: in the example
        // above the surface point lands at z = +19.05, on the far side from the accessory.
        for (int i = 0; i < 3; ++i)
            file.point[static_cast<std::size_t>(i)] = planeFile.centroid[static_cast<std::size_t>(i)] - kReflectorRadiusMm * n[static_cast<std::size_t>(i)];
        // Points uniform over ± h spread with h² = 3 × their mean square in-plane distance.
        double square = 0.0;
        // In-plane distance squared is the full distance squared minus the part along the normal,
        // which relies on n having unit length.
        for (const auto& p : planeFile.points) {
            double d2 = 0.0, along = 0.0;
            for (int i = 0; i < 3; ++i) {
                const double d = p[static_cast<std::size_t>(i)] - planeFile.centroid[static_cast<std::size_t>(i)];
                d2 += d * d;
                along += d * n[static_cast<std::size_t>(i)];
            }
            square += d2 - along * along;
        }
        // A uniform spread over ± h gives h² / 3 in each of two directions, so the mean square is
        // 2h² / 3 and h is the root of 1.5 times it: a mean of 6666.7 mm² gives 100 mm. The floor
        // of 1 mm keeps tightly bunched points from giving a width near zero.
        file.plane_half_width_mm = std::max(1.0, std::sqrt(1.5 * square / static_cast<double>(planeFile.points.size())));
        plan->files.push_back(file);
    }
    plan->accessory = accessory;
    return true;
}

}  // namespace gyracal::cli

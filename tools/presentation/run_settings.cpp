/*
 * Takes the --radius, --limit and --exclude values of a run, applies them, and words what they
 * changed for the summary and the JSON result. The limits are table-driven: Apply, Lines, Json and
 * Names are templates over a table of LimitField entries, and the public overloads pick the basic
 * or the multi-file table. Exclusions are numbered against the input as given, so nothing is
 * removed until the whole list has been read. RunSettingsJobJson and AppendRunSettingsArguments
 * are opposite steps: one stores the request in JSON, the other turns that JSON back into
 * arguments.
 */
#include "presentation/run_settings.h"

#include "gyracal/readers.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;

// One settable limit: its name on the command line, its unit, and where it lives.
template <typename Limits>
struct LimitField {
    const char* name;
    const char* unit;
    // A pointer to member: limits.*value reaches this limit in any object of the type, so one
    // table serves the run's limits and the defaults they are compared with.
    double Limits::*value;
};

// The order here is the order in error texts, summary lines and the non_default list. The unit is
// a label and converts nothing, so it has to be the unit the member is held in.
constexpr LimitField<BasicLimits> kBasicFields[] = {
    {"angle_rms", "rad", &BasicLimits::angle_rms_rad},
    {"distance_deviation", "mm", &BasicLimits::distance_deviation_mm},
    {"angle_margin", "rad", &BasicLimits::angle_margin_rad}};
constexpr LimitField<MultiFileLimits> kMultiFields[] = {
    {"mean_distance", "mm", &MultiFileLimits::mean_distance_mm},
    {"mean_angle", "deg", &MultiFileLimits::mean_angle_deg}};

// Two samples lie on one plane when their plane records agree this closely (mm, and in the unit
// normal's components): the records of one plane are copies of one measurement.
constexpr double kSamePlane = 1e-6;

// The whole text has to be one finite number. For "5mm" strtod stops at the m, so end falls short
// of the text's end; "inf" and "nan" parse but fail isfinite. The target may be written even when
// the answer is false.
bool Number(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno for a value out of range, such as 1e999, but does not clear it on success;
    // an error left by an earlier call would refuse a good number.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(*value);
}

// A count from 1: "3".
bool Index(const std::string& text, std::size_t* index) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Nine digits give at most 999999999, which fits a 32-bit unsigned long, so stoul cannot throw
    // for range.
    if (text.size() > 9) return false;
    *index = static_cast<std::size_t>(std::stoul(text));
    // "0" is refused here, so callers can subtract 1 to get an index without wrapping round.
    return *index >= 1;
}

template <typename Limits, std::size_t N>
std::string Names(const LimitField<Limits> (&fields)[N]) {
    std::string names;
    for (const auto& f : fields) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// Items are applied in order, so the last one for a name counts. The limits are written while the
// items are read: after a false return they may hold some of the new values.
template <typename Limits, std::size_t N>
bool Apply(const std::vector<std::string>& given, const LimitField<Limits> (&fields)[N], Limits* limits,
           std::string* error) {
    for (const std::string& item : given) {
        // For "angle_rms=0.01" equals is 9, the name is angle_rms and the value text is 0.01.
        // Without an = the name is the whole item, so a bare "angle_rms" would find its field;
        // that is why equals is tested as well.
        const std::size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const LimitField<Limits>& f) { return name == f.name; });
        if (equals == std::string::npos || field == std::end(fields)) {
            *error = fmt::format("--limit {}: NAME=VALUE with NAME one of {}", item, Names(fields));
            return false;
        }
        double value = 0.0;
        if (!Number(item.substr(equals + 1), &value)) {
            *error = fmt::format("--limit {}: the value is not a number", item);
            return false;
        }
        limits->*(field->value) = value;
    }
    // Tested once after the last item, so the limits are judged together as the set the run will
    // use, not in a half-changed state.
    std::string why;
    if (!limits->IsValid(&why)) {
        *error = "--limit: " + why;
        return false;
    }
    return true;
}

template <typename Limits, std::size_t N>
std::vector<std::string> Lines(double radiusMm, const Limits& limits, const LimitField<Limits> (&fields)[N]) {
    std::vector<std::string> lines;
    if (radiusMm != kDefaultRadiusMm)
        lines.push_back(fmt::format("reflector radius {} mm (default {} mm)", radiusMm, kDefaultRadiusMm));
    // A default-made object is the reference. Values are compared exactly, so a limit given with
    // its default value adds no line.
    const Limits defaults;
    for (const auto& f : fields)
        if (limits.*(f.value) != defaults.*(f.value))
            lines.push_back(
                fmt::format("limit {} {} {} (default {} {})", f.name, limits.*(f.value), f.unit, defaults.*(f.value), f.unit));
    return lines;
}

template <typename Limits, std::size_t N>
nlohmann::json Json(double radiusMm, const Limits& limits, const LimitField<Limits> (&fields)[N],
                    const std::vector<std::string>& excludes, const std::vector<std::string>& said) {
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json changed = nlohmann::json::array();
    const Limits defaults;
    if (radiusMm != kDefaultRadiusMm) changed.push_back("radius");
    for (const auto& f : fields) {
        // The key joins name and unit, as in "angle_rms_rad", while non_default lists the bare
        // name, "angle_rms".
        values[std::string(f.name) + "_" + f.unit] = limits.*(f.value);
        if (limits.*(f.value) != defaults.*(f.value)) changed.push_back(f.name);
    }
    // "exclude" repeats the arguments as typed; "excluded" holds the sentences made from them
    // while they were applied.
    return {{"smr_radius_mm", radiusMm}, {"limits", values},       {"non_default", changed},
            {"exclude", excludes},      {"excluded", said}};
}

// Compared component by component, so the same plane point with a reversed normal counts as
// another plane.
bool SamePlane(const BasicSample& a, const BasicSample& b) {
    for (std::size_t k = 0; k < 3; ++k)
        if (std::fabs(a.plane_point[k] - b.plane_point[k]) > kSamePlane ||
            std::fabs(a.plane_normal[k] - b.plane_normal[k]) > kSamePlane)
            return false;
    return true;
}

// The plane number (from 0) of each sample, planes in the order their first sample comes.
std::vector<std::size_t> PlaneOfEachSample(const std::vector<BasicSample>& samples, std::size_t* planes) {
    // Holds the index of the first sample of each plane. Later samples are compared with those
    // alone, so small differences cannot add up along a chain. Samples on planes A, B, A leave {0,
    // 1} here and get the numbers 0, 1, 0, with a plane count of 2.
    std::vector<std::size_t> firstOfPlane;
    std::vector<std::size_t> plane(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto found = std::find_if(firstOfPlane.begin(), firstOfPlane.end(),
                                        [&](std::size_t first) { return SamePlane(samples[first], samples[i]); });
        // On a new plane, found is the end and the number equals the count of planes so far, which
        // the push_back then makes valid. The number has to be taken first, because push_back may
        // invalidate found.
        plane[i] = static_cast<std::size_t>(found - firstOfPlane.begin());
        if (found == firstOfPlane.end()) firstOfPlane.push_back(i);
    }
    *planes = firstOfPlane.size();
    return plane;
}

// "what:rest" split at the first colon.
bool Split(const std::string& text, std::string* what, std::string* rest) {
    // Splitting at the first colon leaves later ones in the rest: "record:2:17" gives "record" and
    // "2:17", which a second call splits again, and "file:C:/a.txt" keeps its drive letter.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    *what = text.substr(0, colon);
    *rest = text.substr(colon + 1);
    return true;
}

// Matches the path exactly as the pair holds it, or its last component. Paths are not normalised:
// "./a.txt" does not match a pair given as "a.txt".
bool NamesFile(const std::string& name, const std::string& path) {
    return name == path || name == fs::path(path).filename().string();
}

}  // namespace

// CLI11 keeps references into the request and fills it when the command line is parsed, so the
// request has to live until then. Limits and exclusions stay plain strings here; ApplyLimits and
// the exclusion functions check them later, when the limits and the input are at hand.
void AddRunSettingsOptions(CLI::App* command, RunSettingsRequest* request, bool multi) {
    command->add_option("--radius", request->radiusMm,
                        fmt::format("Reflector (sphere) radius in mm (default {})", kDefaultRadiusMm))
        ->type_name("MM")
        ->check(CLI::PositiveNumber);
    // The numbers come from default-made limit objects, so the help text follows when a default
    // changes.
    const std::string limits =
        multi ? fmt::format("mean_distance (mm, default {}) or mean_angle (deg, default {})",
                            MultiFileLimits{}.mean_distance_mm, MultiFileLimits{}.mean_angle_deg)
              : fmt::format("angle_rms (rad, default {}), distance_deviation (mm, default {}) or angle_margin (rad, "
                            "default {})",
                            BasicLimits{}.angle_rms_rad, BasicLimits{}.distance_deviation_mm,
                            BasicLimits{}.angle_margin_rad);
    command->add_option("--limit", request->limits, "Grade by another limit (repeatable): NAME is " + limits)
        ->type_name("NAME=VALUE");
    command->add_option("--exclude", request->excludes,
                        multi ? "Leave out a file pair (file:N or file:NAME) or a record (record:F:R), counted from 1 "
                                "(repeatable)"
                              : "Leave out a sample (sample:N) or every sample of a plane (plane:N), counted from 1 "
                                "(repeatable)")
        ->type_name(multi ? "file:N|record:F:R" : "sample:N|plane:N");
}

bool ApplyLimits(const std::vector<std::string>& given, BasicLimits* limits, std::string* error) {
    return Apply(given, kBasicFields, limits, error);
}

bool ApplyLimits(const std::vector<std::string>& given, MultiFileLimits* limits, std::string* error) {
    return Apply(given, kMultiFields, limits, error);
}

// Marks the samples first and copies the rest at the end, so each number refers to the input as
// given: sample:1 with sample:2 drops the first two samples, not the first and third. When it
// returns false, kept is untouched but said may have gained lines. kept and samples have to be
// different vectors, since kept is cleared before samples is copied from.
bool ApplyBasicExclusions(const std::vector<std::string>& excludes, const std::vector<BasicSample>& samples,
                          std::vector<BasicSample>* kept, std::vector<std::string>* said, std::string* error) {
    std::size_t planes = 0;
    const std::vector<std::size_t> planeOf = PlaneOfEachSample(samples, &planes);
    std::vector<bool> out(samples.size(), false);
    for (const std::string& item : excludes) {
        std::string what, which;
        std::size_t n = 0;
        if (!Split(item, &what, &which) || (what != "sample" && what != "plane") || !Index(which, &n)) {
            *error = fmt::format("--exclude {}: sample:N or plane:N, counted from 1", item);
            return false;
        }
        const std::size_t count = what == "sample" ? samples.size() : planes;
        if (n > count) {
            *error = fmt::format("--exclude {}: the input holds {} {}(s)", item, count, what);
            return false;
        }
        // Counts the samples that this item is the first to remove. If plane 1 holds samples 1 and
        // 3, "sample:1" followed by "plane:1" reports 1 sample for the plane.
        std::size_t left = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (what == "sample" ? i + 1 == n : planeOf[i] + 1 == n) {
                left += out[i] ? 0 : 1;
                out[i] = true;
            }
        said->push_back(what == "sample" ? fmt::format("excluded sample {}", n)
                                         : fmt::format("excluded plane {} ({} sample(s))", n, left));
    }
    kept->clear();
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!out[i]) kept->push_back(samples[i]);
    return true;
}

// Works in two passes: the items are collected as indices from 0 into the list as given, then the
// pairs are rebuilt and the record exclusions renumbered to match. Until the second pass neither
// pairs nor records is changed, so a false return leaves both as they were. Entries are added to
// records without clearing it.
bool ApplyMultiExclusions(const std::vector<std::string>& excludes, std::vector<FilePair>* pairs,
                          std::vector<RecordExclusion>* records, std::vector<std::string>* said, std::string* error) {
    // A set, so a pair excluded twice, by number and by name for instance, counts once when the
    // size is compared with the number of pairs.
    std::set<std::size_t> droppedFiles;
    std::vector<std::pair<std::size_t, std::size_t>> droppedRecords;  // (file, record), from 0
    for (const std::string& item : excludes) {
        std::string what, which;
        std::size_t n = 0;
        if (!Split(item, &what, &which) || (what != "file" && what != "record") || which.empty()) {
            *error = fmt::format("--exclude {}: file:N, file:NAME or record:F:R, counted from 1", item);
            return false;
        }
        if (what == "file") {
            // A valid number is taken as a position, even if a file has that name. Other text is
            // looked up as a name, the first pair with a matching scan or plane file is taken, and
            // its position from 1 goes through the same code as a typed number.
            if (!Index(which, &n)) {
                const auto named = std::find_if(pairs->begin(), pairs->end(), [&](const FilePair& p) {
                    return NamesFile(which, p.scan) || NamesFile(which, p.plane);
                });
                if (named == pairs->end()) {
                    *error = fmt::format("--exclude {}: no file pair has a scan or plane file of that name", item);
                    return false;
                }
                n = static_cast<std::size_t>(named - pairs->begin()) + 1;
            }
            if (n > pairs->size()) {
                *error = fmt::format("--exclude {}: {} file pair(s) given", item, pairs->size());
                return false;
            }
            droppedFiles.insert(n - 1);
            said->push_back(fmt::format("excluded file pair {} ({})", n, fs::path((*pairs)[n - 1].scan).filename().string()));
            continue;
        }
        std::string file, record;
        std::size_t f = 0, r = 0;
        if (!Split(which, &file, &record) || !Index(file, &f) || !Index(record, &r)) {
            *error = fmt::format("--exclude {}: record:F:R, file F and record R counted from 1", item);
            return false;
        }
        if (f > pairs->size()) {
            *error = fmt::format("--exclude {}: {} file pair(s) given", item, pairs->size());
            return false;
        }
        droppedRecords.push_back({f - 1, r - 1});
        // The run's grid visits records 1, 16, 31, …: another record is not in the run anyway.
        const bool onGrid = (r - 1) % kGridRecordStep == 0;
        // On or off the grid, the exclusion has been stored above; only the sentence differs.
        said->push_back(onGrid ? fmt::format("excluded record {} of file pair {}", r, f)
                               : fmt::format("excluded record {} of file pair {} (not on the sample grid of records 1, "
                                             "16, 31, …: the run does not use it anyway)",
                                             r, f));
    }
    if (droppedFiles.size() == pairs->size()) {
        *error = "--exclude: every file pair is excluded";
        return false;
    }
    std::vector<FilePair> kept;
    // Maps an old pair index to its new one. With three pairs and the first excluded, old indices
    // 1 and 2 become 0 and 1. The entry of a dropped pair stays 0 and must not be used.
    std::vector<std::size_t> newIndex(pairs->size(), 0);
    for (std::size_t i = 0; i < pairs->size(); ++i) {
        if (droppedFiles.count(i) != 0) continue;
        newIndex[i] = kept.size();
        kept.push_back((*pairs)[i]);
    }
    // Has to wait until all items are read, as a file exclusion may follow the record it affects.
    // With pair 1 excluded, "record:3:31", stored as (2, 30), becomes {1, 30}. Without the test, a
    // record of a dropped pair would be excluded from the pair now at index 0.
    for (const auto& [file, record] : droppedRecords)
        if (droppedFiles.count(file) == 0) records->push_back({newIndex[file], record});
    *pairs = std::move(kept);
    return true;
}

std::vector<std::string> NonDefaultLines(double radiusMm, const BasicLimits& limits) {
    return Lines(radiusMm, limits, kBasicFields);
}

std::vector<std::string> NonDefaultLines(double radiusMm, const MultiFileLimits& limits) {
    return Lines(radiusMm, limits, kMultiFields);
}

nlohmann::json SettingsJson(double radiusMm, const BasicLimits& limits, const std::vector<std::string>& excludes,
                            const std::vector<std::string>& said) {
    return Json(radiusMm, limits, kBasicFields, excludes, said);
}

nlohmann::json SettingsJson(double radiusMm, const MultiFileLimits& limits, const std::vector<std::string>& excludes,
                            const std::vector<std::string>& said) {
    return Json(radiusMm, limits, kMultiFields, excludes, said);
}

nlohmann::json RunSettingsJobJson(const RunSettingsRequest& request) {
    nlohmann::json j = nlohmann::json::object();
    if (request.radiusMm) j["radius_mm"] = *request.radiusMm;
    if (!request.limits.empty()) j["limits"] = request.limits;
    if (!request.excludes.empty()) j["exclude"] = request.excludes;
    return j;
}

// Adds to the end of args, and passes over members that are missing or of another type without an
// error. contains comes before each [] because options is const, and [] on a const json object
// requires the key to exist.
void AppendRunSettingsArguments(const nlohmann::json& options, std::vector<std::string>* args) {
    // fmt writes the shortest decimal that reads back as the same double, so 12.7 is repeated as
    // "--radius 12.7" with no digits lost.
    if (options.contains("radius_mm") && options["radius_mm"].is_number())
        args->insert(args->end(), {"--radius", fmt::format("{}", options["radius_mm"].get<double>())});
    // Each string in a list becomes an option and its value: "exclude" holding "plane:2" and
    // "sample:5" adds --exclude plane:2 --exclude sample:5.
    for (const char* key : {"limits", "exclude"}) {
        if (!options.contains(key) || !options[key].is_array()) continue;
        for (const auto& item : options[key])
            if (item.is_string())
                args->insert(args->end(), {key == std::string("limits") ? "--limit" : "--exclude", item.get<std::string>()});
    }
}

// Each entry becomes a line with its own newline, such as "by hand: excluded sample 3", so the
// block can stand directly before other text.
std::string RunSettingsText(const std::vector<std::string>& nonDefault, const std::vector<std::string>& excluded) {
    std::string text;
    for (const std::string& line : nonDefault) text += "NOT THE DEFAULT: " + line + "\n";
    for (const std::string& line : excluded) text += "by hand: " + line + "\n";
    return text;
}

}  // namespace gyracal::cli

// Only in builds with libxml2 (certificate_xml.cpp says otherwise that there are no certificates).
#ifdef GYRACAL_CLI_HAS_XML

#include "report/certificate_results.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

namespace gyracal::cli::certificate {

namespace {

// Member hands out references to this object when a member is missing. It has static storage, so
// such a reference stays valid after the call, where one to a local object would dangle.
const nlohmann::json kNone = nlohmann::json::object();

// Missing, null and non-object cases all give an empty object, so calls can be nested without
// checks between them and a caller tests absence with empty() or contains(). A found member is a
// reference into `j`, which must outlive it.
const nlohmann::json& Member(const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && !j[key].is_null() ? j[key] : kNone;
}

// A missing key, a value that is not a string and an empty string all give `otherwise`, so an
// element does not end up silently blank.
std::string Str(const nlohmann::json& j, const char* key, const std::string& otherwise = "not stated") {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty()) return otherwise;
    return j[key].get<std::string>();
}

// NaN stands for "no number here"; Quantity turns it into a noQuantity element, and code that
// calculates with it must test isfinite first.
double Num(const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_number() ? j[key].get<double>() : std::nan("");
}

// "pass", "conditional pass", ... as the schema spells them.
std::string ConformityWord(const std::string& zone) {
    // The last line maps whatever is not a pass to "fail", including the "not stated" that Str
    // gives for a missing zone, so absent data cannot be certified as conforming.
    if (zone == "conditional pass") return "conditionalPass";
    if (zone == "conditional fail") return "conditionalFail";
    return zone == "pass" ? "pass" : "fail";
}

// Writes a name followed by either the number or a noQuantity text, so NaN and infinity do not
// reach the XML as numbers. A negative `expanded` means that no uncertainty is stated.
void Quantity(const Element& data, const std::string& name, double value, const std::string& unit, double expanded = -1.0,
              double k = 0.0, double probability = 0.0) {
    const Element q = data.Dcc("quantity");
    q.Text("name", name);
    if (std::isfinite(value)) Real(q, "", value, unit, expanded, k, probability);
    else q.Text("noQuantity", "not available");
}

// The k = 2 coverage the run's expanded uncertainties have (their k is Student's t for it).
constexpr double kExpandedProbability = 0.9545;

// One statement for one tested limit: the rule, a sentence for readers, the conformity word and
// the same figures as quantities. The DCC schema prescribes the sequence of child elements, so the
// order of these calls matters.
void LimitStatement(const Element& statements, const nlohmann::json& c) {
    const Element s = statements.Dcc("statement");
    s.Dcc("convention", "guarded acceptance, guard band w = U (beside simple acceptance, the decision)");
    s.Dcc("norm", "ILAC-G8:09/2019");
    s.Dcc("norm", "JCGM 106:2012");
    const std::string unit = Str(c, "unit", "");
    const nlohmann::json& simple = Member(c, "simple");
    const nlohmann::json& guarded = Member(c, "guarded");
    s.Text("declaration",
           fmt::format("{}: {:.6g} {} against the limit {:.6g} {}; simple acceptance: {}; guarded acceptance (w = {:.3g} {}): "
                       "{}; probability that the true figure lies beyond the limit {:.3g}",
                       Str(c, "test"), Num(c, "figure"), unit, Num(c, "limit"), unit, Str(simple, "zone"),
                       Num(guarded, "guard_band"), unit, Str(guarded, "zone"), Num(c, "probability_beyond_limit")));
    // The conformity word follows the guarded zone, not the simple one: a figure that passes
    // simple acceptance but lies inside the guard band is not stated as a plain pass. The
    // declaration above gives both zones.
    s.Dcc("conformity", ConformityWord(Str(guarded, "zone")));
    const Element data = s.Dcc("data");
    const std::string si = SiUnit(unit);
    const double k = Num(c, "coverage_factor");
    const double u = Num(c, "standard_uncertainty");
    // The expanded uncertainty is u times k, so u = 0.01 and k = 2.1 give 0.021. If either is
    // missing the product is NaN, and then, as for a negative u, -1 leaves the uncertainty out.
    Quantity(data, "figure", Num(c, "figure"), si, std::isfinite(u * k) && u >= 0.0 ? u * k : -1.0, k, kExpandedProbability);
    Quantity(data, "limit", Num(c, "limit"), si);
    Quantity(data, "standard uncertainty of the figure", u, si);
    Quantity(data, "guard band", Num(guarded, "guard_band"), si);
    Quantity(data, "acceptance limit", Num(guarded, "acceptance_limit"), si);
    Quantity(data, "probability beyond the limit", Num(c, "probability_beyond_limit"), "\\one");
}

// Returns one unit for each name, in the same order, so the size of the result is also the number
// of parameters. Names ending in "_rad" are angles; the rest, even entries that are not strings,
// count as lengths in millimetres.
std::vector<std::string> ParameterUnits(const nlohmann::json& names) {
    std::vector<std::string> units;
    for (const auto& name : names) {
        const std::string n = name.is_string() ? name.get<std::string>() : "";
        units.push_back(n.size() > 4 && n.compare(n.size() - 4, 4, "_rad") == 0 ? "\\radian" : "\\milli\\metre");
    }
    return units;
}

// The calibration method is stated for any run, with the recommendation's reason as its
// description.
void Method(const Element& result, const nlohmann::json& run) {
    const Element methods = result.Dcc("usedMethods");
    const Element calibration = methods.Dcc("usedMethod");
    calibration.Text("name", run.value("command", std::string()) == "multi" ? "multi-file calibration" : "basic calibration");
    calibration.Text("description", Str(Member(run, "recommendation"), "reason"));
    // Without a covariance there are no refined uncertainties to explain, so the least-squares
    // method and its norms are left out.
    if (!Member(run, "refinement").contains("covariance")) return;
    const Element lsq = methods.Dcc("usedMethod");
    lsq.Text("name", "robust least-squares refinement with a cluster-robust covariance");
    lsq.Text("description",
             "Huber loss to convergence; the covariance holds what residuals of a cluster share and offsets shared by a "
             "group; the expanded uncertainties have Student's k for 95.45 % at the effective degrees of freedom, the "
             "joint region the chi-squared or F quantile");
    lsq.Dcc("norm", "JCGM 100:2008");
    lsq.Dcc("norm", "JCGM 102:2011");
}

// Names the tracker by the id in the metadata and, when its own certificate was hashed, ties this
// document to that certificate's exact content.
void Equipment(const Element& result, const nlohmann::json& metadata) {
    const Element tracker = result.Dcc("measuringEquipments").Dcc("measuringEquipment");
    tracker.Text("name", "tracker");
    const nlohmann::json& c = Member(metadata, "tracker_certificate");
    // The checksum decides whether the tracker's certificate is referenced at all; a missing file
    // name or id only shortens the text or reads "not stated".
    if (c.contains("sha256") && c["sha256"].is_string()) {
        const Element hash = tracker.Dcc("certificate");
        hash.Text("referral", "the tracker's calibration certificate" +
                                  (c.contains("file") && c["file"].is_string() ? " (" + c["file"].get<std::string>() + ")" : ""));
        hash.Dcc("referralID", Str(c, "id"));
        hash.Dcc("procedure", "SHA-256");
        hash.Dcc("value", c["sha256"].get<std::string>());
    }
    const Element id = tracker.Dcc("identifications").Dcc("identification");
    id.Dcc("issuer", "owner");
    id.Dcc("value", Str(metadata, "tracker"));
    id.Text("name", "tracker id");
}

// The condition is written even without a temperature, so a reader sees that it was not stated
// instead of finding nothing.
void Conditions(const Element& result, const nlohmann::json& metadata) {
    const Element temperature = result.Dcc("influenceConditions").Dcc("influenceCondition");
    temperature.Text("name", "air temperature");
    const Element data = temperature.Dcc("data");
    const double t = Num(metadata, "temperature_c");
    if (std::isfinite(t)) Quantity(data, "air temperature during the measurement", t, "\\degreecelsius");
    else data.Text("text", "not stated");
}

// Needs `r["matrix"]` to hold 16 numbers: the elements are read without checks here, and
// CertificateXml has refused other runs before the tree is built.
void MatrixResult(const Element& results, const nlohmann::json& r) {
    const Element result = results.Dcc("result");
    result.Text("name", "recommended matrix: the " + Str(r, "matrix_name") + " (" + Str(Member(r, "frames"), "from") +
                            " to " + Str(Member(r, "frames"), "to") + ")");
    result.Text("description", "4 x 4, row by row: rotation (dimensionless), then the translation in mm");
    const Element q = result.Dcc("data").Dcc("quantity");
    q.Text("name", "matrix");
    const Element list = q.Si("realListXMLList");
    std::string labels, values, units;
    // Builds three space-separated lists in step, so entry i of each describes the same element.
    // For i = 7 the label is m24, the fourth column of the second row, and the unit is millimetre;
    // for i = 15 it is m44, in the bottom row and therefore dimensionless.
    for (int i = 0; i < 16; ++i) {
        const char* space = i == 0 ? "" : " ";
        labels += fmt::format("{}m{}{}", space, i / 4 + 1, i % 4 + 1);
        values += space + Exact(r["matrix"][i].get<double>());
        units += space + std::string(i % 4 == 3 && i < 12 ? "\\milli\\metre" : "\\one");
    }
    list.Si("labelXMLList", labels);
    list.Si("valueXMLList", values);
    list.Si("unitXMLList", units);
}

// The parameters (small rotations at the matrix, zero there, and its translation) with their
// expanded uncertainties and the joint region as an ellipsoid of their covariance.
void ParameterResult(const Element& results, const nlohmann::json& run) {
    // Adds two results, the parameters with their joint region and a summary of the expanded
    // uncertainties. It needs both the recommendation's uncertainty and the refinement's
    // covariance, and adds neither result when one is missing.
    const nlohmann::json& r = Member(run, "recommendation");
    const nlohmann::json& u = Member(r, "uncertainty");
    const nlohmann::json& cov = Member(Member(run, "refinement"), "covariance");
    const nlohmann::json& region = Member(u, "joint_region");
    if (u.empty() || !cov.contains("robust") || !cov.contains("parameters") || region.empty()) return;
    const std::vector<double> c = cov["robust"].get<std::vector<double>>();
    const std::vector<std::string> units = ParameterUnits(cov["parameters"]);
    const std::size_t p = units.size();
    // The covariance is a flat row-major list, so p parameters need p * p numbers: 36 for six, 16
    // for four. The check keeps the diagonal index below in range.
    if (c.size() != p * p) return;
    const double k = Num(u, "coverage_factor");
    const Element result = results.Dcc("result");
    result.Text("name", "parameters of the recommended matrix and their joint region");
    result.Text("description",
                "small rotations about the recommended matrix (zero at it) and its translation; each with its expanded "
                "uncertainty; the covariance of all of them as the ellipsoidal joint region");
    const Element realList = result.Dcc("data").Dcc("quantity").Si("list").Si("realList");
    // Rotations come first and the last three parameters are the translation. Four parameters
    // therefore mean one rotation, six mean three.
    const std::size_t rotations = p == 4 ? 1 : 3;
    for (std::size_t i = 0; i < p; ++i) {
        const Element real = realList.Si("real");
        real.Si("label", cov["parameters"][i].get<std::string>());
        const bool rotation = i < rotations;
        // The rotations are measured from the recommended matrix, so their value is zero. A
        // translation comes from the fourth column: with p = 6, i = 4 is axis 1 and reads matrix
        // element 4 * 1 + 3 = 7.
        real.Si("value", Exact(rotation ? 0.0 : r["matrix"][4 * (i - rotations) + 3].get<double>()));
        real.Si("unit", units[i]);
        // A rotation's uncertainty is k times the root of its variance on the diagonal: 4e-10 with
        // k = 2 gives 4e-5 rad. The translations use the expanded values the run has already
        // saved.
        const double expanded = rotation ? k * std::sqrt(c[i * p + i])
                                         : u["translation_axes_expanded_mm"][i - rotations].get<double>();
        const Element e = real.Si("expandedUnc");
        e.Si("uncertainty", Exact(expanded));
        e.Si("coverageFactor", ExactPlain(k));
        e.Si("coverageProbability", ExactPlain(kExpandedProbability));
    }
    // The joint region has its own coverage factor and probability, read from `region`; the k of
    // the single parameters above does not apply to it.
    const Element ellipsoid = realList.Si("ellipsoidalRegion");
    CovarianceMatrix(ellipsoid, c, units);
    ellipsoid.Si("coverageFactor", ExactPlain(Num(region, "coverage_factor")));
    ellipsoid.Si("coverageProbability", ExactPlain(Num(region, "probability")));
    // A quantile from the F distribution goes with an estimated variance, hence the multivariate
    // t; other cases are stated as normal.
    ellipsoid.Si("distribution", Str(region, "distribution") == "F" ? "multivariate t" : "multivariate normal");

    // These figures describe the transform as a whole, so they form a result of their own beside
    // the single parameters.
    const Element summary = results.Dcc("result");
    summary.Text("name", "expanded uncertainty and the working volume");
    const Element data = summary.Dcc("data");
    Quantity(data, "expanded uncertainty of the rotation", Num(u, "rotation_expanded_deg"), "\\degree");
    Quantity(data, "expanded uncertainty of the translation", Num(u, "translation_expanded_mm"), "\\milli\\metre");
    Quantity(data, "coverage factor", k, "\\one");
    Quantity(data, "effective degrees of freedom", Num(u, "degrees_of_freedom"), "\\one");
    Quantity(data, "largest displacement of a point of the working volume in the joint region",
             Num(region, "largest_displacement_mm"), "\\milli\\metre");
}

// Writes one quantity per source, holding the standard uncertainties of the parameters as parallel
// lists. A run without a budget gets no such result.
void BudgetResult(const Element& results, const nlohmann::json& run) {
    const nlohmann::json& budget = Member(Member(run, "refinement"), "budget");
    if (budget.empty() || !budget.contains("sources") || !budget.contains("units")) return;
    const Element result = results.Dcc("result");
    result.Text("name", "uncertainty budget: standard uncertainty of each parameter by source");
    const Element list = result.Dcc("data").Dcc("list");
    for (const auto& source : budget["sources"]) {
        const Element q = list.Dcc("quantity");
        q.Text("name", Str(source, "name"));
        const Element values = q.Si("realListXMLList");
        std::string labels, numbers, units;
        // Stops at the shorter of the two arrays, so a source with fewer uncertainties than
        // parameters is not read past its end. The budget's units must be at least as many.
        for (std::size_t i = 0; i < budget["parameters"].size() && i < source["uncertainty"].size(); ++i) {
            const char* space = i == 0 ? "" : " ";
            labels += space + budget["parameters"][i].get<std::string>();
            const auto& v = source["uncertainty"][i];
            numbers += space + Exact(v.is_number() ? v.get<double>() : 0.0);
            units += space + SiUnit(budget["units"][i].get<std::string>());
        }
        values.Si("labelXMLList", labels);
        values.Si("valueXMLList", numbers);
        values.Si("unitXMLList", units);
    }
}

// Records which input contents the result rests on: anyone holding the files can hash them again
// and compare. An input without a checksum is still listed, as "not read".
void InputChecksums(const Element& result, const nlohmann::json& run) {
    const nlohmann::json& inputs = Member(run, "inputs");
    if (!inputs.is_array() || inputs.empty()) return;
    const Element meta = result.Dcc("measurementMetaData");
    for (const auto& input : inputs) {
        const Element m = meta.Dcc("metaData");
        m.Dcc("reference", Str(input, "path"));
        m.Text("declaration", "SHA-256 of the " + Str(input, "role") + " " + Str(input, "path"));
        m.Dcc("data").Text("text", Str(input, "sha256", "not read"));
    }
}

}  // namespace

// Writes the overall verdict first, then one statement per tested limit, then the user's notes as
// plain declarations.
void Statements(const Element& admin, const nlohmann::json& run) {
    const nlohmann::json& r = Member(run, "recommendation");
    const Element statements = admin.Dcc("statements");
    const Element verdict = statements.Dcc("statement");
    verdict.Dcc("convention", Str(r, "decision_rule", "simple acceptance"));
    verdict.Dcc("norm", "ISO 14253-1:2017");
    verdict.Text("declaration", Str(r, "verdict"));
    // A recommendation that does not say it is usable counts as a fail.
    verdict.Dcc("conformity", r.value("usable", false) ? "pass" : "fail");
    if (r.contains("conformity") && r["conformity"].is_array())
        for (const auto& c : r["conformity"]) LimitStatement(statements, c);
    // Notes are optional, and entries that are not strings are skipped, not converted.
    const nlohmann::json& notes = Member(Member(run, "metadata"), "notes");
    if (notes.is_array())
        for (const auto& note : notes)
            if (note.is_string()) statements.Dcc("statement").Text("declaration", note.get<std::string>());
}

// Builds the whole measurement result below the root. The helpers add their elements as they are
// called, so the order of the calls shapes the document; `run` must have passed CertificateXml's
// checks on the matrix.
void MeasurementResults(const Element& root, const nlohmann::json& run) {
    const Element result = root.Dcc("measurementResults").Dcc("measurementResult");
    result.Text("name", "calibration of the accessory's transform into the tracker's frame");
    Method(result, run);
    const Element software = result.Dcc("usedSoftware").Dcc("software");
    software.Text("name", "gyracal");
    // The release comes from the saved run, not from the program now writing, because the
    // certificate may be made later by another build.
    software.Dcc("release", Str(Member(run, "report_data"), "tool_version", "unknown"));
    const nlohmann::json& metadata = Member(run, "metadata");
    Equipment(result, metadata);
    Conditions(result, metadata);
    const Element results = result.Dcc("results");
    MatrixResult(results, Member(run, "recommendation"));
    ParameterResult(results, run);
    BudgetResult(results, run);
    // The checksums belong to the measurement result itself, so this call takes `result` and not
    // `results`.
    InputChecksums(result, run);
}

}  // namespace gyracal::cli::certificate

#endif  // GYRACAL_CLI_HAS_XML

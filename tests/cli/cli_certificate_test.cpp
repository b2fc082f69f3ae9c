// The calibration certificate: every one the tests write is a valid Digital Calibration
// Certificate (xmllint against the schema, offline), and it holds the run's numbers to the bit.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

#if GYRACAL_CLI_HAS_CERTIFICATES
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#endif

namespace gyracal::testing {
namespace {

#if GYRACAL_CLI_HAS_CERTIFICATES

// Set at build time, this folder must hold both dcc.xsd and catalog.xml. Validates() puts it
// between single quotes in a shell command, so the path may not contain a single quote itself.
const std::string kSchemaFolder = GYRACAL_DCC_SCHEMA_FOLDER;

// Why a certificate cannot be validated here, or empty.
std::string CannotValidate() {
    // Only the exit status matters here, so both output streams are dropped. The shell also
    // returns non-zero when it finds no such program.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0)
        return "xmllint is missing (Debian's libxml2-utils; scripts/install-deps.sh build)";
    std::ifstream schema(kSchemaFolder + "/dcc.xsd");
    if (!schema) return "the certificate schema is missing: " + kSchemaFolder + "/dcc.xsd";
    return {};
}

// xmllint's verdict on `path` against the schema, offline through the schema folder's catalog.
::testing::AssertionResult Validates(const std::string& path) {
    // The log takes the certificate's own name plus a suffix, so run.xml gives run.xml.xmllint
    // beside it and two certificates in one test keep separate logs.
    const std::string log = path + ".xmllint";
    // With --nonet nothing is fetched, so the schemas that dcc.xsd refers to by URL have to
    // resolve through the catalog, which the variable sets for this one command. The order of the
    // redirections matters: 2>&1 comes after the file, so the error messages land in the log too.
    const std::string command = "XML_CATALOG_FILES='" + kSchemaFolder + "/catalog.xml' xmllint --noout --nonet --catalogs --schema '" +
                                kSchemaFolder + "/dcc.xsd' '" + path + "' >'" + log + "' 2>&1";
    // std::system waits for the command to end, so the log is complete when it is opened below.
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " does not validate:\n" << text.str();
}

// The certificate's texts at an XPath, in document order.
class Certificate {
public:
    // Owns the parsed document until destruction, so hand a Certificate on by reference. A file
    // that cannot be read or is not well-formed leaves a null pointer, which ok() reports; check
    // that, or validate the file, before asking for texts.
    explicit Certificate(const std::string& path) : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
    ~Certificate() {
        if (doc_ != nullptr) xmlFreeDoc(doc_);
    }
    bool ok() const { return doc_ != nullptr; }

    // No match gives an empty list, and so does an expression that fails to evaluate, so a wrong
    // path shows up as a failed comparison against the expected values.
    std::vector<std::string> Texts(const std::string& path) const {
        std::vector<std::string> out;
        xmlXPathContextPtr context = xmlXPathNewContext(doc_);
        // XPath 1.0 has no default namespace: an unprefixed name matches only elements in no
        // namespace. The prefixes registered here are the ones the tests' expressions must use,
        // whatever prefixes the certificate itself declares.
        xmlXPathRegisterNs(context, BAD_CAST "dcc", BAD_CAST "https://ptb.de/dcc");
        xmlXPathRegisterNs(context, BAD_CAST "si", BAD_CAST "https://ptb.de/si");
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST path.c_str(), context);
        if (found != nullptr && found->nodesetval != nullptr) {
            for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
                // The content comes back as a new string with entities resolved, so text escaped
                // in the file compares as plain text. It is copied into the result before xmlFree
                // releases it.
                xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
                out.emplace_back(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
        }
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
        return out;
    }

    // Splits each text at white space and joins everything into one list, so a single element
    // holding "1 0.5" and two elements holding "1" and "0.5" both give {1.0, 0.5}. Comparisons on
    // the result are exact, so the certificate must write enough digits for strtod to return the
    // same double. A word that is no number reads as 0.
    std::vector<double> Numbers(const std::string& path) const {
        std::vector<double> out;
        for (const std::string& text : Texts(path)) {
            std::istringstream words(text);
            std::string word;
            while (words >> word) out.push_back(std::strtod(word.c_str(), nullptr));
        }
        return out;
    }

private:
    xmlDocPtr doc_;
};

// Takes a flat JSON array of numbers. An integer such as 0 becomes 0.0, while a null or a string
// among the elements throws.
std::vector<double> Doubles(const nlohmann::json& list) {
    std::vector<double> out;
    for (const auto& v : list) out.push_back(v.get<double>());
    return out;
}

class CliCertificate : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the schema check runs only when the program exists,
        // and a skip in SetUp keeps the test body from running.
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
        if (const std::string why = CannotValidate(); !why.empty()) GTEST_SKIP() << why;
    }
};

// The run's numbers as the certificate states them: the matrix, the covariance as the joint
// region's ellipsoid with its k and probability, the translation's U, and each limit's figure.
void ExpectRunNumbers(const Certificate& c, const nlohmann::json& run) {
    // The JSON is const, so operator[] cannot add a missing key: the run must hold every member
    // that is read here.
    const nlohmann::json& r = run["recommendation"];
    EXPECT_EQ(c.Numbers("//dcc:result[1]//si:realListXMLList/si:valueXMLList"), Doubles(r["matrix"]));
    // Without an uncertainty there must be no ellipsoid either. The return keeps the lookups below
    // from reaching into a null.
    if (r["uncertainty"].is_null()) {
        EXPECT_TRUE(c.Texts("//si:ellipsoidalRegion").empty());
        return;
    }
    EXPECT_EQ(c.Numbers("//si:ellipsoidalRegion/si:covarianceMatrix/si:column/si:covariance/si:value"),
              Doubles(run["refinement"]["covariance"]["robust"]));  // symmetric: by column is by row
    const nlohmann::json& region = r["uncertainty"]["joint_region"];
    // The braces make a list of one number, so this also requires that the factor is stated
    // exactly once.
    EXPECT_EQ(c.Numbers("//si:ellipsoidalRegion/si:coverageFactor"), std::vector<double>{region["coverage_factor"].get<double>()});
    EXPECT_EQ(c.Numbers("//si:ellipsoidalRegion/si:coverageProbability"), std::vector<double>{region["probability"].get<double>()});
    // Collects the expanded uncertainties in document order. The translation's three are the last
    // ones; those before them are not compared by value. The size check below must come first, as
    // end() - 3 needs at least three elements.
    const std::vector<double> expanded = c.Numbers("//si:realList/si:real/si:expandedUnc/si:uncertainty");
    const std::vector<double> translation = Doubles(r["uncertainty"]["translation_axes_expanded_mm"]);
    ASSERT_GE(expanded.size(), 3u);
    EXPECT_EQ(std::vector<double>(expanded.end() - 3, expanded.end()), translation);
    // Parentheses here, not braces: this builds expanded.size() copies of the one coverage factor,
    // so every expanded uncertainty has to state the same k.
    EXPECT_EQ(c.Numbers("//si:realList/si:real/si:expandedUnc/si:coverageFactor"),
              std::vector<double>(expanded.size(), r["uncertainty"]["coverage_factor"].get<double>()));
    // One statement of conformity per limit, beside the verdict's, with the limit's figure.
    const std::vector<std::string> zones = c.Texts("//dcc:statement/dcc:conformity");
    // Stops this helper before zones[0] is read from a list that may be empty. An ASSERT in a
    // helper returns from the helper only, not from the calling test.
    ASSERT_EQ(zones.size(), r["conformity"].size() + 1);
    EXPECT_EQ(zones[0], r["usable"].get<bool>() ? "pass" : "fail");
    for (std::size_t i = 0; i < r["conformity"].size(); ++i) {
        // XPath counts from 1 and the first statement is the verdict's, so limit i sits in
        // statement i + 2: limit 0 is read from dcc:statement[2]. Its first quantity is the
        // figure.
        const std::string at = "//dcc:statement[" + std::to_string(i + 2) + "]/dcc:data/dcc:quantity[1]/si:real/si:value";
        EXPECT_EQ(c.Numbers(at), std::vector<double>{r["conformity"][i]["figure"].get<double>()}) << i;
    }
}

TEST_F(CliCertificate, ABasicRunCertifiesItsMatrixWithItsMetadataAndTracker) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "d", "--seed", "4", "--samples", "300", "--point-noise", "0.005"}).exitStatus, 0);
    WriteFile("tracker.pdf", "tracker certificate 42\n");
    // The laboratory's name holds characters that XML must escape, so it tests the escaping as
    // well as the option. The --json output is what the certificate's numbers are compared with.
    const CliResult done = RunCli({"basic", "d/basic_input.txt", "--no-current", "--refine", "--out", "run", "--json",
                                   "--certificate", "run.xml", "--operator", "A. Smith", "--laboratory", "Lab <1> & Co",
                                   "--customer", "ACME", "--tracker", "T-12", "--tracker-certificate", "TC-7",
                                   "--tracker-certificate-file", "tracker.pdf", "--temperature", "20.25", "--place",
                                   "Hall 2", "--country", "DE", "--note", "first of two"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    ASSERT_TRUE(Validates("run.xml"));
    const nlohmann::json run = JsonOutput(done);
    const Certificate c("run.xml");
    ASSERT_TRUE(c.ok());
    ExpectRunNumbers(c, run);
    EXPECT_EQ(c.Texts("//dcc:calibrationLaboratory//dcc:name/dcc:content"), std::vector<std::string>{"Lab <1> & Co"});
    EXPECT_EQ(c.Texts("//dcc:customer/dcc:name/dcc:content"), std::vector<std::string>{"ACME"});
    EXPECT_EQ(c.Texts("//dcc:coreData/dcc:countryCodeISO3166_1"), std::vector<std::string>{"DE"});
    EXPECT_EQ(c.Texts("//dcc:measuringEquipment/dcc:certificate/dcc:referralID"), std::vector<std::string>{"TC-7"});
    EXPECT_EQ(c.Texts("//dcc:measuringEquipment/dcc:certificate/dcc:value"),
              std::vector<std::string>{"6c966f129c509d7d7076bc6b59b59ab8c57ec740eb3d5d2acc40b769b2c1b99f"});
    // 20.25 has an exact binary form, and the one-element list also rules out a second influence
    // value.
    EXPECT_EQ(c.Numbers("//dcc:influenceCondition//si:real/si:value"), std::vector<double>{20.25});
    // The first ten characters of the UTC time are its date, YYYY-MM-DD.
    EXPECT_EQ(c.Texts("//dcc:coreData/dcc:beginPerformanceDate"),
              std::vector<std::string>{run["run_time_utc"].get<std::string>().substr(0, 10)});
    EXPECT_EQ(c.Texts("//dcc:measurementMetaData/dcc:metaData/dcc:data/dcc:text/dcc:content"),
              std::vector<std::string>{run["inputs"][0]["sha256"].get<std::string>()});
    // The verdict names the rule it was decided by.
    EXPECT_NE(run["recommendation"]["verdict"].get<std::string>().find("(simple acceptance)"), std::string::npos);

    // The same from the run folder's result, with what the run left out given now.
    const CliResult again = RunCli({"certificate", "run/gyracal-result.json", "--out", "again.xml", "--customer", "Other"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    ASSERT_TRUE(Validates("again.xml"));
    const Certificate d("again.xml");
    // Compared with the first run's JSON, not with a new one, so the saved result file must also
    // carry the numbers without loss.
    ExpectRunNumbers(d, run);
    // The run named ACME, so this shows that an option given now replaces the saved value. The
    // tracker certificate's number is not repeated, so the next check shows that it was kept with
    // the run.
    EXPECT_EQ(d.Texts("//dcc:customer/dcc:name/dcc:content"), std::vector<std::string>{"Other"});
    EXPECT_EQ(d.Texts("//dcc:measuringEquipment/dcc:certificate/dcc:referralID"), std::vector<std::string>{"TC-7"});
}

TEST_F(CliCertificate, MultiFileAndUnrefinedRunsValidateToo) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--seed", "2", "--files", "3", "--scan-noise", "0.01"}).exitStatus, 0);
    std::vector<std::string> multi = {"multi", "--start", "m/multi_start.txt", "--out", "mr", "--refine", "--json",
                                      "--no-progress", "--certificate", "multi.xml"};
    // Each pass adds one scan with its plane file, for f = 0 m/multi_0.scan and
    // m/multi_0_plane.txt. The bound must not exceed the --files count above.
    for (int f = 0; f < 3; ++f)
        multi.insert(multi.end(), {"--pair", "m/multi_" + std::to_string(f) + ".scan", "m/multi_" + std::to_string(f) + "_plane.txt"});
    const CliResult m = RunCli(multi);
    ASSERT_TRUE(Validates("multi.xml")) << m.err;
    const nlohmann::json run = JsonOutput(m);
    // 36 numbers are a 6 by 6 matrix, against the 4 by 4 of a basic run.
    ASSERT_EQ(run["refinement"]["covariance"]["robust"].size(), 36u);
    // The temporary Certificate lives until the end of this statement, so the reference stays
    // valid throughout the call.
    ExpectRunNumbers(Certificate("multi.xml"), run);

    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "d", "--seed", "5", "--samples", "100"}).exitStatus, 0);
    // No --refine this time: the certificate has to satisfy the schema without a refinement behind
    // it.
    const CliResult plain = RunCli({"basic", "d/basic_input.txt", "--no-current", "--out", "b", "--json", "--certificate", "b.xml"});
    ASSERT_TRUE(Validates("b.xml")) << plain.err;
    ExpectRunNumbers(Certificate("b.xml"), JsonOutput(plain));
}

TEST_F(CliCertificate, WhatCannotBeCertifiedIsRefusedClearly) {
    ScratchDirectory scratch;
    // Well-formed JSON that lacks a run's members, so the refusal comes from the content and not
    // from the parser.
    WriteFile("not-a-run.json", "{\"command\": \"basic\"}");
    const CliResult bad = RunCli({"certificate", "not-a-run.json", "--out", "x.xml"});
    EXPECT_EQ(bad.exitStatus, 4);
    EXPECT_NE(bad.err.find("gyracal certificate: "), std::string::npos) << bad.err;
    // A refusal must not leave a file behind; opening one that does not exist makes good() false.
    EXPECT_FALSE(std::ifstream("x.xml").good());
    // A file at --out stays unless --force is given; the run does not start.
    WriteFile("taken.xml", "mine");
    // The input file does not exist either. An error that names --certificate shows that the taken
    // destination was noticed before the input was complained about.
    const CliResult taken = RunCli({"basic", "nowhere.txt", "--certificate", "taken.xml"});
    EXPECT_EQ(taken.exitStatus, 4);
    EXPECT_NE(taken.err.find("--certificate"), std::string::npos) << taken.err;
    std::ifstream kept("taken.xml");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "mine");
}

#else

// Plain TEST under the fixture's suite name is possible because only one branch of the #if is
// compiled; GoogleTest does not allow TEST and TEST_F to share a suite. The skip keeps the suite
// visible in the report.
TEST(CliCertificate, ThisBuildHasNoCertificates) {
    GTEST_SKIP() << "the gyracal program is built without libxml2: it writes no certificates";
}

#endif

}  // namespace
}  // namespace gyracal::testing

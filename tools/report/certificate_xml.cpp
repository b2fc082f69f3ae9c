// The certificate's document: the administrative data from the run's metadata, then one
// measurement result (certificate_results.cpp). Without libxml2 the tool says it cannot write one.

#include "report/certificate_xml.h"

#ifdef GYRACAL_CLI_HAS_XML
#include <libxml/tree.h>

#include "report/certificate_builder.h"
#include "report/certificate_results.h"
#endif

namespace gyracal::cli {

#ifndef GYRACAL_CLI_HAS_XML

// Lets the commands refuse a certificate before they run anything.
bool CertificatesAvailable() { return false; }

// Keeps the same signature as the real function, so callers link and compile alike in both builds.
// It leaves the XML string untouched.
bool CertificateXml(const nlohmann::json&, std::string*, std::string* error) {
    *error = "this build has no certificates (it was built without libxml2)";
    return false;
}

#else

namespace {

using certificate::Element;

// A key that is missing, not a string or empty gives `otherwise`, and an `object` that is not a
// JSON object is accepted and treated the same way.
std::string Field(const nlohmann::json& object, const char* key, const std::string& otherwise = "not stated") {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return otherwise;
    const std::string text = object[key].get<std::string>();
    return text.empty() ? otherwise : text;
}

// "2027-01-03" of "2027-01-03T11:00:07Z".
std::string DateOf(const nlohmann::json& run) {
    const std::string time = Field(run, "run_time_utc", "");
    // The first ten characters of an ISO 8601 time are its date. A missing or shorter time gives
    // 1970-01-01, because the element needs something with the form of a date.
    return time.size() >= 10 ? time.substr(0, 10) : "1970-01-01";
}

// The certificate's identifier: the run's time and the first input's checksum, which together
// name this run and no other.
std::string UniqueIdentifier(const nlohmann::json& run) {
    // A basic run gives "gyracal-basic-2027-01-03T11:00:07Z-" followed by the first 16 characters
    // of the checksum.
    std::string id = "gyracal-" + run.value("command", std::string("run")) + "-" + Field(run, "run_time_utc", "undated");
    // Without inputs the identifier ends at the time; an input without a checksum adds "unread"
    // instead.
    if (run.contains("inputs") && run["inputs"].is_array() && !run["inputs"].empty())
        id += "-" + Field(run["inputs"][0], "sha256", "unread").substr(0, 16);
    return id;
}

void Location(const Element& parent, const std::string& place, const std::string& country) {
    const Element location = parent.Dcc("location");
    // "ZZ" is the value AdministrativeData uses when the run names no country, so the location
    // leaves the code out.
    if (country != "ZZ") location.Dcc("countryCode", country);
    location.Text("further", place);
}

void Contact(const Element& parent, const char* name, const std::string& who, const std::string& place,
             const std::string& country) {
    const Element contact = parent.Dcc(name);
    contact.Text("name", who);
    contact.Dcc("eMail", "");
    Location(contact, place, country);
}

// Fills the part about who, what and when, mostly from the optional metadata: missing entries
// become "not stated" or "unknown" and do not stop the certificate.
void AdministrativeData(const Element& root, const nlohmann::json& run) {
    // One branch is a temporary, so the conditional yields a copy of the metadata; binding it to a
    // const reference keeps that copy alive to the end of the function.
    const nlohmann::json& m = run.contains("metadata") && run["metadata"].is_object() ? run["metadata"] : nlohmann::json::object();
    const std::string place = Field(m, "place");
    const std::string country = Field(m, "country", "ZZ");
    const Element admin = root.Dcc("administrativeData");

    const Element software = admin.Dcc("dccSoftware").Dcc("software");
    software.Text("name", "gyracal");
    const nlohmann::json& data = run.contains("report_data") ? run["report_data"] : nlohmann::json::object();
    software.Dcc("release", Field(data, "tool_version", "unknown") + " (library " + Field(data, "library_version", "unknown") + ")");

    const Element core = admin.Dcc("coreData");
    core.Dcc("countryCodeISO3166_1", country);
    core.Dcc("usedLangCodeISO639_1", "en");
    core.Dcc("mandatoryLangCodeISO639_1", "en");
    core.Dcc("uniqueIdentifier", UniqueIdentifier(run));
    // The run records a single time, so the performance begins and ends on the same date.
    core.Dcc("beginPerformanceDate", DateOf(run));
    core.Dcc("endPerformanceDate", DateOf(run));
    core.Dcc("performanceLocation", "laboratory");

    const Element item = admin.Dcc("items").Dcc("item");
    item.Text("name", "accessory: the transform from the accessory's frame into the tracker's");
    item.Dcc("manufacturer").Text("name", "not stated");
    const Element id = item.Dcc("identifications").Dcc("identification");
    id.Dcc("issuer", "customer");
    id.Dcc("value", Field(m, "accessory"));
    id.Text("name", "accessory id");

    Contact(admin.Dcc("calibrationLaboratory"), "contact", Field(m, "laboratory"), place, country);
    const Element person = admin.Dcc("respPersons").Dcc("respPerson");
    person.Dcc("person").Text("name", Field(m, "operator"));
    person.Dcc("role", "operator");
    Contact(admin, "customer", Field(m, "customer"), "not stated", country);
    // The verdict, limits and notes close the administrative data, after the parties they concern.
    certificate::Statements(admin, run);
}

}  // namespace

bool CertificatesAvailable() { return true; }

// Checks that there is a matrix to certify, builds the document as a libxml2 tree and prints that
// tree into `xml`. On failure `error` is set and `xml` keeps its old content.
bool CertificateXml(const nlohmann::json& run, std::string* xml, std::string* error) {
    // MatrixResult later reads elements 0 to 15 without checks, so the size is settled here,
    // before anything is allocated.
    if (!run.is_object() || !run.contains("recommendation") || !run["recommendation"].is_object() ||
        !run["recommendation"].contains("matrix") || !run["recommendation"]["matrix"].is_array() ||
        run["recommendation"]["matrix"].size() != 16) {
        *error = "the run recommends no matrix: there is nothing to certify";
        return false;
    }
    // JSON has no notation for NaN or infinity, so such an element is saved as null; reading it as
    // a double later would throw.
    for (const auto& v : run["recommendation"]["matrix"])
        if (!v.is_number()) {
            *error = "the recommended matrix is not finite: there is nothing to certify";
            return false;
        }
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr rootNode = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("digitalCalibrationCertificate"));
    // From here the document owns the root and what is added below it, so the one xmlFreeDoc
    // releases the whole tree.
    xmlDocSetRootElement(doc, rootNode);
    certificate::Spaces spaces;
    // Both namespaces are declared on the root, so the elements below can share these two
    // pointers. They belong to the root node and are freed with the document.
    spaces.dcc = xmlNewNs(rootNode, reinterpret_cast<const xmlChar*>(kDccNamespace), reinterpret_cast<const xmlChar*>("dcc"));
    spaces.si = xmlNewNs(rootNode, reinterpret_cast<const xmlChar*>(kSiNamespace), reinterpret_cast<const xmlChar*>("si"));
    xmlSetNs(rootNode, spaces.dcc);
    // The element keeps a pointer to `spaces`, which must therefore live until the tree is
    // finished.
    const Element root(rootNode, &spaces);
    root.Attribute("schemaVersion", kDccSchemaVersion);
    AdministrativeData(root, run);
    certificate::MeasurementResults(root, run);
    xmlChar* text = nullptr;
    int size = 0;
    // `text` stays null if printing fails. The printed text is a buffer of its own, so the tree
    // can be freed before that is tested, and both ways out release it.
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    xmlFreeDoc(doc);
    if (text == nullptr) {
        *error = "the certificate could not be made (out of memory)";
        return false;
    }
    xml->assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    // libxml2 allocated the buffer, so it has to be released by libxml2's own function, after the
    // copy.
    xmlFree(text);
    return true;
}

#endif

}  // namespace gyracal::cli

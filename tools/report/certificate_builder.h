#ifndef GYRACAL_TOOLS_REPORT_CERTIFICATE_BUILDER_H
#define GYRACAL_TOOLS_REPORT_CERTIFICATE_BUILDER_H

// A thin layer over libxml2's tree for the certificate: elements in the certificate's (dcc) or the
// units' (si) namespace, texts in the document's language, and numbers that read back exactly.

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace gyracal::cli::certificate {

struct Spaces {
    xmlNsPtr dcc = nullptr;
    xmlNsPtr si = nullptr;
};

// 17 significant digits: a double read back from it is the same double.
std::string Exact(double value);
// The same without an exponent (the coverage factor and probability types allow none).
std::string ExactPlain(double value);

class Element {
public:
    Element(xmlNodePtr node, const Spaces* spaces) : node_(node), spaces_(spaces) {}
    Element Dcc(const char* name) const;                           // <dcc:name/>
    Element Dcc(const char* name, const std::string& text) const;  // <dcc:name>text</dcc:name>
    Element Si(const char* name) const;
    Element Si(const char* name, const std::string& text) const;
    // <dcc:name><dcc:content lang="en">text</dcc:content></dcc:name>: a textType or richContentType.
    Element Text(const char* name, const std::string& text) const;
    void Attribute(const char* name, const std::string& value) const;
    xmlNodePtr node() const { return node_; }

private:
    xmlNodePtr node_;
    const Spaces* spaces_;
};

// <si:real> with its label, value, unit and, when expanded ≥ 0, its expanded uncertainty.
void Real(const Element& parent, const std::string& label, double value, const std::string& unit,
          double expanded = -1.0, double k = 0.0, double probability = 0.0);

// <si:covarianceMatrix> of the p × p row-major `covariance` with the parameters' units.
void CovarianceMatrix(const Element& parent, const std::vector<double>& covariance,
                      const std::vector<std::string>& units);

// "\radian", "\milli\metre", ... for a unit the tool's JSON names ("rad", "mm", "deg", "°C").
std::string SiUnit(const std::string& unit);

}  // namespace gyracal::cli::certificate

#endif

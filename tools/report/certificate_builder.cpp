// Only in builds with libxml2 (certificate_xml.cpp says otherwise that there are no certificates).
#ifdef GYRACAL_CLI_HAS_XML

#include "report/certificate_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace gyracal::cli::certificate {

namespace {

// libxml2 takes its strings as unsigned bytes in UTF-8; the cast changes the type only, so the
// text must already be UTF-8.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The product of two units in D-SI's notation: a square as \tothe{2}.
std::string UnitProduct(const std::string& a, const std::string& b) {
    // Two "\\radian" give "\\radian\\tothe{2}"; "\\radian" and "\\milli\\metre" are simply joined.
    return a == b ? a + "\\tothe{2}" : a + b;
}

}  // namespace

// 17 significant digits are enough to read the same double back; very small or large values come
// out with an exponent.
std::string Exact(double value) { return fmt::format("{:.17g}", value); }

std::string ExactPlain(double value) {
    // Coverage factors lie between 1 and 10, probabilities between 0 and 1: 17 significant digits
    // fit in 17 decimals without an exponent.
    const int magnitude = value == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // 2.0 has magnitude 0 and gets 16 decimals; 0.95 has magnitude -1 and gets 17, so both show 17
    // significant digits. Zero is set apart above because its logarithm is not finite.
    const int decimals = std::max(1, 16 - magnitude);
    return fmt::format("{:.{}f}", value, decimals);
}

// The new node is appended to this one and belongs to the document tree, so the order of calls is
// the order of elements in the certificate.
Element Element::Dcc(const char* name) const { return Element(xmlNewChild(node_, spaces_->dcc, X(name), nullptr), spaces_); }

Element Element::Dcc(const char* name, const std::string& text) const {
    // xmlNewTextChild escapes characters such as & and <, which xmlNewChild would read as markup
    // in its content.
    return Element(xmlNewTextChild(node_, spaces_->dcc, X(name), X(text.c_str())), spaces_);
}

Element Element::Si(const char* name) const { return Element(xmlNewChild(node_, spaces_->si, X(name), nullptr), spaces_); }

Element Element::Si(const char* name, const std::string& text) const {
    return Element(xmlNewTextChild(node_, spaces_->si, X(name), X(text.c_str())), spaces_);
}

// Returns the outer element, not its content child, so a caller can go on adding to the holder.
Element Element::Text(const char* name, const std::string& text) const {
    const Element holder = Dcc(name);
    holder.Dcc("content", text).Attribute("lang", "en");
    return holder;
}

// Const because the tree node changes, not this handle. xmlNewProp adds without looking for an
// existing attribute, so set each name once.
void Element::Attribute(const char* name, const std::string& value) const {
    xmlNewProp(node_, X(name), X(value.c_str()));
}

void Real(const Element& parent, const std::string& label, double value, const std::string& unit, double expanded,
          double k, double probability) {
    const Element real = parent.Si("real");
    if (!label.empty()) real.Si("label", label);
    real.Si("value", Exact(value));
    real.Si("unit", unit);
    // A negative expanded uncertainty means there is none to state, and k and probability are then
    // ignored; zero is still written.
    if (expanded < 0.0) return;
    const Element u = real.Si("expandedUnc");
    u.Si("uncertainty", Exact(expanded));
    u.Si("coverageFactor", ExactPlain(k));
    u.Si("coverageProbability", ExactPlain(probability));
}

void CovarianceMatrix(const Element& parent, const std::vector<double>& covariance,
                      const std::vector<std::string>& units) {
    const std::size_t p = units.size();
    const Element matrix = parent.Si("covarianceMatrix");
    for (std::size_t column = 0; column < p; ++column) {
        const Element c = matrix.Si("column");
        for (std::size_t row = 0; row < p; ++row) {
            const Element element = c.Si("covariance");
            // The input is stored row by row but written column by column: with four units, row 2
            // of column 1 is entry 2 * 4 + 1 = 9. The index is not checked, so covariance must
            // hold p * p values.
            element.Si("value", Exact(covariance[row * p + column]));
            element.Si("unit", UnitProduct(units[row], units[column]));
        }
    }
}

std::string SiUnit(const std::string& unit) {
    if (unit == "rad") return "\\radian";
    if (unit == "mm") return "\\milli\\metre";
    if (unit == "deg" || unit == "°") return "\\degree";
    if (unit == "°C") return "\\degreecelsius";
    // Any unit not listed above is written as dimensionless, without an error.
    return "\\one";
}

}  // namespace gyracal::cli::certificate

#endif  // GYRACAL_CLI_HAS_XML

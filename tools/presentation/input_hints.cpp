/*
 * Guesses from a file's content why it could not be read as expected and words a hint for the
 * user. LookAt sorts a file by its first bytes, and the pair and file hints compare that with the
 * kind each argument should have. The decimal comma hint instead starts from the position where a
 * reader stopped. No hint means no guess, not that the file is right.
 */
#include "presentation/input_hints.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>

#include "gyracal/readers.h"

namespace gyracal::cli {

namespace {

// Enough to tell text from binary: a scan record's pose alone fills 48 bytes.
constexpr std::size_t kSniffBytes = 4096;
// A stop past this many bytes is not looked up: measurement and plane files are far smaller.
constexpr long long kTokenSearchBytes = 64ll << 20;
// Used in both directions: how far TokenAt reads past the column and how far it searches back from
// it.
constexpr std::size_t kLongestToken = 100;

// Bytes from 0x80 up count as text, so UTF-8 comments do not make a file binary; a zero byte does.
bool IsTextByte(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The cast matters: std::isspace is undefined for negative values, which a plain char can hold for
// bytes above 0x7F.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The whitespace-separated token at `column` (bytes, from 1) of `line` (from 1), whole: a reader that
// stops inside "10,5" points at the comma.
std::string TokenAt(const std::string& path, long long line, long long column) {
    // Positions count from 1, so a zero means that there is no place to look at.
    if (line < 1 || column < 1) return {};
    std::ifstream in(path, std::ios::binary);
    long long currentLine = 1, read = 0;
    std::string text;  // the line asked for, up to a little past the column
    // Counts lines byte by byte in binary mode, so columns stay byte positions. It ends after the
    // wanted line, at the end of the file or at the byte limit, whichever comes first.
    for (char c; currentLine <= line && in.get(c) && ++read < kTokenSearchBytes;) {
        if (c == '\n') {
            ++currentLine;
            continue;
        }
        if (currentLine != line) continue;
        text += c;
        if (static_cast<long long>(text.size()) >= column + static_cast<long long>(kLongestToken)) break;
    }
    // From a column counted from 1 to an index counted from 0. In "3 10,5" column 5 is the comma
    // at index 4; the search widens to indexes 2 and 5 and returns "10,5".
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (at >= text.size() || IsBlank(text[at])) return {};
    std::size_t first = at, last = at;
    while (first > 0 && !IsBlank(text[first - 1]) && at - first < kLongestToken) --first;
    while (last + 1 < text.size() && !IsBlank(text[last + 1])) ++last;
    return text.substr(first, last - first + 1);
}

}  // namespace

// A file shorter than the buffer puts the stream in a failed state after read, so the byte count
// decides and not the stream. A single non-text byte among those read makes the file Binary.
FileLooks LookAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileLooks::Unreadable;
    char bytes[kSniffBytes];
    in.read(bytes, sizeof bytes);
    const std::streamsize count = in.gcount();
    if (count <= 0) return FileLooks::Empty;
    const bool text = std::all_of(bytes, bytes + count, [](char c) { return IsTextByte(static_cast<unsigned char>(c)); });
    return text ? FileLooks::Text : FileLooks::Binary;
}

// Speaks up only for clearly binary content; an empty or unreadable file gets no hint here, since
// its kind is unknown.
std::optional<std::string> MeasurementFileHint(const std::string& path) {
    if (LookAt(path) != FileLooks::Binary) return std::nullopt;
    return fmt::format("{} is a binary file, not a measurement input file (text records \"Lines\", \"Endpt\", "
                       "\"Plane\"); a scan file belongs to `gyracal multi --pair SCAN PLANE`",
                       path);
}

std::optional<std::string> ScanFileHint(const std::string& scan) {
    if (LookAt(scan) != FileLooks::Text) return std::nullopt;
    return fmt::format("{} is a text file, not a binary scan file of {}-byte records: is it a plane file?", scan,
                       kScanRecordSize);
}

std::optional<std::string> PlaneFileHint(const std::string& plane) {
    if (LookAt(plane) != FileLooks::Binary) return std::nullopt;
    return fmt::format("{} is a binary file, not a plane file (text: two integers, then x y z points): is it a scan "
                       "file?",
                       plane);
}

// Both files must look like the other's kind; one mismatch alone does not prove a swap. The paths
// are passed a second time in exchanged order to form the suggested command.
std::optional<std::string> SwappedPairHint(const std::string& scan, const std::string& plane) {
    if (LookAt(scan) != FileLooks::Text || LookAt(plane) != FileLooks::Binary) return std::nullopt;
    return fmt::format("the scan and the plane file seem given in swapped order: {} is text and {} binary; "
                       "the scan file (binary) comes first: --pair {} {}",
                       scan, plane, plane, scan);
}

// The swap is tested first, because swapped files would otherwise also trigger both single hints
// for one mistake.
std::vector<std::string> PairHints(const std::string& scan, const std::string& plane) {
    if (auto swapped = SwappedPairHint(scan, plane)) return {*swapped};
    std::vector<std::string> hints;
    if (auto hint = ScanFileHint(scan)) hints.push_back(*hint);
    if (auto hint = PlaneFileHint(plane)) hints.push_back(*hint);
    return hints;
}

// The whole token has to match, so "10,5" is reported with "10.5" as the correction, while "1,2,3"
// gets no hint. An empty token from TokenAt does not match either.
std::optional<std::string> DecimalCommaHint(const std::string& path, long long line, long long column) {
    const std::string token = TokenAt(path, line, column);
    // One comma between digits: "1.0,2.0" is a list, not a number with a decimal comma.
    static const std::regex decimalComma(R"([+-]?[0-9]*,[0-9]+([eE][+-]?[0-9]+)?)");
    if (!std::regex_match(token, decimalComma)) return std::nullopt;
    std::string fixed = token;
    // The pattern admits exactly one comma, so replacing all of them changes just the decimal
    // sign.
    std::replace(fixed.begin(), fixed.end(), ',', '.');
    return fmt::format("line {}, column {} of {}: \"{}\" is written with a decimal comma; the files take a decimal "
                       "point (\"{}\")",
                       line, column, path, token, fixed);
}

}  // namespace gyracal::cli

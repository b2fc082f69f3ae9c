/*
 * Turns the files and numbers a run leaves behind into text that can be compared between systems.
 * HashFiles is called before the run to record the inputs; ListFiles is called afterwards with
 * that map, shortens inputs that still match and prints the rest in full. Both go through
 * FilesUnder and Contents, so order, path separators and line ends are treated alike on each side.
 */
#include "fidelity_listing.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace gyracal::fidelity {

namespace {

namespace fs = std::filesystem;

// Has to match the start of the report's line exactly, or the elapsed time would make every two
// listings differ.
constexpr const char* kElapsedLinePrefix = "Calculation Time: ";

// Fills from the right and pads with zeros: Hex(0x1a, 4) gives 001a. Higher digits that do not fit
// are dropped.
std::string Hex(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// The file's bytes with line ends aside: a carriage return before a line feed is dropped (the
// Windows build writes its text files, the generated plane files among them, with CR LF).
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a carriage return directly before a line feed goes; a lone one, even as the last
        // byte, is kept and so shows as a difference.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    // The unsigned char keeps bytes from 0x80 up from being sign-extended into the upper bits of
    // the hash.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::vector<std::pair<std::string, fs::path>> FilesUnder(const std::string& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back(fs::relative(entry.path(), folder).generic_string(), entry.path());
    }
    // Directory iteration has no fixed order, so sorting is what makes two listings line up.
    std::sort(files.begin(), files.end());
    return files;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string HexDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::string sign = (bits >> 63) != 0 ? "-" : "";
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) return mantissa == 0 ? sign + "inf" : sign + "nan:" + Hex(mantissa, 13);
    if (exponent == 0 && mantissa == 0) return sign + "0x0p+0";
    // Subnormals have exponent field 0 but scale by 2^-1022 and lack the implied leading 1. For
    // 0.5 the field is 1022, which gives 0x1.0000000000000p-1.
    const int power = exponent == 0 ? -1022 : exponent - 1023;
    return sign + (exponent == 0 ? "0x0." : "0x1.") + Hex(mantissa, 13) + "p" + (power < 0 ? "-" : "+") +
           std::to_string(power < 0 ? -power : power);
}

std::map<std::string, std::uint64_t> HashFiles(const std::string& folder) {
    std::map<std::string, std::uint64_t> hashes;
    for (const auto& [name, path] : FilesUnder(folder)) hashes[name] = Fnv1a(Contents(path));
    return hashes;
}

void ListFiles(std::ostream& out, const std::string& folder, const std::map<std::string, std::uint64_t>& inputs,
               const std::string& workingDirectory) {
    for (const auto& [name, path] : FilesUnder(folder)) {
        const std::string bytes = Contents(path);
        const std::uint64_t hash = Fnv1a(bytes);
        const auto input = inputs.find(name);
        // An input the run has changed fails the hash comparison and is listed in full like an
        // output.
        if (input != inputs.end() && input->second == hash) {
            out << "  input " << name << ": " << bytes.size() << " bytes, fnv1a " << Hex(hash, 16) << "\n";
            continue;
        }
        out << "  file " << name << "\n";
        std::size_t begin = 0;
        while (begin < bytes.size()) {
            std::size_t end = bytes.find('\n', begin);
            const bool ended = end != std::string::npos;
            if (!ended) end = bytes.size();
            std::string line = bytes.substr(begin, end - begin);
            ReplaceAll(line, workingDirectory, "<case folder>");
            if (line.compare(0, std::strlen(kElapsedLinePrefix), kElapsedLinePrefix) == 0)
                line = std::string(kElapsedLinePrefix) + "<elapsed>";
            out << "  | " << line << (ended ? "" : "<no line end>") << "\n";
            begin = end + 1;
        }
    }
}

}  // namespace gyracal::fidelity

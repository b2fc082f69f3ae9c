#ifndef GYRACAL_TOOLS_PRESENTATION_INPUT_HINTS_H
#define GYRACAL_TOOLS_PRESENTATION_INPUT_HINTS_H

// Hints for the input mistakes a reader's own findings do not name: a binary file given where a text
// file belongs (or the other way round, a scan and a plane file given in swapped order) and numbers
// written with a decimal comma. Each is one sentence that says what to do instead; none changes what
// is read.

#include <optional>
#include <string>
#include <vector>

namespace gyracal::cli {

// What the first bytes of a file look like.
enum class FileLooks { Unreadable, Empty, Text, Binary };
FileLooks LookAt(const std::string& path);

// For a measurement input file that is binary; nothing otherwise.
std::optional<std::string> MeasurementFileHint(const std::string& path);

// For a scan file and a plane file meant as a pair: swapped (a text "scan" and a binary "plane"),
// or one of them of the other kind.
std::vector<std::string> PairHints(const std::string& scan, const std::string& plane);
// The swapped-order hint alone, when the scan file is text and the plane file binary.
std::optional<std::string> SwappedPairHint(const std::string& scan, const std::string& plane);
std::optional<std::string> ScanFileHint(const std::string& scan);
std::optional<std::string> PlaneFileHint(const std::string& plane);

// For a file whose reading stopped at (`line`, `column`) on a number written with a decimal comma
// ("10,5"): what the token is and how to write it; nothing when the token there is something else.
std::optional<std::string> DecimalCommaHint(const std::string& path, long long line, long long column);

}  // namespace gyracal::cli

#endif

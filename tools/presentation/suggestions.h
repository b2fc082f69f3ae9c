#ifndef GYRACAL_TOOLS_PRESENTATION_SUGGESTIONS_H
#define GYRACAL_TOOLS_PRESENTATION_SUGGESTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace gyracal::cli {

// The known word closest to a mistyped `word`: within two edits (one for words of up to four
// letters), or a known word that `word` begins (an abbreviation); nothing when none is near enough
// or two are equally near.
std::optional<std::string> ClosestWord(const std::string& word, const std::vector<std::string>& known);

// `; did you mean "WORD"?` for the closest word, or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& known);

}  // namespace gyracal::cli

#endif

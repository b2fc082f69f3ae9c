/*
 * Finds the known word that a mistyped one most likely meant and phrases it as a hint. Words are
 * compared by edit distance without their leading dashes. A match must be near enough and nearer
 * than its rivals; otherwise no hint is given.
 */
#include "presentation/suggestions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

namespace gyracal::cli {

namespace {

// Edits (insert, delete, replace, swap of neighbours) that turn `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`, so the
    // last cell holds the answer.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Swapped neighbours cost 1 instead of two replacements: "refnie" is one edit from
            // "refine".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// For a word of dashes only, find_first_not_of returns npos; min caps it at the size, where substr
// gives an empty string instead of throwing.
std::string WithoutDashes(const std::string& word) { return word.substr(std::min(word.find_first_not_of('-'), word.size())); }

}  // namespace

std::optional<std::string> ClosestWord(const std::string& word, const std::vector<std::string>& known) {
    const std::string bare = WithoutDashes(word);
    if (bare.empty()) return std::nullopt;
    const std::size_t allowed = bare.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    std::size_t bestDistance = allowed + 1;
    bool tie = false;
    for (const std::string& candidate : known) {
        const std::string other = WithoutDashes(candidate);
        std::size_t distance = EditDistance(bare, other);
        // "--ref" for "--refine": an abbreviation counts as one edit.
        if (distance > allowed && bare.size() >= 3 && other.rfind(bare, 0) == 0) distance = allowed;
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance && best && candidate != *best) {
            // For "plat", both "plot" and "flat" are one edit away, so neither is suggested unless
            // a nearer word clears the tie.
            tie = true;
        }
    }
    if (!best || bestDistance > allowed || tie) return std::nullopt;
    return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& known) {
    const auto closest = ClosestWord(word, known);
    return closest ? fmt::format("; did you mean \"{}\"?", *closest) : std::string();
}

}  // namespace gyracal::cli

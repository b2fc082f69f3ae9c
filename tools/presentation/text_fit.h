#ifndef GYRACAL_TOOLS_PRESENTATION_TEXT_FIT_H
#define GYRACAL_TOOLS_PRESENTATION_TEXT_FIT_H

// What the tool prints, folded to the width of the terminal it is read in.
//
// A formatter marks its tables: kCell between the cells of a row, kHeaderRow first on a header row,
// kTableNote first on a line that belongs to the row above (a remark under it). FitText lays the
// text out: at width 0, or when a table fits, exactly as the formatter padded it (markers removed);
// a wider table is folded into groups of whole columns under its first column (repeated), or, when
// not even one column fits beside the first, listed row by row; a longer line of prose is wrapped at
// blanks under its own indentation or under the text after its first gap of two blanks. A word is
// only broken when it alone is wider than the line (a long path); numbers never are.

#include <string>

namespace gyracal::cli {

inline constexpr char kCell = '\x1f';
inline constexpr char kHeaderRow = '\x1e';
inline constexpr char kTableNote = '\x1d';
// The same as pieces of string literals, to be joined into format strings: "  {:<26}" GYRACAL_CELL "{:>14}".
#define GYRACAL_CELL "\x1f"
#define GYRACAL_HEADER_ROW "\x1e"
#define GYRACAL_TABLE_NOTE "\x1d"

// `text` laid out for `columns` (0: no limit, markers only removed).
std::string FitText(const std::string& text, int columns);

// The width the tool's output folds to: set once by the program from OutputColumnsFromEnvironment
// (0 until then, so formatters called elsewhere keep the full layout).
int OutputColumns();
void SetOutputColumns(int columns);

// COLUMNS when it holds a positive number; else the width of the terminal standard output shows
// in; else 0, so output piped to a file or a script keeps its full layout.
int OutputColumnsFromEnvironment();

// Writes `text` to standard output laid out for OutputColumns().
void PrintFitted(const std::string& text);

}  // namespace gyracal::cli

#endif

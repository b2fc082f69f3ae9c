#include "presentation/text_fit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os.h"

namespace gyracal::cli {
namespace {

int outputColumns = 0;

// Columns a piece of UTF-8 takes: one per character (the tool prints no wide characters).
int Width(const std::string& s) {
    int width = 0;
    for (const char c : s) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

// The bytes of the first `columns` characters of `s`.
std::size_t BytesOfColumns(const std::string& s, int columns) {
    std::size_t i = 0;
    for (int seen = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == columns) break;
            ++seen;
        }
    }
    return i;
}

std::string Stripped(const std::string& line) {
    std::string out;
    for (const char c : line)
        if (c != kCell && c != kHeaderRow && c != kTableNote) out += c;
    return out;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : TrimRight(s.substr(first));
}

std::size_t Indentation(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? s.size() : first;
}

// A line of prose wrapped at blanks. Continuations go under the text after the first gap of two
// blanks ("--out DIR   Folder ...", "  0  accepted ...") when that leaves half the line, else under
// the line's own indentation, deeper for an option's line ("--current INT Excludes: ...") so that
// its continuation does not read as the next option.
void WrapLine(const std::string& line, int columns, std::string* out) {
    if (columns <= 0 || Width(line) <= columns) {
        *out += line + "\n";
        return;
    }
    const std::size_t indent = Indentation(line);
    std::size_t hang = indent;
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string::npos) {
        const std::size_t text = line.find_first_not_of(' ', gap);
        if (text != std::string::npos && Width(line.substr(0, text)) <= columns / 2) hang = Width(line.substr(0, text));
    }
    if (hang == indent && indent < line.size() && line[indent] == '-') hang = indent + 4;
    if (static_cast<int>(hang) > columns / 2) hang = std::min<std::size_t>(indent, columns / 4);
    const std::string continuation(hang, ' ');
    // Words with the blanks before them; the first line keeps its own spacing.
    std::string current = line.substr(0, indent);
    bool fresh = true;  // nothing but indentation on `current` yet
    std::size_t i = indent;
    while (i < line.size()) {
        const std::size_t wordStart = line.find_first_not_of(' ', i);
        if (wordStart == std::string::npos) break;
        std::size_t wordEnd = line.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = line.size();
        const std::string blanks = line.substr(i, wordStart - i);
        std::string word = line.substr(wordStart, wordEnd - wordStart);
        i = wordEnd;
        if (!fresh && Width(current) + Width(blanks) + Width(word) > columns) {
            *out += TrimRight(current) + "\n";
            current = continuation;
            fresh = true;
        }
        if (!fresh) current += blanks;
        // A word that fits no indented line starts one of its own at the margin (a number in a very
        // narrow terminal); one wider than a whole line (a long path) is the only thing ever broken.
        if (fresh && Width(current) + Width(word) > columns && Width(word) <= columns && !current.empty() &&
            current.find_first_not_of(' ') == std::string::npos)
            current.clear();
        while (Width(current) + Width(word) > columns && Width(current) < columns) {
            const std::size_t bytes = BytesOfColumns(word, columns - Width(current));
            *out += current + word.substr(0, bytes) + "\n";
            word = word.substr(bytes);
            current = continuation;
        }
        current += word;
        fresh = false;
    }
    *out += TrimRight(current) + "\n";
}

struct Row {
    std::vector<std::string> cells;
    bool header = false;
    std::vector<std::string> notes;  // lines under it
};

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == kCell) cells.emplace_back();
        else if (c != kHeaderRow) cells.back() += c;
    }
    return cells;
}

void AppendNotes(const Row& row, int columns, std::string* out) {
    for (const std::string& note : row.notes) WrapLine(note, columns, out);
}

std::string Padded(const std::string& cell, int width) {
    return cell + std::string(static_cast<std::size_t>(std::max(0, width - Width(cell))), ' ');
}

// One row a block: its first cell, then "header: value" for each other cell.
void ListRows(const std::vector<Row>& rows, int columns, std::string* out) {
    const Row* header = nullptr;
    for (const Row& row : rows)
        if (row.header) header = &row;
    bool first = true;
    for (const Row& row : rows) {
        if (row.header) continue;
        if (!first) *out += "\n";
        first = false;
        const std::string indent(Indentation(row.cells[0]), ' ');
        if (!Trim(row.cells[0]).empty()) WrapLine(TrimRight(row.cells[0]), columns, out);
        for (std::size_t c = 1; c < row.cells.size(); ++c) {
            const std::string name = header != nullptr && c < header->cells.size() ? Trim(header->cells[c])
                                                                                    : "column " + std::to_string(c);
            const std::string value = Trim(row.cells[c]);
            if (value.empty()) continue;
            WrapLine(indent + "  " + (name.empty() ? "" : name + ": ") + value, columns, out);
        }
        AppendNotes(row, columns, out);
    }
}

void FitTable(const std::vector<Row>& rows, int columns, std::string* out) {
    std::size_t count = 0;
    for (const Row& row : rows) count = std::max(count, row.cells.size());
    std::vector<int> widths(count, 0);
    for (const Row& row : rows)
        for (std::size_t c = 0; c < row.cells.size(); ++c) widths[c] = std::max(widths[c], Width(row.cells[c]));
    int total = 0;
    for (const int w : widths) total += w;
    if (columns <= 0 || total <= columns || count < 2) {
        for (const Row& row : rows) {
            std::string line;
            for (const std::string& cell : row.cells) line += cell;
            WrapLine(line, columns, out);
            AppendNotes(row, columns, out);
        }
        return;
    }
    // Groups of whole columns beside the first.
    const int room = columns - widths[0];
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, last)
    for (std::size_t c = 1; c < count;) {
        if (widths[c] > room) return ListRows(rows, columns, out);
        std::size_t end = c;
        int used = 0;
        while (end < count && used + widths[end] <= room) used += widths[end++];
        groups.push_back({c, end});
        c = end;
    }
    const bool headed = std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.header; });
    // Groups of single columns read worse than a list of named values; a matrix (no names) stays
    // in columns.
    if (headed && count > 3 && groups.size() * 2 > count) return ListRows(rows, columns, out);
    const std::string captionIndent(Indentation(rows.front().cells[0]), ' ');
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) *out += "\n";
        if (!headed)
            *out += captionIndent +
                    (groups[g].second - groups[g].first == 1
                         ? "column " + std::to_string(groups[g].first)
                         : "columns " + std::to_string(groups[g].first) + "–" + std::to_string(groups[g].second - 1)) +
                    " of " + std::to_string(count - 1) + ":\n";
        for (const Row& row : rows) {
            std::string line = Padded(row.cells[0], widths[0]);
            for (std::size_t c = groups[g].first; c < groups[g].second && c < row.cells.size(); ++c)
                line += Padded(row.cells[c], widths[c]);
            *out += TrimRight(line) + "\n";
            if (g == 0) AppendNotes(row, columns, out);
        }
    }
}

}  // namespace

std::string FitText(const std::string& text, int columns) {
    std::string out;
    std::vector<Row> table;
    const auto flush = [&] {
        if (!table.empty()) FitTable(table, columns, &out);
        table.clear();
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool lastWithoutNewline = end == std::string::npos;
        if (lastWithoutNewline) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find(kCell) != std::string::npos) {
            Row row;
            row.header = !line.empty() && line[0] == kHeaderRow;
            row.cells = Cells(line);
            table.push_back(std::move(row));
        } else if (!line.empty() && line[0] == kTableNote && !table.empty()) {
            table.back().notes.push_back(Stripped(line));
        } else {
            flush();
            WrapLine(Stripped(line), columns, &out);
        }
        if (lastWithoutNewline) {
            flush();
            out.pop_back();
        }
    }
    flush();
    return out;
}

int OutputColumns() { return outputColumns; }

void SetOutputColumns(int columns) { outputColumns = std::max(0, columns); }

int OutputColumnsFromEnvironment() {
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long value = std::strtol(columns, &end, 10);
        if (end != columns && *end == '\0' && value > 0 && value < 100000) return static_cast<int>(value);
    }
    return os::StandardOutputColumns();
}

void PrintFitted(const std::string& text) { std::fputs(FitText(text, outputColumns).c_str(), stdout); }

}  // namespace gyracal::cli

/*
 * Reads up to 16 numbers of a matrix from a text file and explains what was wrong with the text.
 * ReadMatrixNumbers converts and notes the offset of each attempt; DescribeMatrixNumbers stores
 * the values, then reopens the file to turn those offsets into lines, columns, quotes and
 * findings. ReadMatrixFile joins the two and tolerates a short or overlong file, reporting it in
 * the result, while ReadNamedMatrixFile builds on it and accepts nothing but 16 finite numbers
 * with no further text.
 */
#include "basic/matrix_file_reader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/input_text.h"

namespace gyracal {
namespace {

// Takes a zero-based index below 16, counted row by row: 6 gives "row 2, column 3".
const char* ElementName(int k) {
    static const char* const kNames[kMatrixFileNumbers] = {
        "row 1, column 1", "row 1, column 2", "row 1, column 3", "row 1, column 4",
        "row 2, column 1", "row 2, column 2", "row 2, column 3", "row 2, column 4",
        "row 3, column 1", "row 3, column 2", "row 3, column 3", "row 3, column 4",
        "row 4, column 1", "row 4, column 2", "row 4, column 3", "row 4, column 4"};
    return kNames[k];
}

// Turns file offsets into places and quotes, reading the file a second time in binary: the offsets
// come in ascending order, so one pass over the bytes up to the last of them does.
class OffsetDescriber {
public:
    explicit OffsetDescriber(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~OffsetDescriber() {
        if (file_ != nullptr) std::fclose(file_);
    }
    OffsetDescriber(const OffsetDescriber&) = delete;
    OffsetDescriber& operator=(const OffsetDescriber&) = delete;

    // The first character at or after `offset` that is not white space; false at the end of the file.
    bool SeekItem(long offset, TextPlace* place) {
        // A file that could not be reopened yields no places: callers get false, and place is left
        // as it was.
        if (file_ == nullptr) return false;
        // Moves forward only. An offset already passed leaves the position alone, so callers must
        // ask in ascending order.
        while (offset_ < offset && Take() != EOF) {
        }
        for (;;) {
            const int c = std::fgetc(file_);
            if (c == EOF) {
                *place = place_;
                return false;
            }
            // The character is looked at and put back, so place_ still points at the item and
            // QuoteItem can read it from its first character.
            std::ungetc(c, file_);
            if (!IsTextSpace(c)) break;
            Take();
        }
        *place = place_;
        return true;
    }

    // The text of the item SeekItem found, without moving on.
    std::string QuoteItem() {
        std::string text;
        // Reads past Take, so offset_ and place_ do not move; the position is restored below to
        // keep them in step with the file. At most one character beyond kQuotedLength is gathered.
        const long at = std::ftell(file_);
        while (text.size() <= kQuotedLength) {
            const int c = std::fgetc(file_);
            if (c == EOF || IsTextSpace(c)) break;
            text += static_cast<char>(c);
        }
        std::fseek(file_, at, SEEK_SET);
        return QuoteText(text);
    }

private:
    // The sole way to advance the counted position: reading past a character without it would
    // shift every later line and column.
    int Take() {
        const int c = std::fgetc(file_);
        if (c == EOF) return c;
        ++offset_;
        if (c == '\n') {
            ++place_.line;
            place_.column = 1;
        } else {
            ++place_.column;
        }
        return c;
    }

    std::FILE* file_;
    long offset_ = 0;
    TextPlace place_;
};

// Expects matrix->count and the values to be set already, and starts to hold the offset of the
// failed attempt as its last entry when fewer than 16 numbers converted.
void Describe(const std::string& path, const std::vector<long>& starts, long end, MatrixFile* matrix) {
    OffsetDescriber describer(path);
    TextPlace place;
    for (int k = 0; k < matrix->count; ++k) {
        const bool found = describer.SeekItem(starts[static_cast<std::size_t>(k)], &place);
        const double value = matrix->matrix[static_cast<std::size_t>(k)];
        // The scan accepts words such as "nan" and "inf" as numbers, so they count as converted
        // and are singled out here.
        if (!found || std::isfinite(value)) continue;
        matrix->findings.push_back({true, place.line, place.column,
                                    std::string("element ") + std::to_string(k + 1) + " (" + ElementName(k) +
                                        ") is not a finite number (\"" + describer.QuoteItem() + "\")",
                                    "non-finite"});
    }
    // For "1 2 x" the attempts begin at 0, 2 and 4 and two numbers convert, so the stop is 4, the
    // place of the "x". With all 16 read, it is where reading ended.
    const long stop = matrix->count < kMatrixFileNumbers ? starts.back() : end;
    // ftell gives -1 when it fails, and then there is no place to describe.
    if (stop < 0) return;
    const bool more = describer.SeekItem(stop, &place);
    if (!more && matrix->count < kMatrixFileNumbers) {
        matrix->findings.push_back({true, 0, 0,
                                    "the file ends after " + std::to_string(matrix->count) +
                                        " number(s): the other elements keep the identity's values",
                                    "count"});
        return;
    }
    // A complete matrix followed by nothing but white space is the normal end, not an early stop.
    if (!more) return;
    matrix->stopped_early = true;
    matrix->stop_line = place.line;
    matrix->stop_column = place.column;
    if (matrix->count < kMatrixFileNumbers) {
        matrix->stop_reason = "\"" + describer.QuoteItem() + "\" is not a number; element " +
                              std::to_string(matrix->count + 1) + " and those after it keep the identity's values";
        matrix->findings.push_back({true, 0, 0,
                                    "only " + std::to_string(matrix->count) +
                                        " number(s) are read: the other elements keep the identity's values",
                                    "count"});
    } else {
        matrix->stop_reason = "the matrix is complete after 16 numbers; the rest of the file is not read";
    }
}

}  // namespace

int ReadMatrixNumbers(std::FILE* file, MatrixPrecision precision, double* values, std::vector<long>* starts) {
    int count = 0;
    while (count < kMatrixFileNumbers) {
        // Noted before the attempt, so a failed one leaves its own offset behind as the extra last
        // entry.
        if (starts != nullptr) starts->push_back(std::ftell(file));
        if (precision == MatrixPrecision::Single) {
            // Single precision on purpose: the stored matrix carries float values, as the host wrote them.
            float value = 0.0f;
            // The blank after the conversion skips white space, line ends included, which puts the
            // next noted offset on the next item. Both a mismatch and the end of the file give a
            // result other than 1.
            if (std::fscanf(file, "%f ", &value) != 1) break;
            values[count] = static_cast<double>(value);
        } else {
            double value = 0.0;
            if (std::fscanf(file, "%lf ", &value) != 1) break;
            values[count] = value;
        }
        ++count;
    }
    return count;
}

MatrixFile ReadMatrixFile(const std::string& path, MatrixPrecision precision) {
    MatrixFile matrix;
    matrix.path = path;
    // Checked before fopen, so a path refused here is not opened at all.
    matrix.error = SpecialFileReason(path);
    if (!matrix.error.empty()) return matrix;
    // Opened as the run opens its current-matrix file (text mode).
    std::FILE* file = std::fopen(path.c_str(), "r");
    std::error_code ignored;
    // On some platforms fopen succeeds on a directory, hence the second test; the handle must then
    // be closed here. The error_code overload keeps the test from throwing.
    if (file == nullptr || std::filesystem::is_directory(path, ignored)) {
        if (file != nullptr) std::fclose(file);
        matrix.error = UnreadableFileReason(path);
        if (matrix.error.empty()) matrix.error = "cannot be opened";
        return matrix;
    }
    std::vector<long> starts;
    double values[kMatrixFileNumbers];
    const int count = ReadMatrixNumbers(file, precision, values, &starts);
    // The end offset has to be taken while the file is still open.
    const long end = std::ftell(file);
    std::fclose(file);
    DescribeMatrixNumbers(path, values, count, starts, end, &matrix);
    return matrix;
}

// On failure *matrix is left untouched and error, when given, receives the path and the reason.
// Either pointer may be null.
bool ReadNamedMatrixFile(const std::string& path, Matrix4* matrix, std::string* error) {
    const MatrixFile file = ReadMatrixFile(path, MatrixPrecision::Double);
    std::string why;
    if (!file.readable) {
        why = file.error.empty() ? "cannot be opened" : file.error;
    } else if (file.count != kMatrixFileNumbers || file.stopped_early) {
        why = std::to_string(file.count) + " numbers, 16 are needed (row by row)";
        if (file.stopped_early)
            why += "; reading stopped at line " + std::to_string(file.stop_line) + ", column " +
                   std::to_string(file.stop_column) + ": " + file.stop_reason;
    } else {
        // Stops at the first bad element, since why is then no longer empty. Index 6 is reported
        // as number 7, row 2, column 3.
        for (int k = 0; k < kMatrixFileNumbers && why.empty(); ++k)
            if (!std::isfinite(file.matrix[static_cast<std::size_t>(k)]))
                why = "number " + std::to_string(k + 1) + " (row " + std::to_string(k / 4 + 1) + ", column " +
                      std::to_string(k % 4 + 1) + ") is not finite";
    }
    if (!why.empty()) {
        if (error != nullptr) *error = path + ": " + why;
        return false;
    }
    if (matrix != nullptr) *matrix = file.matrix;
    return true;
}

void DescribeMatrixNumbers(const std::string& path, const double* values, int count, const std::vector<long>& starts,
                           long end, MatrixFile* matrix) {
    matrix->path = path;
    matrix->readable = true;
    matrix->count = count;
    // Elements from count on keep what the caller's matrix held. The copy has to come before
    // Describe, which reads the count and the values back from matrix.
    for (int k = 0; k < count; ++k) matrix->matrix[static_cast<std::size_t>(k)] = values[k];
    Describe(path, starts, end, matrix);
}

}  // namespace gyracal

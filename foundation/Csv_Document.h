#pragma once
// A small CSV reader for the hearing-test data files: comma separated, the
// first line holds the column labels, every later line is one row. Cells are
// not trimmed; quoted cells may hold commas and doubled quotes; CR LF line
// ends and a leading byte-order mark are accepted. Empty lines (nothing but
// blanks, tabs or a CR) are skipped wherever they are, as spreadsheets and
// editors often end a file with one; row line numbers still count them.
// UTF-16 text and text holding zero bytes are not parsed: the document says
// which it was.

#include "foundation/Str.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct Csv_Document {
    enum : int32_t {
        k_loaded = 0,
        k_missing = -2,
        k_unreadable = -3,
        k_utf16 = -4,    ///< UTF-16 text (a byte-order mark, or zero bytes between ASCII)
        k_not_text = -5, ///< zero bytes in the text: a binary file
    };

    int32_t status = k_loaded;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> rows;
    /// The file line (1-based, the labels on line 1) each row starts on.
    std::vector<int32_t> row_lines;

    std::size_t row_count() const noexcept { return rows.size(); }
};

/// Parses CSV text held in memory (UTF-8 or ASCII; the status tells UTF-16
/// and binary text apart, with no rows).
Csv_Document parse_csv_text(std::string_view text);
/// Reads a CSV file (at most 64 MiB, as every whole-file read).
Csv_Document read_csv_file(const sz::string& path);
/// The same document, read and parsed once for the process while the file
/// stays as it was (its identity, `file_identity`, unchanged since a read
/// that found its last change a second or more past): every core of a
/// plug-in host reads the same reference and profile files. A file changed
/// just before is read each time; a document that is not loaded is made for
/// the call and not kept. Never null. [main-thread, timer-thread & not audio-thread]
std::shared_ptr<const Csv_Document> shared_csv_file(const sz::string& path);
/// How many times `shared_csv_file` read a file (for tests). [any-thread]
std::size_t csv_file_cache_reads() noexcept;

/// The floats of columns 0..columns-1 of every row, converted as the standard
/// string-to-float conversion does in the "C" locale (leading blanks skipped,
/// trailing text ignored). False with `error` naming the file line (as a
/// text editor counts it) and the column (1-based, followed by its entry of
/// `column_names` in brackets when there is one) when a line is too short
/// or a cell holds no number, e.g.
/// `line 3, column 2 (left ear): "abc" is not a number`. A cell of those
/// columns that holds a ';' or a tab between its characters refuses the
/// document with what was found and what to do (a spreadsheet saved with
/// another separator would otherwise read as a number and its tail).
bool csv_float_columns(const Csv_Document& doc, std::size_t columns, std::vector<std::vector<float>>& out,
                       std::string& error, std::span<const char* const> column_names = {});
/// "line L" for row `row` of the document (the row count past the labels
/// when the document did not record its lines).
std::string csv_row_line(const Csv_Document& doc, std::size_t row);
/// "column C" with its name, as `csv_float_columns` writes it.
std::string csv_column_text(std::size_t column, std::span<const char* const> column_names);

#pragma once
// A small CSV reader for the hearing-test data files: comma separated, the
// first line holds the column labels, every later line is one row. Cells are
// not trimmed; quoted cells may hold commas and doubled quotes; CR LF line
// ends and a leading byte-order mark are accepted; the final line end adds no
// row. An empty line in the middle is a row with one empty cell (its numbers
// then do not convert, so the file is refused with a clear message).

#include "foundation/Str.h"

#include <cstdint>
#include <string>
#include <vector>

struct Csv_Document {
    enum : int32_t { k_loaded = 0, k_missing = -2, k_unreadable = -3 };

    int32_t status = k_loaded;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> rows;

    std::size_t row_count() const noexcept { return rows.size(); }
};

/// Parses CSV text held in memory.
Csv_Document parse_csv_text(std::string_view text);
/// Reads a CSV file (at most 64 MiB, as every whole-file read).
Csv_Document read_csv_file(const sz::string& path);

/// The floats of columns 0..columns-1 of every row, converted as the standard
/// string-to-float conversion does in the "C" locale (leading blanks skipped,
/// trailing text ignored). False with `error` naming the row (1-based, as a
/// text editor counts the data lines) and the column when a row is too short
/// or a cell holds no number.
bool csv_float_columns(const Csv_Document& doc, std::size_t columns, std::vector<std::vector<float>>& out,
                       std::string& error);

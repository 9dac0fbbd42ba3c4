/*
 * Turns CSV text into labels and rows in one pass over the characters, caches parsed files for the
 * process, and converts rows into columns of floats. A document travels from the file read through
 * the parser into the cache, which hands out shared read-only pointers, so an evicted document
 * lives on with whoever still holds it. The conversion relies on the line numbers the parser
 * recorded to word its errors. The cache is guarded by one mutex, which is not held while a file
 * is read.
 */
#include "foundation/Csv_Document.h"

#include "foundation/Files.h"
#include "foundation/Number_Text.h"
#include "foundation/Text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

/// k_utf16 or k_not_text when the text cannot be CSV in UTF-8, else k_loaded.
int32_t text_kind(std::string_view text) noexcept {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return Csv_Document::k_utf16;
    if (text.find('\0') == std::string_view::npos) return Csv_Document::k_loaded;
    // ASCII saved as UTF-16 without a byte-order mark: every other byte is zero.
    if (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0')) return Csv_Document::k_utf16;
    // Reached when the first two bytes do not tell: 'a' followed by a zero counts as UTF-16, while
    // "ab" followed by a zero ends here.
    return Csv_Document::k_not_text;
}

} // namespace

Csv_Document parse_csv_text(std::string_view text) {
    Csv_Document doc;
    doc.status = text_kind(text);
    if (doc.status != Csv_Document::k_loaded) return doc;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> line;
    std::string cell;
    bool quoted = false;
    bool any_line = false;
    bool blank = true;      // the current line holds nothing but blanks so far
    int32_t file_line = 1;  // the line being read
    int32_t row_start = 1;  // where the current row began
    // Finishes the last cell and then the line. The first line to get here becomes the labels,
    // even when blank lines precede it. The moved-from cell and line are cleared because a move
    // leaves their contents unspecified.
    auto end_line = [&] {
        line.push_back(std::move(cell));
        cell.clear();
        if (!any_line) {
            doc.labels = std::move(line);
        } else {
            doc.rows.push_back(std::move(line));
            doc.row_lines.push_back(row_start);
        }
        line.clear();
        any_line = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++file_line;
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" in quotes gives a"b. The second quote is
                // skipped so that it does not end the cell.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.push_back(c);
            }
            continue;
        }
        if (c != '\n' && !is_blank(c)) blank = false;
        // A quote opens quoting only at the very start of a cell; in 5" or after a leading blank
        // it is an ordinary character. It has already marked the line as not blank, so a line
        // holding just "" becomes a row with one empty cell.
        if (c == '"' && cell.empty()) {
            quoted = true;
        } else if (c == ',') {
            line.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n') {
            if (blank) {
                // Drops the blanks gathered on the skipped line, which would otherwise lead the
                // first cell of the next one. No cells can be pending in `line`, since a comma
                // makes a line non-blank.
                cell.clear();
            } else {
                end_line();
            }
            blank = true;
            row_start = file_line;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CR LF: the CR belongs to the line end
        } else {
            cell.push_back(c);
        }
    }
    // Ends a last line that has no line feed. After a final line feed `blank` is true again, so no
    // extra row appears.
    if (!blank) end_line();
    return doc;
}

Csv_Document read_csv_file(const sz::string& path) {
    Csv_Document doc;
    if (!path_exists(path)) {
        doc.status = Csv_Document::k_missing;
        return doc;
    }
    sz::string text;
    if (!read_file_text(path, text)) {
        doc.status = Csv_Document::k_unreadable;
        return doc;
    }
    doc = parse_csv_text(as_view(text));
    return doc;
}

namespace {

/// The process's parsed CSV files, by path: each with the identity the file
/// had before its read, and whether that identity alone tells it unchanged.
struct Csv_Cache {
    struct Entry {
        std::shared_ptr<const Csv_Document> doc;
        File_Identity identity;
        uint64_t last_use = 0;
    };
    std::mutex mutex;
    std::vector<std::pair<std::string, Entry>> files;
    // Counts up on each hit and each insertion; an entry's `last_use` is a copy of it, so the
    // smallest value marks the entry unused for longest.
    uint64_t uses = 0;
};

constexpr std::size_t k_csv_cache_entries = 16;
constexpr int64_t k_csv_settled_ns = 1'000'000'000;

Csv_Cache& csv_cache() {
    static Csv_Cache c;
    return c;
}

std::atomic<std::size_t> g_csv_reads{0};

} // namespace

std::shared_ptr<const Csv_Document> shared_csv_file(const sz::string& path) {
    Csv_Cache& c = csv_cache();
    const std::string key(as_view(path));
    File_Identity identity;
    // Taken before the read on purpose: if the file changes while it is being read, the entry
    // keeps the older identity, the next call finds a mismatch and reads again.
    const bool identified = file_identity(path, identity);
    if (identified) {
        std::lock_guard lock(c.mutex);
        for (auto& [p, e] : c.files)
            if (p == key && e.identity == identity) {
                e.last_use = ++c.uses;
                return e.doc;
            }
    }
    g_csv_reads.fetch_add(1, std::memory_order_relaxed);
    auto doc = std::make_shared<const Csv_Document>(read_csv_file(path));
    // The lock was released for the read, so two threads may read the same file at once. Removing
    // the path's entry first keeps one entry per path; the later thread's document replaces the
    // earlier one.
    std::lock_guard lock(c.mutex);
    std::erase_if(c.files, [&](const auto& f) { return f.first == key; });
    // Only a file settled before its read is known unchanged by its identity.
    if (doc->status != Csv_Document::k_loaded || !identified || !identity_settled(identity, k_csv_settled_ns))
        return doc;
    // Makes room by dropping the least recently used entry: of last uses 7, 3 and 5, the one with
    // 3 goes.
    if (c.files.size() >= k_csv_cache_entries)
        c.files.erase(std::min_element(c.files.begin(), c.files.end(), [](const auto& a, const auto& b) {
            return a.second.last_use < b.second.last_use;
        }));
    c.files.push_back({key, {doc, identity, ++c.uses}});
    return doc;
}

std::size_t csv_file_cache_reads() noexcept { return g_csv_reads.load(std::memory_order_relaxed); }

namespace {

/// "';'" or "tabs" when one of the first `columns` cells holds that
/// separator between other characters (a file saved with it, whose decimal
/// commas may even split it into the right number of cells), else null.
const char* other_separator(const std::vector<std::string>& row, std::size_t columns) noexcept {
    for (std::size_t c = 0; c < row.size() && c < columns; ++c) {
        const std::string_view cell = trim_view(row[c], cs_whitespace);
        if (cell.find(';') != std::string_view::npos) return "';'";
        if (cell.find('\t') != std::string_view::npos) return "tabs";
    }
    return nullptr;
}

} // namespace

std::string csv_row_line(const Csv_Document& doc, std::size_t row) {
    const int64_t line = row < doc.row_lines.size() ? doc.row_lines[row] : static_cast<int64_t>(row) + 2;
    return "line " + std::to_string(line);
}

std::string csv_column_text(std::size_t column, std::span<const char* const> column_names) {
    std::string text = "column " + std::to_string(column + 1);
    if (column < column_names.size() && column_names[column] && column_names[column][0] != '\0')
        text.append(" (").append(column_names[column]).append(")");
    return text;
}

bool csv_float_columns(const Csv_Document& doc, std::size_t columns, std::vector<std::vector<float>>& out,
                       std::string& error, std::span<const char* const> column_names) {
    // Every failure below resets `out` to the same empty columns, so a caller never sees part of a
    // document.
    out.assign(columns, {});
    for (auto& c : out) c.reserve(doc.rows.size());
    for (std::size_t r = 0; r < doc.rows.size(); ++r) {
        const auto& row = doc.rows[r];
        // Checked before the cell count, so a row such as 1;2 is reported for its separator and
        // not as having 1 of 2 values.
        if (const char* sep = other_separator(row, columns)) {
            error = std::string("values are separated by ") + sep +
                    ": save the file as comma-separated with decimal points";
            out.assign(columns, {});
            return false;
        }
        if (row.size() == 1 && row[0].empty() && columns > 1) {
            error = csv_row_line(doc, r) + " is empty";
            out.assign(columns, {});
            return false;
        }
        // Only short rows are refused; cells beyond `columns` are ignored.
        if (row.size() < columns) {
            error = csv_row_line(doc, r) + " has " + std::to_string(row.size()) + " of " + std::to_string(columns) +
                    " values";
            out.assign(columns, {});
            return false;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            float v = 0.0f;
            if (!read_float_prefix(row[c], v)) {
                error = csv_row_line(doc, r) + ", " + csv_column_text(c, column_names) + ": \"" + row[c] +
                        "\" is not a number";
                out.assign(columns, {});
                return false;
            }
            out[c].push_back(v);
        }
    }
    return true;
}

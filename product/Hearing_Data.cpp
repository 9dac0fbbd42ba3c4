/*
 * Loads a reference curve, a two-ear profile and named frequency lists from CSV and YAML. The file
 * loaders check existence and size, fetch a shared parsed document and hand it to a reader that
 * needs no file access. Each reader builds its result in a local object and moves it out at the
 * end, which is how a failure leaves the caller's data alone. Curve values are checked for
 * finiteness before sorting, because the comparison needs ordered numbers.
 */
#include "product/Hearing_Data.h"

#include "foundation/YAML_Document.h"
#include "foundation/YAML_File_Cache.h"
#include "foundation/Files.h"
#include "foundation/Number_Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace QEV::CORE::IMPL {
namespace {

/// The file's size, or -1 when it cannot be told.
int64_t file_size(const sz::string& path) noexcept {
    // The error_code form reports failure without throwing. The resulting -1 is below each size
    // limit, so an unknown size passes the check and the load itself decides.
    std::error_code ec;
    const auto n = std::filesystem::file_size(std::filesystem::path(std::string(as_view(path))), ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

/// Reads a CSV file after checking its size.
int32_t read_csv_checked(const sz::string& path, int64_t max_bytes, std::shared_ptr<const Csv_Document>& shared,
                         std::string& error) {
    if (!path_exists(path)) {
        error = "file not found";
        return k_data_missing;
    }
    // The size is checked before the shared parse, so a file found too large is not read into
    // memory.
    const int64_t size = file_size(path);
    if (size > max_bytes) {
        error = "the file is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(max_bytes) +
                ")";
        return k_data_too_large;
    }
    // Parsed once for the process while the file stays as it is: every
    // instance a host opens reads the same reference and profile.
    shared = shared_csv_file(path);
    const Csv_Document& doc = *shared;
    // The file may have disappeared since the existence check above.
    if (doc.status == Csv_Document::k_missing) {
        error = "file not found";
        return k_data_missing;
    }
    if (doc.status == Csv_Document::k_utf16) {
        error = "UTF-16 text: save as UTF-8";
        return k_data_invalid;
    }
    if (doc.status == Csv_Document::k_not_text) {
        error = "not a text file: save it as comma-separated text (CSV, UTF-8)";
        return k_data_invalid;
    }
    // Any other status than loaded is refused, so k_data_ok means that shared points to a usable
    // document.
    if (doc.status != Csv_Document::k_loaded) {
        error = "file could not be read";
        return k_data_unreadable;
    }
    return k_data_ok;
}

/// The columns of a profile file, as a message names them.
constexpr const char* k_profile_columns[] = {"frequency in Hz", "left ear in dB HL", "right ear in dB HL"};
constexpr const char* k_ref_columns[] = {"frequency in Hz", "level in dB"};

/// False with `error` naming the line and column of the first value that is
/// not finite.
bool all_finite(const Csv_Document& doc, const std::vector<std::vector<float>>& cols, std::string& error,
                std::span<const char* const> names) {
    // Goes row by row, so the value reported is the first in reading order, not the first of a
    // column.
    for (std::size_t r = 0; r < doc.rows.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (r < cols[c].size() && !std::isfinite(cols[c][r])) {
                error = csv_row_line(doc, r) + ", " + csv_column_text(c, names) + ": \"" + doc.rows[r][c] +
                        "\" is not a usable number";
                return false;
            }
    return true;
}

} // namespace

// The values must not be NaN, which would break the ordering the sort relies on; both CSV readers
// check this first.
void sort_fm_items(std::vector<FM_ITEM>& items) {
    std::stable_sort(items.begin(), items.end(), [](const FM_ITEM& a, const FM_ITEM& b) { return a.fq < b.fq; });
}

int32_t read_ref_curve(const Csv_Document& doc, Ref_Curve& out, std::string& error) {
    std::vector<std::vector<float>> cols;
    // The finiteness check runs only after the conversion succeeded, so error keeps the message of
    // the first failing step.
    if (!csv_float_columns(doc, 2, cols, error, k_ref_columns) || !all_finite(doc, cols, error, k_ref_columns))
        return k_data_invalid;
    const std::size_t n = cols[0].size();
    std::vector<FM_ITEM> pts(n);
    Ref_Curve r;
    for (std::size_t i = 0; i < n; ++i) {
        pts[i] = {cols[0][i], cols[1][i]};
        // The range begins at the defaults of Ref_Curve and only widens. A single point of 120 dB
        // therefore gives mag_min 100 and mag_max 120, and a curve without points keeps the
        // defaults.
        r.fq_min = std::min(r.fq_min, pts[i].fq);
        r.fq_max = std::max(r.fq_max, pts[i].fq);
        r.mag_min = std::min(r.mag_min, pts[i].mag);
        r.mag_max = std::max(r.mag_max, pts[i].mag);
    }
    // Frequency and level are sorted as one item and split afterwards, which keeps each level with
    // its frequency.
    sort_fm_items(pts);
    r.fq.resize(n);
    r.mag.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        r.fq[i] = pts[i].fq;
        r.mag[i] = pts[i].mag;
    }
    out = std::move(r);
    return k_data_ok;
}

int32_t load_ref_curve(const sz::string& path, Ref_Curve& out, std::string& error) {
    std::shared_ptr<const Csv_Document> doc;
    const int32_t s = read_csv_checked(path, k_max_ref_bytes, doc, error);
    // The document is dereferenced only when the status is good; on an early failure doc is still
    // null.
    return s != k_data_ok ? s : read_ref_curve(*doc, out, error);
}

int32_t read_profile(const Csv_Document& doc, Profile_Points& out, std::string& error) {
    // Checked before the conversion, so an overlong table costs no column building.
    if (doc.row_count() > k_max_profile_rows) {
        error = "too many rows (" + std::to_string(doc.row_count()) + ", at most " +
                std::to_string(k_max_profile_rows) + ")";
        return k_data_too_large;
    }
    std::vector<std::vector<float>> cols;
    if (!csv_float_columns(doc, 3, cols, error, k_profile_columns) ||
        !all_finite(doc, cols, error, k_profile_columns))
        return k_data_invalid;
    const std::size_t n = cols[0].size();
    Profile_Points p;
    for (int e = 0; e < 2; ++e) {
        p.ear[e].resize(n);
        // Both ears share column 0; the left ear takes its levels from column 1, the right from
        // column 2.
        for (std::size_t i = 0; i < n; ++i) p.ear[e][i] = {cols[0][i], cols[static_cast<std::size_t>(e) + 1][i]};
        sort_fm_items(p.ear[e]);
    }
    // Both ears hold the same frequencies in the same order, so looking at ear 0 is enough.
    // Sorting has put equal values side by side, and the test against the last entry stores each
    // once: 500, 1000, 1000, 1000 gives a single 1000.
    for (std::size_t i = 1; i < n; ++i)
        if (p.ear[0][i].fq == p.ear[0][i - 1].fq && (p.duplicates.empty() || p.duplicates.back() != p.ear[0][i].fq))
            p.duplicates.push_back(p.ear[0][i].fq);
    // Tells a file without content from one with labels but no rows; both give empty ears and
    // k_data_ok.
    p.empty_file = doc.labels.empty() && doc.rows.empty();
    out = std::move(p);
    return k_data_ok;
}

int32_t load_profile(const sz::string& path, Profile_Points& out, std::string& error) {
    std::shared_ptr<const Csv_Document> doc;
    const int32_t s = read_csv_checked(path, k_max_profile_bytes, doc, error);
    return s != k_data_ok ? s : read_profile(*doc, out, error);
}

int32_t read_sub_profiles_text(std::string_view text, std::vector<Sub_Profile>& out, std::string& error) {
    YAML_Text doc;
    parse_yaml_text(doc, text);
    return read_sub_profiles_doc(doc, out, error);
}

int32_t read_sub_profiles_doc(const YAML_Text& doc, std::vector<Sub_Profile>& out, std::string& error) {
    // The parser's own message is passed on if it left one.
    if (doc.status != YAML_Text::k_loaded) {
        error = doc.error.empty() ? "the text is not YAML" : std::string(as_view(doc.error));
        return k_data_invalid;
    }
    const YAML_Node& root = doc.root;
    // Only a missing root or an empty scalar is refused here. Any other root that is not a map
    // skips the block below and gives an empty list with k_data_ok.
    if (!root.valid() || (root.is_scalar() && root.val().empty())) {
        error = "empty document";
        return k_data_invalid;
    }
    std::vector<Sub_Profile> list;
    if (root.is_map()) {
        for (const auto& [key, node] : root.children()) {
            // Tested before the entry is added, so exactly six keys raise no message and the
            // seventh ends the loop.
            if (list.size() == k_max_sub_profiles) {
                error += "entries after the sixth dropped; ";
                break;
            }
            Sub_Profile sp;
            sp.name = key;
            if (node.is_seq()) {
                for (std::size_t k = 0; k < node.size(); ++k) {
                    const YAML_Node& item = node.at(k);
                    float f = 0.0f;
                    // Zero, negative and non-finite numbers are skipped like text, which also
                    // keeps NaN out of the sort below.
                    if (item.is_scalar() && read_float_prefix(item.view(), f) && std::isfinite(f) && f > 0.0f) {
                        sp.fq.push_back(f);
                    } else {
                        // Notes are appended and the result stays k_data_ok, so callers must judge
                        // success by the status, not by an empty error. The index counts from 0:
                        // the third item of "low" is named [low][2].
                        error += "[" + std::string(as_view(key)) + "][" + std::to_string(k) + "] is not a frequency; ";
                    }
                }
                std::stable_sort(sp.fq.begin(), sp.fq.end());
            }
            // A key whose value is no list is still added, with no frequencies, and counts towards
            // the limit.
            list.push_back(std::move(sp));
        }
    }
    out = std::move(list);
    return k_data_ok;
}

int32_t load_sub_profiles_file(const sz::string& path, std::vector<Sub_Profile>& out, std::string& error) {
    if (!path_exists(path)) {
        error = "file not found";
        return k_data_missing;
    }
    // The limit is the one used for reference files. An unknown size of -1 passes, as with the CSV
    // files.
    if (file_size(path) > k_max_ref_bytes) {
        error = "file too large";
        return k_data_too_large;
    }
    // Parsed once for the process while the file stays as it is.
    const std::shared_ptr<const YAML_Document> doc = shared_yaml_file(path);
    // Only failures to get at the file are answered here. Text that is not valid YAML goes on to
    // the reader, which returns k_data_invalid.
    if (doc->status == YAML_Text::k_missing || doc->status == YAML_Text::k_unreadable) {
        error = "file could not be read";
        return k_data_unreadable;
    }
    return read_sub_profiles_doc(*doc, out, error);
}

} // namespace QEV::CORE::IMPL

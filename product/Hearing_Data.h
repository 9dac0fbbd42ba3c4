#pragma once
// The hearing-test data files and their readers: the reference curve
// ("h_ref.csv": frequency, level), the sub-profile list ("sub_profiles.yaml":
// named lists of test frequencies) and user profiles (CSV: frequency, left
// level, right level). Levels are hearing levels in dB HL.
//
// Every reader returns a status and leaves its output as a complete result
// or as it was; none throws. Numbers are read in the "C" locale; a value
// that is not a finite number refuses the file (or, in the sub-profile list,
// the item). Points are sorted by ascending frequency with a stable sort, so
// points of equal frequency keep their file order.
//
// Threads: no state; the loaders run on the thread that calls them
// (start-up, timer 0).

#include "foundation/Csv_Document.h"
#include "foundation/Str.h"
#include "foundation/YAML_Document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QEV::CORE::IMPL {

/// One point of a frequency curve.
struct FM_ITEM {
    float fq = 0.0f;  ///< Hz
    float mag = 0.0f; ///< dB
};

/// One named set of test frequencies (Hz, ascending).
struct Sub_Profile {
    sz::string name;
    std::vector<float> fq;
};

/// The reference curve with its range (the range starts at 100000, 0, 100,
/// -100 and takes in every point).
struct Ref_Curve {
    std::vector<float> fq;  ///< Hz, ascending
    std::vector<float> mag; ///< dB, one per frequency
    float fq_min = 100000.0f;
    float fq_max = 0.0f;
    float mag_min = 100.0f;
    float mag_max = -100.0f;
};

/// One user profile: the points of each ear (0 left, 1 right), ascending.
struct Profile_Points {
    std::vector<FM_ITEM> ear[2];
    /// The frequencies that occur on more than one row, ascending, each once.
    std::vector<float> duplicates;
    /// The file holds no line at all (or blank lines only), not even labels.
    bool empty_file = false;
};

/// Results of the readers.
enum Data_Status : int32_t {
    k_data_ok = 0,
    k_data_missing = -2,    ///< no file at the path
    k_data_unreadable = -3, ///< the file could not be read
    k_data_invalid = -4,    ///< short row, not a number, not finite, or not the expected shape
    k_data_too_large = -5,  ///< larger than the reader takes
};

/// Largest profile file and row count taken (a hearing test has a few dozen rows).
inline constexpr int64_t k_max_profile_bytes = 1 << 20;
inline constexpr std::size_t k_max_profile_rows = 4096;
/// Largest reference file taken.
inline constexpr int64_t k_max_ref_bytes = 4 << 20;
/// At most this many sub-profiles are taken (the selection offers six).
inline constexpr std::size_t k_max_sub_profiles = 6;

/// Sorts by ascending frequency; equal frequencies keep their order.
void sort_fm_items(std::vector<FM_ITEM>& items);

/// The reference curve of a CSV document (column 0 frequency, 1 level,
/// further columns ignored). On failure `out` is left as it was and `error`
/// names the row.
[[nodiscard]] int32_t read_ref_curve(const Csv_Document& doc, Ref_Curve& out, std::string& error);
/// The same from a file.
[[nodiscard]] int32_t load_ref_curve(const sz::string& path, Ref_Curve& out, std::string& error);

/// A user profile of a CSV document (columns 0, 1, 2; further ignored).
/// A label line alone gives two empty ears. On failure `out` is left as it
/// was.
[[nodiscard]] int32_t read_profile(const Csv_Document& doc, Profile_Points& out, std::string& error);
/// The same from a file.
[[nodiscard]] int32_t load_profile(const sz::string& path, Profile_Points& out, std::string& error);

/// The sub-profile list of a YAML text: each key of the top-level map is a
/// name, its value a list of frequencies; a key without a list gives an empty
/// list, a root that is not a map gives no entries. Items that are not a
/// positive finite number are skipped (`error` names them, the result stays
/// k_data_ok); every list is sorted ascending; entries past the sixth are
/// dropped (named in `error`). On a failed load `out` is left as it was.
[[nodiscard]] int32_t read_sub_profiles_text(std::string_view text, std::vector<Sub_Profile>& out,
                                             std::string& error);
/// The same from a parsed text (its status not 0: k_data_invalid).
[[nodiscard]] int32_t read_sub_profiles_doc(const YAML_Text& doc, std::vector<Sub_Profile>& out, std::string& error);
/// The same from a file, parsed once for the process while it stays as it
/// is (`shared_yaml_file`).
[[nodiscard]] int32_t load_sub_profiles_file(const sz::string& path, std::vector<Sub_Profile>& out,
                                             std::string& error);

} // namespace QEV::CORE::IMPL

// The two hearing-test profiles: choosing a file, reading it ("HT User
// Data"), outlier removal ("PP User Data"), reduction to a sub-profile ("SP
// User Data") and the curve on the grid ("XS User Data").
//
// A file newly chosen in the browser is read before it is taken: when it is
// refused or gives no point to correct with, the slot keeps its location and
// the profile in use, and the info text says what was wrong with the chosen
// file. A file that is taken is one undo step: Undo brings back the location
// before it, whose file is then read again.
//
// Whatever goes wrong with a profile that is loaded, the grid never keeps the
// previous profile's curve under the new name: a location outside the slot's
// folder, a missing or broken file (a stored location whose file has changed
// since) reads the default profile instead (or, when that fails too, leaves
// the profile empty), an ear without usable points gets a flat curve that
// corrects nothing, and the info text says which happened. Data that is
// used but changed or doubtful is named there too: a frequency given twice,
// levels outside an audiometer's range, points left out as outliers.

#include "product/ORVA.h"

#include "core/FS_Type.h"
#include "dsplib/intp_monotone_cubic.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "params/List_Index.h"
#include "product/Profile_Steps.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace QEV::CORE::IMPL {
namespace {

constexpr std::size_t k_info_max_chars = 40;
/// An audiometer's range of hearing levels; a level outside it is used as
/// given but named in the info text.
constexpr float k_audiometer_min_db = -10.0f;
constexpr float k_audiometer_max_db = 120.0f;
/// Points named in one note of the info text before "…".
constexpr std::size_t k_note_max_points = 4;

/// Why a profile file was not taken, in the user's words.
std::string load_problem(int32_t status, const std::string& error) {
    switch (status) {
    case k_data_missing: return "file not found";
    case k_data_unreadable: return "the file could not be read";
    default: return error.empty() ? std::string("the file is not a hearing-test table") : error;
    }
}

/// "125, 250 Hz" for up to four frequencies, then "…".
std::string frequency_list(const std::vector<float>& fq) {
    std::string text;
    for (std::size_t i = 0; i < fq.size() && i < 4; ++i) {
        if (i > 0) text += ", ";
        text += format_str("%g", static_cast<double>(fq[i])).c_str();
    }
    if (fq.size() > 4) text += ", \xE2\x80\xA6";
    return text + " Hz";
}

/// The normal form of `root`/`loc`.csv, or "" when it would leave `root`.
std::string profile_path_inside(const sz::string& root, const sz::string& loc) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(std::string(as_view(root))).lexically_normal();
    // "Test.CSV": a file the browser listed with its own extension.
    sz::string file = root;
    file.append("/").append(loc);
    const fs::path full = fs::path(std::string(as_view(listed_file_path(as_view(file), "csv", {})))).lexically_normal();
    const fs::path rel = full.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return {};
    return full.string();
}

/// The file of a profile location, or "" when the location leaves `root`.
std::string profile_file(const sz::string& root, const sz::string& loc) {
    return location_stays_inside(as_view(loc)) ? profile_path_inside(root, loc) : std::string();
}

const char* ear_name(int e) { return e == 0 ? "left" : "right"; }

/// "%g" of a level or frequency.
std::string number_text(float v) { return format_str("%g", static_cast<double>(v)).c_str(); }

/// Joins up to k_note_max_points items with ", ", then "…".
std::string item_list(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < k_note_max_points; ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    if (items.size() > k_note_max_points) text += ", \xE2\x80\xA6";
    return text;
}

/// The note on levels outside an audiometer's range among the points the
/// curve is drawn through (`fq`, `mag` per ear), "" when there is none. A
/// point left out (an outlier, an ignored repeated line, a frequency that is
/// no test frequency) is named by its own note only.
std::string range_note(const std::vector<float> (&fq)[2], const std::vector<float> (&mag)[2]) {
    std::vector<std::string> items;
    for (int e = 0; e < 2; ++e)
        for (std::size_t i = 0; i < fq[e].size() && i < mag[e].size(); ++i)
            if (mag[e][i] < k_audiometer_min_db || mag[e][i] > k_audiometer_max_db)
                items.push_back(number_text(fq[e][i]) + " Hz " + ear_name(e) + " " + number_text(mag[e][i]) +
                                " dB HL");
    if (items.empty()) return {};
    return format_str("outside an audiometer's range (%g to %g dB HL), used as given: %s",
                      static_cast<double>(k_audiometer_min_db), static_cast<double>(k_audiometer_max_db),
                      item_list(items).c_str())
        .c_str();
}

/// Why a profile that reads gives nothing to correct, "" when some point
/// of it lies at a test frequency (entry 0 of `sub_profiles`; without a
/// list every point counts).
std::string no_usable_points(const Profile_Points& points, const std::vector<Sub_Profile>& sub_profiles) {
    if (points.empty_file) return "no data: the file is empty";
    if (points.ear[0].empty()) return "no data: the file has no rows below its column labels";
    if (sub_profiles.empty() || sub_profiles.front().fq.empty()) return {};
    const std::vector<float>& test_fq = sub_profiles.front().fq;
    const std::vector<float> fq = distinct_frequencies(points.ear[0]);
    for (float f : fq)
        if (std::find(test_fq.begin(), test_fq.end(), f) != test_fq.end()) return {};
    return format_str("no usable data: none of its frequencies (%s) is a test frequency (%g to %g Hz)",
                      frequency_list(fq).c_str(), static_cast<double>(test_fq.front()),
                      static_cast<double>(test_fq.back()))
        .c_str();
}

/// The note on points the outlier rule left out of `kept` (a subsequence of
/// `in` per ear), "" when none was.
std::string outlier_note(const std::vector<FM_ITEM> (&in)[2], const std::vector<FM_ITEM> (&kept)[2], float threshold) {
    std::vector<std::string> items;
    for (int e = 0; e < 2; ++e) {
        const std::vector<FM_ITEM>& pts = in[e];
        std::size_t k = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (k < kept[e].size() && kept[e][k].fq == pts[i].fq && kept[e][k].mag == pts[i].mag) {
                ++k;
                continue;
            }
            const float prev = i > 0 ? pts[i - 1].mag : pts[i].mag;
            const float next = i + 1 < pts.size() ? pts[i + 1].mag : pts[i].mag;
            const float d = std::fabs((prev + next) * -0.5f + pts[i].mag);
            items.push_back(format_str("%g Hz %s %g dB HL (%.3g dB off)", static_cast<double>(pts[i].fq), ear_name(e),
                                       static_cast<double>(pts[i].mag), static_cast<double>(d))
                                .c_str());
        }
    }
    if (items.empty()) return {};
    return format_str("left out, %g dB or more from the mean of their neighbours (Outlier dB): %s",
                      static_cast<double>(threshold), item_list(items).c_str())
        .c_str();
}

} // namespace

bool location_stays_inside(std::string_view location) noexcept {
    const std::string_view t = trim_view(location, cs_whitespace);
    if (t.starts_with('/')) return false;
    if (location.find('\\') != std::string_view::npos || location.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= location.size()) {
        const std::size_t end = std::min(location.find('/', start), location.size());
        if (trim_view(location.substr(start, end - start), cs_whitespace) == "..") return false;
        start = end + 1;
    }
    return true;
}

sz::string ORVA::profile_info_text(int32_t slot, const Str_List& parts) {
    sz::string text;
    if (parts.empty()) {
        text = "<empty location>";
    } else {
        for (std::size_t k = 0; k < parts.size() && k < 3; ++k) {
            if (k > 0) text.append(" | ");
            text.append(as_view(parts[k]));
        }
        if (text.size() > k_info_max_chars) text = parts[std::min<std::size_t>(parts.size(), 3) - 1];
    }
    const PRM::Param& mode = param(grp_hc, ht_mode);
    if (mode.type == PRM::Param::k_list && mode.cur.list_index == 1) text = format_str("P%d | %s", slot + 1, text.c_str());
    return text;
}

void ORVA::set_profile_info(int32_t slot, const sz::string& text) {
    const int32_t index = params().calc_index(2, grp_user_ht, slot, ht_profile_info);
    if (index < 0) return;
    params().at(static_cast<uint32_t>(index)).set_str_val(text);
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(index);
}

void ORVA::set_user_profile_file(int32_t slot) {
    if (slot < 0 || slot >= k_profile_count) return;
    const FS_TYPE& f = file_slots_[static_cast<std::size_t>(slot)];
    const sz::string loc = f.get_loc(2);
    auto& log = dlog();
    if (log.is_enabled("SET.HT.PROFILE", 1)) {
        log.print(0, "ORVA::set_user_profile_file(%d)", slot);
        log.print(1, "path = [%s]", f.get_path().c_str());
        log.print(1, "loc  = [%s]", loc.c_str());
        log.print(1, "name = [%s]", f.file.c_str());
    }
    if (f.file.empty()) {
        log.print(1, "<empty file name>");
        return;
    }
    const int32_t index = params().calc_index(2, grp_user_ht, slot, ht_profile_loc);
    if (index < 0) return;
    PRM::Param& loc_param = params().at(static_cast<uint32_t>(index));
    // A newly chosen file must read before it replaces the profile in use
    // (the same location coming back from the parameter is no new choice).
    if (!same_location(as_view(loc_param.get_text_value()), as_view(loc))) {
        std::string why;
        if (!profile_file_reads(slot, loc, why)) {
            refuse_profile_choice(slot, loc, why);
            return;
        }
        // The undo step holds the settings before the choice.
        push_undo(-1);
    }
    loc_param.set_str_val(loc);
    flush_param_changes(index, k_src_core);
}

bool ORVA::profile_file_reads(int32_t slot, const sz::string& loc, std::string& why) {
    const std::string path = profile_file(slot_root(slot), loc);
    if (path.empty()) {
        why = "the location leaves the profile folder";
        return false;
    }
    Profile_Points points;
    std::string error;
    try {
        const int32_t status = load_profile(sz::string(path), points, error);
        if (status == k_data_ok) {
            // A file that reads but gives nothing to correct is refused as
            // well: taking it would drop the working correction.
            why = no_usable_points(points, sub_profiles_);
            return why.empty();
        }
        why = load_problem(status, error);
    } catch (const std::exception& e) {
        why = std::string("the file could not be read: ") + e.what();
    }
    return false;
}

void ORVA::refuse_profile_choice(int32_t slot, const sz::string& loc, const std::string& why) {
    const auto p = static_cast<std::size_t>(slot);
    dlog().print_tag("core", 0, "error: profile %d: chosen file [%s.csv] not loaded, profile kept: %s", slot + 1,
                     loc.c_str(), why.c_str());
    // The update procedures write the info texts under the parameter lock.
    const std::lock_guard params_lock(param_mutex());
    sz::string info = profile_info_[p];
    if (info.empty()) {
        Str_List parts;
        split_trim(parts, as_view(param(grp_user_ht, slot, ht_profile_loc).get_text_value()), cs_slash, cs_whitespace);
        info = profile_info_text(slot, parts);
    }
    info.append(format_str(" [chosen file %s.csv not loaded: %s; the profile stays as it was]", loc.c_str(),
                           why.c_str()));
    set_profile_info(slot, info);
}

void ORVA::load_user_profile(int profile) {
    if (profile < 0 || profile >= k_profile_count) return;
    const auto p = static_cast<std::size_t>(profile);
    auto& log = dlog();
    update_fs_cm_loc(profile);
    const sz::string loc = param(grp_user_ht, profile, ht_profile_loc).get_text_value();
    Str_List parts;
    split_trim(parts, as_view(loc), cs_slash, cs_whitespace);
    const sz::string& root = slot_root(profile);

    Profile_Points points;
    std::string note;
    std::string error;
    bool loaded = false;
    try {
        const std::string path = profile_file(root, loc);
        if (path.empty()) {
            note = "not loaded: the location leaves the profile folder";
            log.print_tag("core", 0, "error: profile %d location [%s] leaves the profile folder", profile + 1,
                          loc.c_str());
        } else {
            const int32_t status = load_profile(readable_data_file(sz::string(path)), points, error);
            if (status == k_data_ok) {
                loaded = true;
            } else {
                note = "not loaded: " + load_problem(status, error);
                if (status == k_data_missing) {
                    if (log.is_enabled("LOAD.HT.PROFILE", 1)) {
                        log.print_error(0, "error: file not found:");
                        log.print_error(1, "[%s]", path.c_str());
                    }
                    log.print_tag("core", 0, "warning: profile %d [%s] not found", profile + 1, path.c_str());
                } else {
                    log.print_tag("core", 0, "error: profile %d [%s] not read: %s", profile + 1, path.c_str(),
                                  error.c_str());
                }
            }
        }
        if (!loaded) {
            sz::string fallback = root;
            fallback.append(k_default_profile);
            if (load_profile(readable_data_file(fallback), points, error) == k_data_ok) {
                loaded = true;
                note += "; default profile used: no correction";
            } else {
                points = Profile_Points{};
                note += "; the default profile could not be read either: no correction";
                log.print_tag("core", 0, "error: default profile [%s] not read: %s", fallback.c_str(), error.c_str());
            }
        }
    } catch (const std::exception& e) {
        points = Profile_Points{};
        note = "not loaded: an error occurred; no correction";
        log.print_tag("core", 0, "error: profile %d not read: %s", profile + 1, e.what());
    }
    if (loaded && note.empty()) {
        if (points.empty_file) {
            note = "no data: the file is empty; no correction";
            log.print_tag("core", 0, "warning: profile %d [%s]: the file is empty", profile + 1, loc.c_str());
        } else if (points.ear[0].empty()) {
            note = "no data: the file has no rows below its column labels; no correction";
            log.print_tag("core", 0, "warning: profile %d [%s]: no rows below the column labels", profile + 1,
                          loc.c_str());
        } else if (!points.duplicates.empty()) {
            std::vector<std::string> items;
            for (float f : points.duplicates) items.push_back(number_text(f) + " Hz");
            note = item_list(items) + (points.duplicates.size() == 1 ? " is" : " are") +
                   " listed more than once: the first line is used";
        }
    }

    sz::string info = profile_info_text(profile, parts);
    if (!note.empty()) info.append(format_str(" [%s]", note.c_str()));
    profile_info_[p] = info;
    set_profile_info(profile, info);

    for (int e = 0; e < 2; ++e) ht_data[p][e] = std::move(points.ear[e]);
    if (log.is_enabled("LOAD.HT.PROFILE", 1)) {
        log.print(0, "LOADING USER HT PROFILE[%d]", profile);
        log.print(1, "[%s/%s.csv]", root.c_str(), loc.c_str());
        log.print(1, "num data entries = %d", static_cast<int>(ht_data[p][0].size()));
    }
    if (log.is_enabled("LOAD.HT.PROFILE", 2)) {
        for (std::size_t j = 0; j < ht_data[p][0].size(); ++j)
            log.print(1, "[P%d][%02d][%g] = [%g %g]", profile, static_cast<int>(j),
                      static_cast<double>(ht_data[p][0][j].fq), static_cast<double>(ht_data[p][0][j].mag),
                      static_cast<double>(ht_data[p][1][j].mag));
    }
}

void ORVA::process_user_profile(int profile) {
    if (profile < 0 || profile >= k_profile_count) return;
    const auto p = static_cast<std::size_t>(profile);
    const float t = param(grp_hc, outlier_threshold_db).get_plain_value();
    auto& log = dlog();
    const bool detail = log.is_enabled("PROCESS.HT.PROFILE", 1);
    if (detail) {
        log.print(0, "POST PROCESS USER HT PROFILE[%d]", profile);
        log.print(1, "OUTLIER THRES = %g", static_cast<double>(t));
    }
    // A frequency given more than once keeps its first line: the ignored
    // lines are neither tested nor neighbours of a tested point.
    std::vector<FM_ITEM> used[2];
    for (int e = 0; e < 2; ++e) {
        used[e] = first_point_per_frequency(ht_data[p][e]);
        remove_outliers(used[e], t, pp_data[p][e]);
        if (detail && pp_data[p][e].size() != used[e].size())
            log.print(1, "OUTLIER[%d] %d of %d points dropped", e,
                      static_cast<int>(used[e].size() - pp_data[p][e].size()), static_cast<int>(used[e].size()));
    }
    outlier_note_[p] = outlier_note(used, pp_data[p], t);
    if (!outlier_note_[p].empty())
        log.print_tag("core", 0, "warning: profile %d: points %s", profile + 1, outlier_note_[p].c_str());
    if (log.is_enabled("PROCESS.HT.PROFILE", 2)) {
        for (int e = 0; e < 2; ++e) {
            log.print(1, "H[%d] NE = %d", e, static_cast<int>(pp_data[p][e].size()));
            for (std::size_t k = 0; k < pp_data[p][e].size(); ++k)
                log.print(2, "[%d] fq = %g, mag = %g dB", static_cast<int>(k), static_cast<double>(pp_data[p][e][k].fq),
                          static_cast<double>(pp_data[p][e][k].mag));
        }
    }
}

void ORVA::make_user_sub_profile(int profile) {
    if (profile < 0 || profile >= k_profile_count) return;
    const auto p = static_cast<std::size_t>(profile);
    auto& log = dlog();
    const bool detail = log.is_enabled("MAKE.HT.SUBPROFILE", 1);
    PRM::Param& sel = param(grp_user_ht, profile, ht_sub_profile);
    const int32_t count = static_cast<int32_t>(sub_profiles_.size());
    const int32_t s = read_sub_profile_index(sel, count);

    // The frequency list of each ear: the selected sub-profile, the full
    // list (entry 0) when the profile does not cover it, or, without any
    // list, every frequency the ear has.
    std::vector<float> own[2];
    const std::vector<float>* list[2] = {nullptr, nullptr};
    if (s < 0) {
        for (int e = 0; e < 2; ++e) {
            own[e] = distinct_frequencies(pp_data[p][e]);
            list[e] = &own[e];
        }
        if (detail) log.print(0, "make_user_sub_profile(%d): no sub-profile list, every point used", profile);
    } else {
        const Sub_Profile& sp = sub_profiles_[static_cast<std::size_t>(s)];
        if (detail) {
            log.print(0, "make_user_sub_profile(%d)", profile);
            log.print(1, "SP = %d [%s]", s, sp.name.c_str());
        }
        const int32_t c0 = count_covered(sp.fq, pp_data[p][0]);
        const int32_t c1 = count_covered(sp.fq, pp_data[p][1]);
        const Sub_Profile* use = &sp;
        if (c0 < 3 || c1 < 3) {
            if (detail) {
                log.print(1, "N_PT = %d", c0);
                log.print(1, "<cannot load this profile>. switch to full one>");
            }
            if (sel.type == PRM::Param::k_list && sel.cur.list_index != 0) {
                sel.set_index(0);
                if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(sel.flat_index);
            }
            use = &sub_profiles_.front();
        }
        list[0] = list[1] = &use->fq;
    }

    bool empty_ear = false;
    for (int e = 0; e < 2; ++e) {
        Ear_Selection picked;
        select_points(*list[e], pp_data[p][e], picked);
        if (log.is_enabled("MAKE.HT.SUBPROFILE", 2))
            for (std::size_t k = 0; k < picked.fq.size(); ++k)
                log.print(1, "[%d][%02d] fq = %g, mag = %g", e, static_cast<int>(k), static_cast<double>(picked.fq[k]),
                          static_cast<double>(picked.mag[k]));
        usr_fq_min[p][e] = picked.fq_min;
        usr_fq_max[p][e] = picked.fq_max;
        usr_mag_min[p][e] = picked.mag_min;
        usr_mag_max[p][e] = picked.mag_max;
        Ref_Start start;
        if (find_ref_start(ref_.fq, ref_.mag, picked.fq_min, start)) {
            ref_min_usr_idx[p][e] = start.index;
            ref_min_usr_mag[p][e] = start.mag;
        } else if (!picked.fq.empty() && !ref_.fq.empty()) {
            // Every reference point lies below the profile: the last one holds.
            ref_min_usr_idx[p][e] = static_cast<uint32_t>(ref_.fq.size() - 1);
            ref_min_usr_mag[p][e] = ref_.mag.back();
        } else {
            // No point (or no reference): a flat 0 dB curve against a 0 dB
            // reference, so this ear is not corrected.
            ref_min_usr_idx[p][e] = 0;
            ref_min_usr_mag[p][e] = 0.0f;
        }
        ref_adj_mag_min[p][e] = start.adj_min;
        ref_adj_mag_max[p][e] = start.adj_max;
        empty_ear = empty_ear || picked.fq.empty();
        sp_fq[p][e] = std::move(picked.fq);
        sp_mag[p][e] = std::move(picked.mag);
    }
    if (detail) {
        for (int e = 0; e < 2; ++e) {
            log.print(1, "CH[%d]", e);
            if (log.is_enabled("MAKE.HT.SUBPROFILE", 2))
                log.print(2, "MAG = [%g, %g] dB", static_cast<double>(usr_mag_min[p][e]),
                          static_cast<double>(usr_mag_max[p][e]));
            log.print(1, "FREQ = [%g, %g] hz", static_cast<double>(usr_fq_min[p][e]), static_cast<double>(usr_fq_max[p][e]));
            log.print(1, "REF MIN USR: FQ = [%d] MAG = %g", static_cast<int>(ref_min_usr_idx[p][e]),
                      static_cast<double>(ref_min_usr_mag[p][e]));
            log.print(1, "REF ADJ MAG: [%g, %g] dB", static_cast<double>(ref_adj_mag_min[p][e]),
                      static_cast<double>(ref_adj_mag_max[p][e]));
        }
    }

    // The info text tells when an ear is left without a curve, or which
    // frequencies of the file are no test frequencies and so are left out.
    if (!profile_info_[p].empty()) {
        sz::string info = profile_info_[p];
        const std::string level_note = range_note(sp_fq[p], sp_mag[p]);
        if (!level_note.empty()) {
            info.append(format_str(" [levels %s]", level_note.c_str()));
            log.print_tag("core", 0, "warning: profile %d: levels %s", profile + 1, level_note.c_str());
        }
        if (!outlier_note_[p].empty()) info.append(format_str(" [points %s]", outlier_note_[p].c_str()));
        std::vector<float> off_list;
        if (!sub_profiles_.empty())
            for (float f : distinct_frequencies(ht_data[p][0]))
                if (std::find(sub_profiles_.front().fq.begin(), sub_profiles_.front().fq.end(), f) ==
                    sub_profiles_.front().fq.end())
                    off_list.push_back(f);
        sz::string test_fq;
        if (!sub_profiles_.empty() && !sub_profiles_.front().fq.empty())
            test_fq = format_str(" (%g to %g Hz)", static_cast<double>(sub_profiles_.front().fq.front()),
                                 static_cast<double>(sub_profiles_.front().fq.back()));
        if (empty_ear && !ht_data[p][0].empty()) {
            const sz::string why = format_str("no usable data: none of its frequencies (%s) is a test frequency%s; "
                                              "no correction",
                                              frequency_list(distinct_frequencies(ht_data[p][0])).c_str(),
                                              test_fq.c_str());
            info.append(format_str(" [%s]", why.c_str()));
            log.print_tag("core", 0, "warning: profile %d: %s", profile + 1, why.c_str());
        } else if (!off_list.empty()) {
            const sz::string why = format_str("%s left out: not a test frequency%s", frequency_list(off_list).c_str(),
                                              test_fq.c_str());
            info.append(format_str(" [%s]", why.c_str()));
            log.print_tag("core", 0, "warning: profile %d: %s", profile + 1, why.c_str());
        }
        set_profile_info(profile, info);
    }
}

void ORVA::interpolate_user_data(int profile) {
    if (profile < 0 || profile >= k_profile_count || !grid_ready()) return;
    const auto p = static_cast<std::size_t>(profile);
    auto& log = dlog();
    const bool detail = log.is_enabled("INTP.HT.SUBPROFILE", 1);
    if (detail) {
        const PRM::Param& mode = param(grp_hc, ht_mode);
        log.print(0, "[INTERPOLATE USER DATA] [%d]", profile);
        log.print(1, "HT_MODE = %d", mode.type == PRM::Param::k_list ? mode.cur.list_index : 0);
        log.print(1, "XS_FD_N = %d", xs_len_fd);
    }
    for (int e = 0; e < 2; ++e) {
        const int32_t n = static_cast<int32_t>(sp_fq[p][e].size());
        if (detail) log.print(1, "N[%d][%d] = %d", e, profile, n);
        float* plane = xs_plane(xs_user + 2 * profile + e);
        if (n > 0)
            vdsp::intp_monotone_cubic(1, sp_fq[p][e].data(), sp_mag[p][e].data(), n, xs_plane(xs_grid), plane,
                                      xs_len_fd, 1);
        else
            std::fill(plane, plane + xs_len_fd, 0.0f); // no point: no curve of an earlier profile stays
    }
}

} // namespace QEV::CORE::IMPL

// The preset and file browser, its command mode, the command dispatcher and
// the native save dialog.

#include "core/Core.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "platform/Save_Dialog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace QEV::CORE {
namespace {

using PRM::Param;

// The tag appears in log lines only; 0 is the preset browser and any other value is taken as the
// file browser, as everywhere in these methods.
const char* browser_tag(int32_t b) { return b == 0 ? "P" : "CM"; }

// A missing parameter and one that is not a list both read as 0, the same answer as a real choice
// of the first entry. Where entry 0 has a meaning of its own, the caller has to test the pointer
// as well.
int32_t list_index(const Param* p) { return p && p->type == Param::k_list ? p->cur.list_index : 0; }

// A name typed by the user becomes one entry of its folder: never "." or
// "..", never a path of its own.
bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The backslash is refused along with the slash, so one name cannot be read as two path parts
    // on any platform. An embedded zero byte would cut the path short at c_str(), and the file
    // call would then act on a different entry from the one checked here.
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

/// The name that failed, in quotes, for a message the user reads.
sz::string quoted(std::string_view name) { return format_str("\"%.*s\"", static_cast<int>(name.size()), name.data()); }

// The result is inverted against is_safe_entry_name(): true means the name was refused and why is
// filled in. Callers can therefore chain it with || over several names and leave on the first bad
// one.
bool refuse_name(std::string_view name, sz::string& why) {
    if (is_safe_entry_name(name)) return false;
    print_line(0, "error: invalid name [%.*s]: names may not be empty, \".\", \"..\" or contain \"/\"",
               static_cast<int>(name.size()), name.data());
    why = format_str("%s is not a usable name: a name may not be empty, \".\" or \"..\", or hold \"/\"",
                     quoted(name).c_str());
    return true;
}

// Renames folder/old to folder/new; refuses to replace an existing entry.
bool rename_entry(const sz::string& folder, std::string_view old_name, std::string_view new_name, sz::string& why) {
    sz::string from = folder, to = folder;
    from.append("/").append(old_name);
    to.append("/").append(new_name);
    // POSIX rename() silently replaces an existing file, so the target is tested first. Renaming
    // an entry to the name it already has also ends here, because that path exists.
    if (path_exists(to)) {
        print_line(0, "error: rename: [%s] exists already", to.c_str());
        why = format_str("%s exists already", quoted(new_name).c_str());
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        // errno is copied before anything is printed, since the output calls may change it and the
        // reason is needed twice.
        const int e = errno;
        print_line(0, "error: rename [%s] -> [%s]: %s", from.c_str(), to.c_str(), std::strerror(e));
        why = format_str("%s could not be renamed (%s)", quoted(old_name).c_str(), std::strerror(e));
        return false;
    }
    return true;
}

// Success means that the entry is gone afterwards, so a path that did not exist counts as removed.
// lstat() looks at a link itself and does not follow it: a link that points to a folder is not
// taken for a folder, and std::remove() deletes just the link.
bool remove_entry(const sz::string& path, sz::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true; // nothing there: no error
    if (S_ISDIR(st.st_mode)) {
        print_line(0, "error: remove [%s]: not a file", path.c_str());
        why = format_str("[%s] is a folder, not a preset", path.c_str());
        return false;
    }
    if (std::remove(path.c_str()) != 0) {
        const int e = errno;
        print_line(0, "error: remove [%s]: %s", path.c_str(), std::strerror(e));
        why = format_str("[%s] could not be removed (%s)", path.c_str(), std::strerror(e));
        return false;
    }
    return true;
}

// The action-list items the core carries out: create, remove and rename in
// the preset browser's lists; the file browser's lists have none. The
// menus show only these (item flag 1), so no choice does nothing.
enum Action_Item : int32_t { k_action_create = 0, k_action_remove = 5, k_action_rename = 6 };

// The range test depends on the preset browser's action lists having ids that run from the bank
// list to the file list. A list added between them is treated as acting on the same three items.
bool action_acts(int32_t id, int32_t item) {
    if (id < preset_browser_bank_action_list || id > preset_browser_file_action_list) return false;
    return item == k_action_create || item == k_action_remove || item == k_action_rename;
}

/// Creates one new folder of the browser; false with the reason when it
/// exists already or cannot be made.
bool create_entry_dir(const sz::string& path, std::string_view name, sz::string& why) {
    // The test comes first so that an existing folder is reported as a conflict. The path says
    // what is made, while name is used in the message only.
    if (path_exists(path)) {
        why = format_str("%s exists already", quoted(name).c_str());
        return false;
    }
    if (create_dirs(path)) return true;
    why = format_str("the folder [%s] could not be created", path.c_str());
    return false;
}

/// Removes a bank or folder with all it holds; false with the reason.
bool remove_entry_dir(const sz::string& path, std::string_view name, sz::string& why) {
    if (!dir_exists(path)) {
        why = format_str("there is no %s", quoted(name).c_str());
        return false;
    }
    if (remove_file(path)) return true;
    why = format_str("%s could not be removed completely", quoted(name).c_str());
    return false;
}

} // namespace

// Walks the ids from the first preset browser list to the last file browser list, so these ids
// must stay in one run. Flags are written as 0 as well as 1: the file browser's lists fall outside
// action_acts() and end up with no item marked.
void Core::mark_acting_browser_actions() {
    for (int32_t id = preset_browser_bank_action_list; id <= file_browser_file_action_list; ++id) {
        Param* list = core_param_ptr(grp_ui_sh, id);
        if (!list) continue;
        for (int32_t i = 0; i < list->get_item_count(); ++i) list->set_item_flag(i, 1, action_acts(id, i) ? 1 : 0);
    }
}

// ---- records and selection ---------------------------------------------

FS_TYPE& Core::get_fs_type(int32_t b, int32_t k) {
    // An index out of range gives kind 0 instead of failing. This does not cover an empty browser,
    // where entry 0 would still be indexed, so callers check that there is at least one kind
    // before they ask for a reference.
    const int32_t count = fs_type_count(b);
    const int32_t i = k >= 0 && k < count ? k : 0;
    return b == 0 ? preset_kinds_[static_cast<std::size_t>(i)] : file_slots_[static_cast<std::size_t>(i)];
}

int32_t Core::get_fs_type_sel(int32_t b) {
    const Param* p = core_param_ptr(grp_ui_sh_fs, b, fs_type);
    const int32_t k = p && p->type == Param::k_list ? p->cur.list_index : 0;
    // A selection read from a file or a host is kept inside the kinds.
    return k >= 0 && k < fs_type_count(b) ? k : 0;
}

// The first kind with this key wins, and -1 means none. Test for -1 before passing the result on,
// because get_fs_type() would turn it into kind 0 without a word.
int32_t Core::find_fs_type(int32_t b, std::string_view key) const {
    const int32_t count = fs_type_count(b);
    for (int32_t k = 0; k < count; ++k) {
        const FS_TYPE& t = b == 0 ? preset_kinds_[static_cast<std::size_t>(k)] : file_slots_[static_cast<std::size_t>(k)];
        if (as_view(t.key) == key) return k;
    }
    return -1;
}

// The choice goes through the parameter and is flushed as a change from the UI. The lists are not
// refilled here.
void Core::set_fs_type(int32_t b, int32_t k) {
    const int32_t index = core_param(grp_ui_sh_fs, b, fs_type);
    if (index < 0) return;
    params_.at(static_cast<uint32_t>(index)).set_index(k);
    flush_param_changes(index, k_src_ui);
}

// Brings the stored indices and names of one kind into line with its tree, from the top level
// down, since each count depends on the level chosen above it. An index out of range goes to the
// first entry, not to the nearest: bank 7 of 3 becomes bank 0. A file of -1 is kept, as it means
// that no file is chosen.
void Core::update_fs_sel(int32_t b, int32_t k, int32_t bank, int32_t folder_i, int32_t file) {
    if (fs_type_count(b) <= 0) return;
    FS_TYPE& t = get_fs_type(b, k);
    const int32_t banks = fs_tree_count(t.tree, -1, -1);
    const int32_t bank2 = bank >= 0 && bank < banks ? bank : 0;
    const int32_t folders = fs_tree_count(t.tree, bank2, -1);
    const int32_t folder2 = folder_i >= 0 && folder_i < folders ? folder_i : 0;
    const int32_t files = fs_tree_count(t.tree, bank2, folder2);
    const int32_t file2 = file == -1 ? -1 : file >= 0 && file < files ? file : 0;
    t.bank_index = bank2;
    t.folder_index = folder2;
    t.file_index = file2;
    t.bank = fs_tree_node(t.tree, bank2, -1, -1);
    t.folder = fs_tree_node(t.tree, bank2, folder2, -1);
    // In an empty folder a requested file 0 stays index 0, but its name is left empty. Code that
    // needs a real file should therefore test the name or the count, not just the index.
    t.file = file != -1 && files > 0 ? fs_tree_node(t.tree, bank2, folder2, file2) : sz::string();
    if (dlog().is_enabled("CORE.FS.UPDATE.SEL", 1)) {
        print_line(0, "update_fs_sel(%s)", t.name.c_str());
        print_line(1, "[%d][%s]", bank, t.bank.c_str());
        print_line(1, "[%d][%s]", folder_i, t.folder.c_str());
        print_line(1, "[%d][%s]", file, t.file.c_str());
    }
    // The view that offers replacing a preset depends on file_index, so it is refreshed after the
    // index is stored.
    if (b == 0) preset_browser_replace();
}

// Rebuilds the three lists by name and not by index, so a choice survives a scan that moved it: a
// file at entry 2 that now stands at entry 3 is chosen at 3. The levels are filled in order
// because the folder list needs the chosen bank and the file list needs both. A lost bank or
// folder falls back to entry 0, a lost file to -1, so no other file is picked in its place.
void Core::refill_panel_lists(int32_t b, int32_t k) {
    if (fs_type_count(b) <= 0) return;
    auto& log = dlog();
    const bool head = log.is_enabled("CORE.FS.REFILL.PANEL.LISTS", 1);
    const bool items = log.is_enabled("CORE.FS.REFILL.PANEL.LISTS", 2);
    FS_TYPE& t = get_fs_type(b, k);
    Param* banks = core_param_ptr(grp_ui_sh_fs, b, fs_bank);
    Param* folders = core_param_ptr(grp_ui_sh_fs, b, fs_folder);
    Param* files = core_param_ptr(grp_ui_sh_fs, b, fs_file);
    if (head) {
        log.print(0, "refill_panel_lists()");
        log.print(0, "[%s][%d][%s]", browser_tag(b), k, t.name.c_str());
        log.print(0, "[%s / %s / %s]", t.bank.c_str(), t.folder.c_str(), t.file.c_str());
    }
    // Fills one list from the names of a tree level and returns the entry
    // whose name matches `want` (or `fallback`).
    auto fill = [&](Param* list, int32_t count, auto name_at, const sz::string& want, int32_t fallback, int indent,
                    const char* title) {
        int32_t chosen = fallback;
        if (list) list->items.clear();
        if (head) log.print(indent, "<%s(%d)>", title, count);
        for (int32_t i = 0; i < count; ++i) {
            const sz::string name = name_at(i);
            const bool match = name == want;
            if (match && chosen == fallback) chosen = i;
            if (list) list->add_item(static_cast<float>(i), name, sz::string(), sz::string());
            if (items) log.print(indent, "[%d][%s]%s", i, name.c_str(), match ? " <-" : "");
        }
        // The parameter may be missing; the chosen entry is worked out all the same, so the lower
        // levels and the stored selection still come out right.
        if (list) {
            // An empty level shows no name rather than one of another kind's.
            if (count == 0) list->set_text("", true);
            else list->select_item(chosen);
        }
        return chosen;
    };
    const int32_t bank = fill(banks, fs_tree_count(t.tree, -1, -1), [&](int32_t i) { return fs_tree_node(t.tree, i, -1, -1); },
                              t.bank, 0, 1, "BANK");
    const int32_t fold = fill(folders, fs_tree_count(t.tree, bank, -1),
                              [&](int32_t i) { return fs_tree_node(t.tree, bank, i, -1); }, t.folder, 0, 2, "FOLDER");
    const int32_t file = fill(files, fs_tree_count(t.tree, bank, fold),
                              [&](int32_t i) { return fs_tree_node(t.tree, bank, fold, i); }, t.file, -1, 3, "FILE");
    if (UI::I_UI_Wnd* wnd = ui_wnd()) {
        for (UI_SH_FS c : {fs_bank, fs_folder, fs_file}) wnd->update_param_views(core_param(grp_ui_sh_fs, b, c));
    }
    // Writes the result back into the kind. Names that no longer exist are replaced here by those
    // of the fallback entries, and a file that was not found becomes an empty name.
    update_fs_sel(b, k, bank, fold, file);
}

void Core::reread_fs_lists(int32_t b) {
    if (fs_type_count(b) <= 0) return;
    const int32_t k = get_fs_type_sel(b);
    // The order matters: the scan renews the tree, the refill looks up the stored names in it, and
    // the info line is built from the selection that results.
    get_fs_type(b, k).scan();
    refill_panel_lists(b, k);
    if (b == 0) update_preset_browser_info();
    else update_file_browser_info();
}

// Returns true if the changed parameter was the kind, bank or folder list of either browser, in
// which case that browser has been read again. The file list is left out on purpose of the loop,
// so choosing a file does not start a scan from here. The parameter lock is taken only once a
// match is found.
bool Core::reread_fs_lists_of(int32_t index) {
    for (int32_t b = 0; b < 2; ++b) {
        if (fs_type_count(b) <= 0) continue;
        for (UI_SH_FS c : {fs_type, fs_bank, fs_folder}) {
            if (index != core_param(grp_ui_sh_fs, b, c)) continue;
            const std::lock_guard params_lock(param_mutex_);
            reread_fs_lists(b);
            return true;
        }
    }
    return false;
}

// Moves through the files of the current folder and takes the one it lands on. The selection is
// stored first because the refill looks for the file by name, and the take comes last because it
// works on the stored selection.
void Core::goto_fs_file(int32_t b, int32_t k, int32_t step) {
    if (fs_type_count(b) <= 0) return;
    FS_TYPE& t = get_fs_type(b, k);
    const int32_t n = fs_tree_count(t.tree, t.bank_index, t.folder_index);
    if (dlog().is_enabled("CORE.FS.GOTO.FILE", 1)) {
        print_line(0, "[goto_fs_file()]");
        print_line(1, "[%s][%d][%s]", browser_tag(b), k, t.name.c_str());
        print_line(1, "LOC: [%d/%d/%d] NF = %d", t.bank_index, t.folder_index, t.file_index, n);
    }
    // Besides having nothing to choose, an empty folder would make the remainder below divide by
    // zero.
    if (n == 0) return;
    // Wraps at both ends. In C++ the remainder of a negative number is negative, so n is added
    // before the second remainder: with 5 files, entry 4 and step 1 give 0, and entry 0 and step
    // -1 give (-1 + 5) % 5 = 4. With no file chosen, either direction starts at entry 0.
    const int32_t next = t.file_index == -1 ? 0 : ((t.file_index + step) % n + n) % n;
    update_fs_sel(b, k, t.bank_index, t.folder_index, next);
    refill_panel_lists(b, k);
    take_fs_file(b, k);
}

// A preset is loaded at once. A file slot is driven through its location parameter instead, and if
// there is no such parameter only the slot itself is set.
void Core::take_fs_file(int32_t b, int32_t k) {
    if (b == 0) {
        load_fs_preset(k);
        return;
    }
    const int32_t index = get_file_slot_param(k);
    if (index < 0 || index >= params_.size()) {
        set_file_slot(k);
        return;
    }
    Param& loc = params_.at(static_cast<uint32_t>(index));
    // The entry in use chosen again: its file is read again. A new location
    // is read (or refused, keeping what is in use) by the slot itself.
    const bool again = same_location(as_view(loc.get_text_value()), as_view(get_fs_type(1, k).get_loc(2)));
    set_file_slot(k);
    if (!again) return;
    // The text is the same as before, so the change is marked by hand to give the flush something
    // to pass on.
    loc.changed = 1;
    flush_param_changes(index, k_src_core);
}

// Level 1 is the bank, level 2 the folder, and any other level steps the kind. Unlike files, these
// levels stop at their ends and do not wrap.
void Core::step_fs_item(int32_t level, int32_t b, int32_t step) {
    const int32_t cur = get_fs_type_sel(b);
    if (level == 1 || level == 2) {
        step_fs_bank_folder(level, b, cur, step);
        return;
    }
    const Param* p = core_param_ptr(grp_ui_sh_fs, b, fs_type);
    const int32_t items = p ? p->get_item_count() : 0;
    int32_t next = cur + step;
    // The upper limit is applied before the lower one so that an empty list ends at 0: with no
    // items, step 1 from 0 gives 1, then -1, then 0, and the method leaves without a change.
    if (next > items - 1) next = items - 1;
    if (next < 0) next = 0;
    if (next == cur) return;
    set_fs_type(b, next);
}

// A bank step starts again at folder 0, since a folder index means nothing in another bank. This
// holds at the last bank too, where the bank stays but the folder and file choice are reset.
void Core::step_fs_bank_folder(int32_t level, int32_t b, int32_t k, int32_t step) {
    if (fs_type_count(b) <= 0) return;
    FS_TYPE& t = get_fs_type(b, k);
    int32_t bank = t.bank_index, fold = 0;
    // A count of 0 gives 0, never -1: with 3 entries a value of 3 becomes 2, with none it becomes
    // 0.
    auto clamp = [](int32_t v, int32_t count) { return v > count - 1 ? (count > 0 ? count - 1 : 0) : v < 0 ? 0 : v; };
    if (level == 1) {
        bank = clamp(t.bank_index + step, fs_tree_count(t.tree, -1, -1));
    } else {
        fold = clamp(t.folder_index + step, fs_tree_count(t.tree, bank, -1));
    }
    // The file is set to -1, so stepping through banks and folders loads nothing. The names are
    // stored before the scan because the refill uses them to find the same place in the renewed
    // tree.
    update_fs_sel(b, k, bank, fold, -1);
    t.scan();
    refill_panel_lists(b, k);
}

void Core::step_fs_file(int32_t b, int32_t step) {
    goto_fs_file(b, get_fs_type_sel(b), step);
    // load_fs_preset() records a refusal or a partial read but does not write the info line, so it
    // is written here once the step is done.
    if (b == 0) update_preset_browser_info();
}

// Carries a slot's location parameter over to the browser's selection, the opposite direction to
// take_fs_file(). The panel lists are not refilled here.
void Core::update_fs_cm_loc(int32_t slot) {
    if (slot < 0 || slot >= file_slot_count_) return;
    const int32_t index = get_file_slot_param(slot);
    if (index < 0 || index >= params_.size()) return;
    const sz::string text = params_.at(static_cast<uint32_t>(index)).get_text_value();
    FS_TYPE& t = file_slots_[static_cast<std::size_t>(slot)];
    t.set_loc(as_view(text));
    if (dlog().is_enabled("CORE.FS.UPDATE.CM.LOC", 1)) {
        print_line(0, "update_fs_cm_loc()");
        print_line(1, "[%d][%s]", slot, t.key.c_str());
        print_line(1, "[%s]", text.c_str());
    }
}

bool Core::load_fs_preset(int32_t k) {
    if (preset_kind_count_ <= 0) return false;
    FS_TYPE& t = get_fs_type(0, k);
    const sz::string path = t.get_path();
    PRESET_HDR scratch;
    Load_Report read;
    // The undo step holds the settings before the load: stored only once the
    // file is accepted, so a refused file leaves no step that changes nothing.
    read.accepted = [this] { push_undo(-1); };
    if (!load_preset_file("shared", "preset", as_view(t.key), preset_hdr, scratch, path, &read)) {
        // The location is kept next to the message, so that the message can be tied to the file it
        // speaks of and not to one chosen later.
        t.load_error_loc = t.get_loc(2);
        t.load_error = format_str("Not loaded: \"%s\": %s", t.load_error_loc.c_str(), read.problem.c_str());
        dlog().print_tag("core", 0, "error: preset [%s] not loaded: %s", path.c_str(), read.problem.c_str());
        return false;
    }
    // A successful load clears the earlier refusal, the saved mark and the partial-read note
    // together. Any one left behind would come before the plain location in
    // update_preset_browser_info().
    t.load_error = sz::string();
    t.load_error_loc = sz::string();
    t.saved_loc = sz::string();
    t.load_note = sz::string();
    t.load_note_loc = sz::string();
    if (read.partial()) {
        // Loaded, but part of the file is lost: the values it lacks kept
        // what they held, and the page and the log say which.
        const sz::string lacks = read.what_is_lost();
        t.load_note_loc = t.get_loc(2);
        t.load_note = format_str("Read in part: \"%s\": %s", t.load_note_loc.c_str(), lacks.c_str());
        dlog().print_tag("core", 0, "warning: preset [%s] was read only in part (%s)", path.c_str(), lacks.c_str());
    }
    t.source_state = FS_TYPE::k_from_browser;
    sync_view_pages();
    // Only kind 0 records where it was loaded from. The text is kept in a parameter, and the info
    // line uses it when the settings came from a stored state or are the initial ones.
    if (k == 0) {
        if (Param* last = core_param_ptr(grp_ui_sh, preset_last_loc))
            last->set_str_val(format_str("%s | %s | %s | %s", t.name.c_str(), t.bank.c_str(), t.folder.c_str(), t.file.c_str()));
    }
    return true;
}

// Picks one line by priority: a refused file, a file read in part, a preset just saved, a stored
// or initial state, and last the plain location. The order matters because several can hold at
// once; a refusal placed lower would be hidden by the location of the very file that failed. If
// none holds, the text is empty and clears the line.
void Core::update_preset_browser_info() {
    if (preset_kind_count_ <= 0) return;
    FS_TYPE& t = get_fs_type(0, get_fs_type_sel(0));
    const Param* last_p = core_param_ptr(grp_ui_sh, preset_last_loc);
    const sz::string last = last_p && last_p->type == Param::k_string ? last_p->get_text_value() : sz::string();
    sz::string text;
    if (t.refused_file_chosen()) text = t.load_error;
    else if (t.partial_file_chosen()) text = t.load_note;
    else if (!t.file.empty() && !t.saved_loc.empty() && t.get_loc(2) == t.saved_loc)
        text = format_str("Saved: %s | %s | %s | %s", t.name.c_str(), t.bank.c_str(), t.folder.c_str(), t.file.c_str());
    else if (t.source_state == FS_TYPE::k_from_state) text = !last.empty() ? last : format_str("%s | (project)", t.name.c_str());
    else if (t.source_state == FS_TYPE::k_initial) text = !last.empty() ? last : format_str("%s | (init)", t.name.c_str());
    else if (!t.file.empty())
        text = format_str("%s | %s | %s | %s", t.name.c_str(), t.bank.c_str(), t.folder.c_str(), t.file.c_str());
    const int32_t index = core_param(grp_ui_sh_fs, 0, fs_info);
    if (index < 0) return;
    params_.at(static_cast<uint32_t>(index)).set_str_val(std::move(text));
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(index);
}

bool Core::choice_refused(int32_t index) {
    // The test for a negative index is needed because core_param() also answers with a negative
    // number for a missing parameter, and the two would otherwise compare as equal.
    if (preset_kind_count_ <= 0 || index < 0 || index != core_param(grp_ui_sh_fs, 0, fs_file)) return false;
    const FS_TYPE& t = get_fs_type(0, get_fs_type_sel(0));
    return t.refused_file_chosen();
}

// Builds the line from the slot's description, followed by notes on misplaced files and on the
// first level found empty. Only one of the empty-level notes is given, checked from the bank
// downwards, since a missing bank explains the missing folder and files.
void Core::update_file_browser_info() {
    if (file_slot_count_ <= 0) return;
    const int32_t index = core_param(grp_ui_sh_fs, 1, fs_info);
    if (index < 0) return;
    const FS_TYPE& t = get_fs_type(1, get_fs_type_sel(1));
    // A file put beside the banks or beside a bank's folders is listed
    // nowhere: the line names it first, since it is an easy first mistake.
    Str_List notes;
    const Str_List misplaced = fs_tree_misplaced(t.tree);
    // With several misplaced files only the first is named and the rest are counted: three files
    // give the first name "and 2 more".
    if (misplaced.size() == 1)
        notes.push_back(format_str("%s is not listed: a file goes in a folder below a bank", misplaced[0].c_str()));
    else if (misplaced.size() > 1)
        notes.push_back(format_str("%s and %d more are not listed: a file goes in a folder below a bank",
                                   misplaced[0].c_str(), static_cast<int>(misplaced.size() - 1)));
    // A slot whose chosen place holds nothing yet says where its files go:
    // with no bank at all, a bank without folders, or the folder empty.
    if (fs_tree_count(t.tree, -1, -1) == 0)
        notes.push_back(format_str("no files yet; put them in %s/<bank>/<folder>/", t.root.c_str()));
    else if (fs_tree_count(t.tree, t.bank_index, -1) == 0)
        notes.push_back(format_str("no folder in %s yet; put files in %s/%s/<folder>/", t.bank.c_str(),
                                   t.root.c_str(), t.bank.c_str()));
    else if (fs_tree_count(t.tree, t.bank_index, t.folder_index) == 0)
        notes.push_back(format_str("no files in %s yet; put them in %s/%s/", t.get_loc(1).c_str(), t.root.c_str(),
                                   t.get_loc(1).c_str()));
    sz::string text = t.description;
    // The first note follows a colon and later ones a semicolon, as in "description: note one;
    // note two". Without notes the description stands alone.
    for (std::size_t i = 0; i < notes.size(); ++i) text.append(i == 0 ? ": " : "; ").append(as_view(notes[i]));
    params_.at(static_cast<uint32_t>(index)).set_str_val(std::move(text));
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(index);
}

// ---- command mode ----------------------------------------------------------

void Core::set_preset_browser_cmd_mode(int32_t mode) {
    if (dlog().is_enabled("CORE.PRESET.BROWSER.CMD", 1)) dlog().print(0, "set_preset_browser_cmd_mode(%d)", mode);
    const int32_t index = core_param(grp_ui_sh, preset_browser_cmd);
    if (index < 0) return;
    params_.at(static_cast<uint32_t>(index)).set_index(mode);
    flush_param_changes(index, k_src_ui);
}

// Fills the name field for a command. The mode itself is not set here, so callers set it first;
// cmd serves the log only.
bool Core::open_browser_cmd_mode(int32_t cmd, const sz::string& name) {
    if (dlog().is_enabled("CORE.PRESET.BROWSER.CMD", 1)) {
        const Param* p = core_param_ptr(grp_ui_sh, preset_browser_cmd);
        const sz::string label = p && cmd >= 0 && cmd < p->get_item_count() ? p->get_item_text(cmd, -1) : sz::string();
        print_line(0, "open_browser_cmd_mode()");
        print_line(1, "cmd = %d [%s]", cmd, label.c_str());
        print_line(1, "file = [%s]", name.c_str());
    }
    set_browser_cmd_entry(name);
    return true;
}

void Core::set_browser_cmd_entry(const sz::string& text) {
    const int32_t index = core_param(grp_ui_sh, preset_browser_cmd_text_entry);
    if (index >= 0) set_param_str(index, text, true);
}

sz::string Core::get_browser_cmd_entry() {
    const Param* p = core_param_ptr(grp_ui_sh, preset_browser_cmd_text_entry);
    return p && p->type == Param::k_string ? p->get_text_value() : sz::string();
}

// Turns a menu choice into an open command; nothing on disk changes until the user confirms. For
// the file list, "create" means saving a preset under the current name, or under the kind's
// default name if no file is chosen.
void Core::preset_browser_action_menu_item_selected(int32_t id) {
    const Param* list = core_param_ptr(grp_ui_sh, id);
    const int32_t sel = list_index(list);
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.PRESET.BROWSER.MENU.CMD", 1);
    if (detail) {
        log.print(0, "preset_browser_action_menu_item_selected()");
        log.print(1, "id = %d", id);
        log.print(1, "sel = %d", sel);
    }
    // The pointer test cannot be dropped: list_index() gives 0 for a missing list, and 0 is also
    // k_action_create.
    if (sel == -1 || !list || sel < 0 || sel >= list->get_item_count() || preset_kind_count_ <= 0 ||
        !action_acts(id, sel))
        return;
    if (detail) log.print(1, "sel = [%s]", list->get_item_text(sel, -1).c_str());
    FS_TYPE& t = get_fs_type(0, get_fs_type_sel(0));
    auto start = [&](int32_t cmd, const sz::string& name) {
        set_preset_browser_cmd_mode(cmd);
        open_browser_cmd_mode(cmd, name);
    };
    if (id == preset_browser_bank_action_list) {
        if (sel == k_action_create) start(5, "Untitled");
        else if (sel == k_action_remove) start(7, t.bank);
        else if (sel == k_action_rename && !t.bank.empty()) {
            // The user edits the name field from here on, so the old name is kept apart. The
            // rename reads its source from this member and its target from the field.
            fs_cmd_prev_name = t.bank;
            start(9, t.bank);
        }
    } else if (id == preset_browser_folder_action_list) {
        if (sel == k_action_create) start(6, "Untitled");
        else if (sel == k_action_remove) start(8, t.folder);
        else if (sel == k_action_rename && !t.folder.empty()) {
            fs_cmd_prev_name = t.folder;
            start(10, t.folder);
        }
    } else if (id == preset_browser_file_action_list) {
        if (sel == k_action_create) start(1, t.file.empty() ? t.default_name : t.file);
        else if (sel == k_action_remove && !t.file.empty()) start(3, t.file);
        else if (sel == k_action_rename && !t.file.empty()) {
            fs_cmd_prev_name = t.file;
            start(4, t.file);
        }
    }
}

// Runs the open command on the name in the entry field. It returns 0 when the command is done or
// there was nothing to do, 1 when a save would replace a file and needs a second confirmation, and
// -1 when it failed. The mode is left as it is; process_cmd() closes or changes it according to
// the result.
int32_t Core::close_browser_cmd_mode() {
    if (preset_kind_count_ <= 0) return 0;
    const Param* cmd_p = core_param_ptr(grp_ui_sh, preset_browser_cmd);
    const int32_t cmd = list_index(cmd_p);
    const sz::string entry = get_browser_cmd_entry();
    const bool detail = dlog().is_enabled("CORE.PRESET.BROWSER.CMD", 1);
    if (detail) {
        const sz::string label = cmd_p && cmd >= 0 && cmd < cmd_p->get_item_count() ? cmd_p->get_item_text(cmd, -1) : sz::string();
        print_line(0, "close_browser_cmd_mode()");
        print_line(1, "cmd = %d [%s]", cmd, label.c_str());
        print_line(1, "entry = [%s]", entry.c_str());
    }
    FS_TYPE& t = get_fs_type(0, get_fs_type_sel(0));
    const std::string_view name = as_view(entry);
    sz::string root = t.root;
    // Three places are prepared: root holds the banks, bank_dir the folders of the chosen bank,
    // and folder_dir the files of the chosen folder.
    sz::string bank_dir = root;
    bank_dir.append("/").append(t.get_loc(0));
    sz::string folder_dir = root;
    folder_dir.append("/").append(t.get_loc(1));
    auto under = [](const sz::string& dir, std::string_view n) {
        sz::string p = dir;
        p.append("/").append(n);
        return p;
    };
    // What each command does, for the message when it fails.
    static constexpr const char* k_failed[] = {"",           "Not saved",   "Not saved",   "Not removed",
                                               "Not renamed", "Not created", "Not created", "Not removed",
                                               "Not removed", "Not renamed", "Not renamed"};
    sz::string why;
    // Reads why by reference at the moment of the call, so the step that failed must have filled
    // it before. With command 4 the line starts with "Not renamed: ".
    auto failed = [&]() {
        const char* what = cmd >= 0 && cmd < static_cast<int32_t>(std::size(k_failed)) ? k_failed[cmd] : "Not done";
        report_browser_failure(format_str("%s: %s", what, why.c_str()));
        return -1;
    };
    switch (cmd) {
    case 1:
    case 2: {
        // A name that would leave the folder keeps the command open for a new name.
        if (refuse_name(name, why)) return failed();
        // Must run before the path is built, as it may fill in the bank and folder that the file
        // goes to.
        if (!prepare_save_folder(t, why)) return failed();
        const sz::string path = t.get_entry_path(name);
        const bool exists = path_exists(path);
        if (detail) {
            print_line(1, "full file path");
            print_line(1, "[%s]", path.c_str());
            print_line(1, "exists = [%d]", exists ? 1 : 0);
        }
        // Only command 1 stops at an existing file. The dispatcher answers the 1 by opening
        // command 2 with the same name, and the next confirmation passes this line and overwrites.
        if (cmd == 1 && exists) return 1;
        // A preset that was not written keeps the command open: the user
        // sees why and may choose another name or cancel.
        errno = 0;
        // errno was cleared just before, so a failure that sets none is reported as "write error"
        // and not with the reason of some earlier call.
        if (!save_file_preset(path)) {
            const int e = errno;
            // Named below the kind's root, as the browser shows it.
            why = format_str("\"%s/%.*s.%s\" could not be written (%s)", t.get_loc(1).c_str(),
                             static_cast<int>(name.size()), name.data(), t.ext.c_str(),
                             e != 0 ? std::strerror(e) : "write error");
            return failed();
        }
        return 0;
    }
    case 3:
        if (t.file.empty()) return 0;
        if (refuse_name(name, why)) return failed();
        return remove_entry(t.get_entry_path(name), why) ? 0 : failed();
    case 4: {
        if (t.file.empty()) return 0;
        // The kept name is checked as well as the new one, which also refuses a rename for which
        // no old name was stored.
        if (refuse_name(name, why) || refuse_name(as_view(fs_cmd_prev_name), why)) return failed();
        // The file as listed: "name" + ".yaml", or a name listed with its own
        // extension ("Old.YAML").
        const sz::string from_path = t.get_entry_path(as_view(fs_cmd_prev_name));
        std::string_view from = as_view(from_path);
        // Leaves only the part after the last slash, since rename_entry() adds the folder itself.
        // Without a slash, rfind() gives npos, npos + 1 is 0, and the whole text stays. The view
        // points into from_path, which has to live until the rename is done.
        from.remove_prefix(from.rfind('/') + 1);
        sz::string to = entry;
        to.append(".yaml");
        return rename_entry(folder_dir, from, as_view(to), why) ? 0 : failed();
    }
    case 5:
        if (entry.empty()) return 0;
        if (refuse_name(name, why)) return failed();
        if (!create_entry_dir(under(root, name), name, why)) return failed();
        // A new bank gets a first folder of the same name, so "Bass" makes root/Bass/Bass. Files
        // are listed only in a folder below a bank, and this gives the new bank a place for them.
        return create_entry_dir(under(under(root, name), name), name, why) ? 0 : failed();
    case 6:
        if (entry.empty()) return 0;
        if (refuse_name(name, why)) return failed();
        return create_entry_dir(under(bank_dir, name), name, why) ? 0 : failed();
    case 7:
        // Both checks matter before a recursive removal: an empty name would make the path the
        // root itself, and ".." would lead out of it.
        if (entry.empty()) return 0;
        if (refuse_name(name, why)) return failed();
        return remove_entry_dir(under(root, name), name, why) ? 0 : failed();
    case 8:
        if (entry.empty()) return 0;
        if (refuse_name(name, why)) return failed();
        return remove_entry_dir(under(bank_dir, name), name, why) ? 0 : failed();
    case 9:
        if (entry.empty()) return 0;
        if (refuse_name(name, why) || refuse_name(as_view(fs_cmd_prev_name), why)) return failed();
        return rename_entry(root, as_view(fs_cmd_prev_name), name, why) ? 0 : failed();
    case 10:
        if (entry.empty()) return 0;
        if (refuse_name(name, why) || refuse_name(as_view(fs_cmd_prev_name), why)) return failed();
        return rename_entry(bank_dir, as_view(fs_cmd_prev_name), name, why) ? 0 : failed();
    default: return 0;
    }
}

// Gives a save somewhere to go when no bank or folder exists yet. Only the missing parts become
// "User": with nothing chosen the place is root/User/User, with bank "Bass" alone it is
// root/Bass/User. If both are set, it returns at once without looking at the disk.
bool Core::prepare_save_folder(FS_TYPE& t, sz::string& why) {
    static constexpr std::string_view k_first = "User";
    if (!t.bank.empty() && !t.folder.empty()) return true;
    sz::string bank = t.bank.empty() ? sz::string(k_first) : t.bank;
    sz::string folder = t.folder.empty() ? sz::string(k_first) : t.folder;
    sz::string dir = t.root;
    dir.append("/").append(as_view(bank)).append("/").append(as_view(folder));
    if (!dir_exists(dir)) {
        if (!create_dirs(dir)) {
            why = format_str("the folder [%s] could not be created", dir.c_str());
            return false;
        }
        print_line(0, "info: presets of [%s] are saved in [%s]", t.name.c_str(), dir.c_str());
    }
    // Stored only after the folder is known to exist, so a failure leaves the selection as it was.
    t.bank = std::move(bank);
    t.folder = std::move(folder);
    return true;
}

// Writes straight over the preset browser's info line. The message stays until
// update_preset_browser_info() runs next, which is why the failing paths return without calling
// it.
void Core::report_browser_failure(const sz::string& why) {
    print_line(0, "error: %s", why.c_str());
    const int32_t index = core_param(grp_ui_sh_fs, 0, fs_info);
    if (index < 0) return;
    params_.at(static_cast<uint32_t>(index)).set_str_val(why);
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(index);
}

bool Core::save_file_preset(const sz::string& path) {
    if (dlog().is_enabled("CORE.FS.SAVE.FILE.PRESET", 1)) {
        print_line(0, "save_file_preset()");
        print_line(1, "[%s]", path.c_str());
    }
    if (preset_kind_count_ <= 0) return false;
    // The kind comes from the current selection and is not worked out from the path, so the path
    // must belong to the selected kind.
    const FS_TYPE& t = get_fs_type(0, get_fs_type_sel(0));
    return save_preset_file("shared", "preset", as_view(t.key), preset_hdr, path);
}

void Core::preset_browser_replace() {
    UI::I_UI_Wnd* wnd = ui_wnd();
    if (!wnd || preset_kind_count_ <= 0) return;
    // Replacing needs a chosen preset, so the view is shown only while a file index is set.
    wnd->show_view_by_tag("PRESET_BROWSER_REPLACE", get_fs_type(0, get_fs_type_sel(0)).file_index != -1);
}

// ---- command dispatcher ----------------------------------------------------

int32_t Core::process_cmd(const Str_List& args) {
    if (args.empty() || args[0].empty()) return 0;
    // Commands edit parameters (paste, undo, presets, locks): no update
    // procedure on timer 0 sees half of one.
    const std::lock_guard params_lock(param_mutex_);
    const std::string_view cmd = as_view(args[0]);
    // Takes the text after the browser's prefix, 15 characters for "PRESET.BROWSER." and 13 for
    // "FILE.BROWSER.". It does the step itself, so the branches that call it have empty bodies. On
    // false the chain goes on, and the command can still reach a later branch.
    auto browser_step = [&](std::string_view rest, int32_t b) {
        struct Step {
            const char* text;
            int32_t level;
            int32_t step;
        } steps[] = {{"NEXT.TYPE.ITEM", 0, 1},   {"PREV.TYPE.ITEM", 0, -1},   {"NEXT.BANK.ITEM", 1, 1},
                     {"PREV.BANK.ITEM", 1, -1},  {"NEXT.FOLDER.ITEM", 2, 1},  {"PREV.FOLDER.ITEM", 2, -1},
                     {"NEXT.TABLE.ITEM", 3, 1},  {"PREV.TABLE.ITEM", 3, -1}};
        for (const auto& s : steps) {
            if (rest != s.text) continue;
            if (s.level == 3) step_fs_file(b, s.step);
            else step_fs_item(s.level, b, s.step);
            return true;
        }
        return false;
    };

    if (cmd == "PRESET.BAR.COPY") {
        (void)params_.copy_slot(-1, -2); // fixed slot numbers: cannot be refused
    } else if (cmd == "PRESET.BAR.PASTE") {
        // Slot -2 serves as the clipboard for slot -1. The changes are processed only if the copy
        // back was accepted.
        if (params_.copy_slot(-2, -1)) process_all_changed(k_src_ui);
    } else if (cmd == "PRESET.BAR.UNDO") {
        step_undo(-1);
    } else if (cmd == "PRESET.BAR.REDO") {
        step_undo(1);
    } else if (cmd == "PRESET.BROWSER.ACTION.CONFIRM") {
        // The mode and the name are read before the command runs, because both are reset below
        // while the code still needs to know whether this was a save and under which name.
        const int32_t mode = list_index(core_param_ptr(grp_ui_sh, preset_browser_cmd));
        const sz::string entry = get_browser_cmd_entry();
        const int32_t r = close_browser_cmd_mode();
        // A result of -1 matches neither branch, so the mode, the typed name and the failure
        // message all stay for another try.
        if (r == 0) {
            set_preset_browser_cmd_mode(0);
            if (preset_kind_count_ > 0) {
                const int32_t k = get_fs_type_sel(0);
                FS_TYPE& t = get_fs_type(0, k);
                t.source_state = FS_TYPE::k_from_browser;
                // A saved preset is the one chosen afterwards, and the line
                // says it was saved; the name field is emptied.
                const bool saved = (mode == 1 || mode == 2) && !entry.empty();
                // Set before the refill, which looks for this name in the new scan and selects it.
                // If the file is not found there, t.file comes back empty and nothing is marked as
                // saved.
                if (saved) t.file = entry;
                t.scan();
                refill_panel_lists(0, k);
                if (saved) {
                    t.saved_loc = t.file.empty() ? sz::string() : t.get_loc(2);
                    set_browser_cmd_entry(sz::string());
                }
                update_preset_browser_info();
            }
        } else if (r == 1) {
            const sz::string name = get_browser_cmd_entry();
            set_preset_browser_cmd_mode(2);
            open_browser_cmd_mode(2, name);
        }
    } else if (cmd == "PRESET.BROWSER.ACTION.CANCEL") {
        // The old name is dropped as well, so it cannot serve as the source of a later rename.
        fs_cmd_prev_name = sz::string();
        set_browser_cmd_entry(sz::string());
        set_preset_browser_cmd_mode(0);
        preset_browser_replace();
    } else if (cmd == "PRESET.BROWSER.SAVE.PRESET") {
        if (preset_kind_count_ > 0) {
            const int32_t k = get_fs_type_sel(0);
            const FS_TYPE& t = get_fs_type(0, k);
            const sz::string name = t.file.empty() ? t.default_name : t.file;
            UI::I_UI_Wnd* wnd = ui_wnd();
            // With shift held the native dialog opens and the browser's own command mode is not
            // entered.
            if (wnd && wnd->shift_down()) {
                open_file_dialog(0, k, name);
            } else {
                set_preset_browser_cmd_mode(1);
                open_browser_cmd_mode(1, name);
            }
        }
    } else if (cmd == "PRESET.BROWSER.RESAVE.PRESET") {
        if (preset_kind_count_ > 0) {
            const sz::string name = get_fs_type(0, get_fs_type_sel(0)).file;
            if (!name.empty()) {
                // Goes straight to command 2, since replacing the chosen file is the purpose here.
                // The user still has to confirm before anything is written.
                set_preset_browser_cmd_mode(2);
                open_browser_cmd_mode(2, name);
            }
        }
    } else if (cmd.starts_with("PRESET.BROWSER.") && browser_step(cmd.substr(15), 0)) {
    } else if (cmd.starts_with("FILE.BROWSER.") && browser_step(cmd.substr(13), 1)) {
    } else if (cmd == "PARAM.LOCK.SET.RESET") {
        reset_locked_param_list();
    } else {
        return impl_process_cmd(args);
    }
    return 1;
}

// ---- native save dialog ------------------------------------------------------

void Core::set_save_dialog_factory(std::function<std::unique_ptr<platform::Save_Dialog>()> factory) {
    save_dialog_factory_ = std::move(factory);
}

// Opens the dialog at root/bank/folder/name with the kind's extension, for the preset browser
// only. The result comes back later through poll_file_dialog(), started by the timer.
void Core::open_file_dialog(int32_t browser, int32_t kind, const sz::string& name) {
    if (browser != 0 || kind < 0 || kind >= preset_kind_count_) return;
    const FS_TYPE& t = get_fs_type(0, kind);
    sz::string start = t.root;
    start.append("/").append(t.get_loc(1)).append("/").append(name).append(".").append(t.ext);
    {
        // Held from the check to the last store, so two callers cannot both open a dialog and the
        // poll sees the dialog together with its kind. The dialog is stored only after it has
        // opened; one that fails is destroyed on return.
        std::lock_guard lock(dialog_mutex_);
        if (save_dialog_) return; // one dialog at a time
        auto dialog = save_dialog_factory_ ? save_dialog_factory_() : nullptr;
        if (!dialog ||
            !dialog->open(std::string(), std::string(as_view(start)),
                          std::string(as_view(t.dialog_label)), "*." + std::string(as_view(t.ext)), true)) {
            dlog().print_tag("core", 0, "info: native file dialog not available");
            return;
        }
        save_dialog_ = std::move(dialog);
        dialog_browser_ = browser;
        // The kind is remembered because the user may select another one while the dialog is open.
        dialog_kind_ = kind;
    }
    // Started outside the lock, since each tick of this timer takes the same mutex.
    timers_.start_timer(k_timer_dialog);
}

// Runs on each tick until the dialog has an answer. Leaving early keeps the timer and the dialog
// alive, so nothing is lost by waiting for the next tick. An empty result means that no file was
// chosen, and the dialog is then just closed.
void Core::poll_file_dialog() {
    std::string chosen;
    {
        std::lock_guard lock(dialog_mutex_);
        if (save_dialog_ && !save_dialog_->ready(20)) return;
        if (save_dialog_) chosen = save_dialog_->result();
    }
    // The result edits parameters and lists as a UI edit does, under the
    // parameter lock. It is only tried: a thread holding that lock may be
    // stopping this timer, and the next tick tries again.
    std::unique_lock params_lock(param_mutex_, std::try_to_lock);
    if (!params_lock.owns_lock()) return;
    // Closes the dialog and stops the timer before the result is applied, so no later tick can
    // apply it twice. The remembered kind is not touched by this call, as
    // apply_file_dialog_result() still reads it; it is reset only afterwards.
    kill_file_dialog();
    if (!chosen.empty()) apply_file_dialog_result(sz::string(chosen));
    std::lock_guard lock(dialog_mutex_);
    dialog_browser_ = -1;
    dialog_kind_ = -1;
}

void Core::kill_file_dialog() {
    // The timer is stopped before dialog_mutex_ is taken. The tick takes that mutex too, so
    // waiting for a running tick while holding it could block both threads.
    timers_.stop_timer(k_timer_dialog);
    std::lock_guard lock(dialog_mutex_);
    if (save_dialog_) save_dialog_->kill();
    save_dialog_.reset();
}

void Core::apply_file_dialog_result(const sz::string& chosen) {
    int32_t kind = -1;
    {
        std::lock_guard lock(dialog_mutex_);
        // Copied under the lock, which is released before the file work and the list updates
        // below.
        kind = dialog_kind_;
    }
    if (kind < 0 || kind >= preset_kind_count_) return;
    FS_TYPE& t = get_fs_type(0, kind);
    // For a kind of this code the chosen path is handed on as it is, and no preset is written.
    if (t.kind_code == FS_TYPE::k_file_slot) {
        on_file_chosen(chosen);
        return;
    }
    // The user may choose any folder: picking the place is what the dialog is for.
    sz::string path = chosen;
    std::string_view base = as_view(chosen);
    if (auto slash = base.find_last_of("/\\"); slash != std::string_view::npos) base.remove_prefix(slash + 1);
    std::string_view stem, ext;
    split_file_name(base, stem, ext);
    // An extension is added only if the user typed none: with the extension "yaml", "Lead" is
    // saved as "Lead.yaml", while "Lead.v2" keeps its own.
    if (ext.empty()) path.append(".").append(t.ext);
    errno = 0;
    if (!save_preset_file("shared", "preset", as_view(t.key), preset_hdr, path)) {
        const int e = errno;
        report_browser_failure(format_str("Not saved: [%s] could not be written (%s)", path.c_str(),
                                          e != 0 ? std::strerror(e) : "write error"));
        return;
    }
    t.source_state = FS_TYPE::k_from_browser;
    // The scan comes before the name is set and the lists are refilled, so a file saved inside the
    // kind's folders is already in the tree when it is looked up.
    t.scan();
    // The tree lists files by stem, so a name typed with the kind's extension
    // is kept without it.
    t.file = ext.empty() || ext.substr(1) == as_view(t.ext) ? sz::string(stem) : sz::string(base);
    // The lookup covers only the currently chosen bank and folder. If the name is not there,
    // t.file becomes empty, and the saved mark after it stays empty too.
    refill_panel_lists(0, kind);
    // Saved outside the kind's folders, the file is listed nowhere.
    t.saved_loc = t.file.empty() ? sz::string() : t.get_loc(2);
    update_preset_browser_info();
}

} // namespace QEV::CORE

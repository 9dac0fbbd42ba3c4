// The one YAML document format of presets, preference files, state files
// and the plug-in state chunk; and the preference and state files.

#include "core/Core.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "foundation/YAML_File_Cache.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace QEV::CORE {
namespace {

using PRM::Param;
using PRM::Param_Value;

// Key of each slot in the "buffer" section, indexed as the loops over the slots count: 0 to 3 are
// A to D, 4 is the clipboard. Reader and writer share this table, so a changed key makes the slots
// of files already saved count as missing.
constexpr const char* k_slot_keys[5] = {"A", "B", "C", "D", "CB"};

// A missing field, a map and a list all read as the same static empty string, so callers cannot
// tell them from an empty value. For a scalar the reference points into the node and lives only as
// long as the document does.
const sz::string& scalar_or_empty(const YAML_Node& n) {
    static const sz::string empty;
    return n.is_scalar() ? n.val() : empty;
}

YAML_Node text(std::string_view s) { return YAML_Node::scalar(s); }

} // namespace

// Returns false when the parameter has no value to put in a file. The writer uses this to leave
// the key out and the loader uses it to decide what counts as missing, so the two must keep asking
// the same function.
bool Core::data_value_text(const Param& p, sz::string& out) {
    switch (p.type) {
    // "%f" keeps six decimals: 0.1234567 is written as 0.123457, and 0.0000001 as 0.000000.
    case Param::k_float: out = format_str("%f", static_cast<double>(p.cur.value)); return true;
    case Param::k_list:
        if (p.get_item_count() > 0) {
            const int32_t i = p.cur.list_index;
            if (i >= 0 && i < p.get_item_count()) {
                // A list with items is stored by its label, not its index, and apply_data_value()
                // selects it by label again.
                out = p.get_item_text(i, -1);
                return true;
            }
            // The index is outside the items, so the parameter's own text stands in. An empty text
            // means no entry in the file, and none expected when it is loaded.
            out = p.get_text_value();
            return !out.empty();
        }
        // A list without items has no label to write; its index goes out as a number, which the
        // loader turns back into an index.
        out = format_str("%d", p.cur.list_index);
        return true;
    case Param::k_string: out = p.get_text_value(); return true;
    default: return false;
    }
}

namespace {

// Sets a parameter from its data value; false when the value does not read.
bool apply_data_value(Param& p, const sz::string& value) {
    // The cases mirror data_value_text(): what one writes for a type, the other must read. Where
    // this returns false, the parameter keeps the value it had.
    switch (p.type) {
    case Param::k_float: {
        float v = 0.0f;
        if (!YAML_Node::scalar(as_view(value)).read(v)) return false;
        p.set_value(v);
        return true;
    }
    case Param::k_list:
        if (p.get_item_count() > 0) {
            // Whether the label was found is not passed on: the parameter counts as given either
            // way.
            p.select_item_by_label(value, -1);
            return true;
        }
        // Without items the text itself decides: "3" sets index 3, while an empty or non-numeric
        // text is stored as text.
        if (!value.empty() && is_number_text(as_view(value))) {
            int32_t i = 0;
            if (!YAML_Node::scalar(as_view(value)).read(i)) return false;
            p.set_index(i);
        } else {
            p.set_text(value, false);
        }
        return true;
    case Param::k_string: p.set_str_val(value); return true;
    // Types without a data value accept the entry and ignore it, so it is not logged as
    // unreadable.
    default: return true;
    }
}

/// Why `read_file_text` did not read the file, in the user's words.
sz::string unreadable_file_reason(const sz::string& path) {
    // The cause is worked out afresh after the failed read, from the general to the particular:
    // the file's existence, its kind, its size, then whether it opens. It describes the file as it
    // is now, which may have changed since the read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because a later library call may overwrite errno.
        const int e = errno;
        if (e == ENOENT) return sz::string("the file does not exist");
        return format_str("the file cannot be opened (%s)", std::strerror(e));
    }
    if (S_ISDIR(st.st_mode)) return sz::string("a folder, not a file");
    // The shift by 20 bits turns bytes into whole MiB and rounds down: 70000000 bytes are reported
    // as 66 MiB.
    if (static_cast<std::uintmax_t>(st.st_size) > k_max_file_read)
        return format_str("the file is too large (%lld MiB; a preset is read up to %d MiB)",
                          static_cast<long long>(st.st_size >> 20), static_cast<int>(k_max_file_read >> 20));
    // The file opens, so the failure lay in reading it and no closer cause can be named.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return sz::string("the file could not be read");
    }
    return format_str("the file cannot be opened (%s)", std::strerror(errno));
}

} // namespace

// Joins the losses into one phrase for messages, such as "3 values missing, the first [x]; its
// last line is cut short". The result is empty when nothing was lost.
sz::string Core::Load_Report::what_is_lost() const {
    sz::string lost;
    if (missing > 0)
        lost = missing == 1 ? format_str("1 value missing [%s]", first_missing.c_str())
                            : format_str("%d values missing, the first [%s]", static_cast<int>(missing),
                                         first_missing.c_str());
    // The semicolon is needed only when a count of missing values stands before it.
    if (cut_short) lost.append(lost.empty() ? "its last line is cut short" : "; its last line is cut short");
    return lost;
}

// Reads the file and leaves all checking to parse_preset_yaml(). When the read fails no parameter
// changes, and of the report only the problem text is set.
bool Core::load_preset_file(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                            PRESET_HDR& file_hdr, const sz::string& path, Load_Report* report) {
    sz::string content;
    int error = 0;
    if (!read_file_text(path, content, &error)) {
        print_line(0, "error: failed to load preset file:");
        print_line(1, "[%s]", path.c_str());
        if (report) report->problem = unreadable_file_reason(path);
        return false;
    }
    return parse_preset_yaml(scope, type, id, own, file_hdr, as_view(content), report);
}

bool Core::parse_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                             PRESET_HDR& file_hdr, std::string_view text_in, Load_Report* report_in) {
    // The parsed document is a temporary that lives until the call returns, so nothing in
    // apply_preset_yaml() may keep a reference into it.
    return apply_preset_yaml(scope, type, id, own, file_hdr, parse_yaml_text(text_in), report_in);
}

// Works in two phases. The header and the shape of the data are checked first, and a refusal there
// leaves the parameters untouched; then values are applied one by one, and a bad one is logged and
// skipped. So true means the document was accepted, not that it was complete: the report tells
// what was missing. The file header is filled before the data check, so a refused document may
// already have changed it.
bool Core::apply_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                             PRESET_HDR& file_hdr, const YAML_Text& read_doc, Load_Report* report_in) {
    const std::string_view whole_text = as_view(read_doc.text);
    // Stands in when the caller wants no report, so the code below can write to it without null
    // checks. The fields are reset here, but the "accepted" callback is the caller's and stays.
    Load_Report scratch_report;
    Load_Report& report = report_in ? *report_in : scratch_report;
    report.problem.clear();
    report.missing = 0;
    report.first_missing.clear();
    // Every line this program writes ends with a line feed; a text that
    // ends inside a line was cut short.
    report.cut_short = !whole_text.empty() && whole_text.back() != '\n';
    YAML_Text whole_lines;
    if (report.cut_short) {
        // The cut line's value may itself be cut ("-12.5" read as "-1"):
        // only whole lines are read, and what the cut line held counts as
        // missing.
        const std::size_t end = whole_text.rfind('\n');
        // For "a: 1\nb: -1" the last line feed is at position 4, so the first 5 characters are
        // parsed and "b" is dropped. A text without a line feed has no whole line and is parsed as
        // empty.
        whole_lines = parse_yaml_text(end == std::string_view::npos ? std::string_view() : whole_text.substr(0, end + 1));
    }
    // Binds to one of two existing documents without a copy; every node reference taken below
    // points into it.
    const YAML_Text& doc = report.cut_short ? whole_lines : read_doc;
    auto refuse = [&](sz::string why) {
        report.problem = std::move(why);
        return false;
    };
    // Tested on the whole text, not on the shortened one: a single cut line leaves nothing to
    // parse, yet that file is not empty and must not be reported so.
    const bool blank = trim_view(whole_text, cs_whitespace).empty();
    if (doc.status != YAML_Text::k_loaded) {
        print_line(0, "error: invalid preset file format. not a YAML document");
        print_line(1, "[%s]", doc.error.c_str());
        return refuse(blank ? sz::string("the file is empty")
                            : format_str(type == "preset" ? "not a preset: the text does not read as YAML (%s)"
                                                         : "not a YAML document (%s)",
                                         doc.error.c_str()));
    }
    const YAML_Node& general = doc.root["general"];
    if (!general.valid()) {
        print_line(0, "error: invalid preset file format. no [general] section");
        return refuse(sz::string(blank ? "the file is empty" : "not a preset: no \"general\" section"));
    }
    // The views point into the document, and an absent field reads as empty, so a file without a
    // scope or type fails the comparison with a non-empty expected one.
    auto field = [&](const char* name) { return as_view(scalar_or_empty(general[name])); };
    if (field("scope") != scope) {
        print_line(0, "error: invalid preset file format. scope mismatch");
        // A string view need not end in a zero byte, so each is printed with its length, which
        // "%.*s" takes as an int.
        return refuse(format_str("not a preset of this program: scope \"%.*s\", \"%.*s\" expected",
                                 static_cast<int>(field("scope").size()), field("scope").data(),
                                 static_cast<int>(scope.size()), scope.data()));
    }
    if (field("type") != type) {
        print_line(0, "error: invalid preset file format. type mismatch");
        return refuse(format_str("type mismatch: a file of type \"%.*s\", \"%.*s\" expected", static_cast<int>(field("type").size()),
                                 field("type").data(), static_cast<int>(type.size()), type.data()));
    }
    // An empty id accepts a file of any kind; preferences and state are loaded that way.
    if (!id.empty() && field("id") != id) {
        print_line(0, "error: invalid preset file format. id mismatch");
        return refuse(format_str("a preset of the kind \"%.*s\", this kind is \"%.*s\"",
                                 static_cast<int>(field("id").size()), field("id").data(), static_cast<int>(id.size()),
                                 id.data()));
    }
    // The position in this list is the index into the header's fields, and emit_preset_yaml()
    // holds the same list. Reordering one alone would store values under the wrong names.
    static constexpr const char* k_general_keys[6] = {"version", "brand", "product", "product.version", "info", "tags"};
    for (int i = 0; i < 6; ++i) file_hdr.f[static_cast<std::size_t>(i)] = scalar_or_empty(general[k_general_keys[i]]);
    // A different brand or product is only logged, and the document still loads. Scope, type and
    // id are what refuse it.
    if (file_hdr[PRESET_HDR::brand] != own[PRESET_HDR::brand])
        print_line(0, "info: invalid preset file format. brand name mismatch");
    if (file_hdr[PRESET_HDR::product] != own[PRESET_HDR::product])
        print_line(0, "info: invalid preset file format. product name mismatch");
    // Only presets carry an author. When the section is absent, the author fields keep what the
    // caller had put in the header.
    if (type == "preset") {
        const YAML_Node& author = doc.root["author"];
        if (!author.valid()) {
            print_line(0, "info: no [author] section");
        } else {
            file_hdr[PRESET_HDR::author_name] = scalar_or_empty(author["name"]);
            file_hdr[PRESET_HDR::company] = scalar_or_empty(author["company"]);
            file_hdr[PRESET_HDR::email] = scalar_or_empty(author["email"]);
            file_hdr[PRESET_HDR::web] = scalar_or_empty(author["web"]);
            file_hdr[PRESET_HDR::notes] = scalar_or_empty(author["notes"]);
            file_hdr[PRESET_HDR::package] = scalar_or_empty(author["package"]);
        }
    }
    const YAML_Node& data = doc.root["data"];
    if (!data.valid()) {
        print_line(0, "error: invalid preset file format. no [data] section");
        return refuse(sz::string("no \"data\" section"));
    }
    // A value that is a map or a list refuses the whole document before any
    // parameter changes, so the table never holds half a document.
    for (std::size_t e = 0; e < data.size(); ++e) {
        if (!data.at(e).is_scalar()) {
            print_line(0, "error: param has no value entry");
            print_line(1, "[%s]", data.key_at(e).c_str());
            return refuse(format_str("\"%s\" holds a list or a map, not a value", data.key_at(e).c_str()));
        }
    }
    // Called at the one point where the document can no longer be refused and no parameter has
    // changed yet, so a caller can still act on the old values.
    if (report.accepted) report.accepted();

    const Param* lock_on = core_param_ptr(grp_ui_sh, locked_param_list_on);
    const Param* lock_ui = core_param_ptr(grp_ui_sh, locked_param_list_ui);
    // Locks hold only against presets; preferences and state restore locked parameters too. The
    // switch counts as on with list index 1 or float value 1.0, depending on its type, and an
    // empty lock list disarms it.
    const bool lock_armed = type == "preset" && lock_on &&
                            ((lock_on->type == Param::k_list && lock_on->cur.list_index == 1) ||
                             (lock_on->type == Param::k_float && lock_on->cur.value == 1.0f)) &&
                            lock_ui && lock_ui->get_item_count() > 0;

    // Collects what was really set, so that the changes can be flushed together at the end.
    std::vector<int32_t> set_indices;
    // The parameters the document gave a value (or that a lock kept).
    std::vector<bool> given(static_cast<std::size_t>(params_.size()), false);
    for (std::size_t e = 0; e < data.size(); ++e) {
        const sz::string& key = data.key_at(e);
        // A key the table does not know is logged and passed over, and the rest of the document
        // still applies.
        const int32_t index = params_.find_index(as_view(key), true);
        if (index < 0) {
            print_line(0, "error: unknown preset key:");
            print_line(1, "[%s]", key.c_str());
            continue;
        }
        Param& p = params_.at(static_cast<uint32_t>(index));
        // The tags bound what a document may touch: a preset that names a preference parameter
        // does not change it.
        if (!p.has_tag(scope, type, id)) {
            print_line(0, "error: invalid file preset type");
            print_line(1, "[%s]", key.c_str());
            continue;
        }
        // A locked parameter keeps its value and stays out of set_indices, so no change is flushed
        // for it. Marking it as given keeps it from being counted as missing.
        if (lock_armed && lock_ui->find_item(as_view(key)) >= 0) {
            print_line(0, "locked param[%s]", key.c_str());
            given[static_cast<std::size_t>(index)] = true;
            continue;
        }
        // A value that does not read is not marked as given, so where missing values are counted,
        // it is among them.
        if (!apply_data_value(p, data.at(e).val())) {
            print_line(0, "error: param value is not a number");
            print_line(1, "[%s] = [%s]", key.c_str(), data.at(e).val().c_str());
            continue;
        }
        given[static_cast<std::size_t>(index)] = true;
        set_indices.push_back(index);
    }
    // A document this program writes holds a value for every parameter its
    // scope and type select (each one a save writes): those it lacks kept
    // what they held, and are counted (a file cut short loses its last).
    // A preset may come from another version or a hand, so its gaps count
    // only when the file is cut short; preference and state files are the
    // program's own.
    if (type != "preset" || report.cut_short) {
        sz::string written;
        int32_t data_missing = 0;
        for (int32_t i = 0; i < params_.size(); ++i) {
            const Param& p = params_.at(static_cast<uint32_t>(i));
            // The text itself is not used here. The call only tells whether a save would write
            // this parameter; one without a value to write is not missed.
            if (given[static_cast<std::size_t>(i)] || !p.has_tag(scope, type, id) || !data_value_text(p, written)) continue;
            // Only the first gap is named, to keep the log short: with 5 missing, one key is
            // printed and then "4 more".
            if (data_missing++ == 0) {
                print_line(0, "warning: param has no value entry");
                print_line(1, "[%s]", p.key.c_str());
                report.first_missing = p.key;
            }
        }
        if (data_missing > 1)
            print_line(0, "warning: %d more params have no value entry", static_cast<int>(data_missing - 1));
        report.missing = data_missing;
    }

    if (type == "state") {
        // A state this program writes holds every slot whole: what lacks is
        // counted (a file cut short loses its last slots).
        const YAML_Node& buffer = doc.root["buffer"];
        if (!buffer.valid()) print_line(0, "info: no [buffer] section");
        // Slots A-D, then the clipboard; a table without tagged parameters has none.
        for (int s = 0; s < 5 && !params_.ab_params().empty(); ++s) {
            // The loop index 4 is not the clipboard's slot number; it has to be mapped to
            // k_slot_clipboard, here and in the writer.
            PRM::Param_Table::Slot* slot = params_.ab_slot_for_write(s < 4 ? s : PRM::Param_Table::k_slot_clipboard);
            if (!slot) continue;
            // Without a "buffer" section each slot is read from an invalid node: its entries keep
            // their values and all of them count as missing.
            const YAML_Node& node = buffer.valid() ? buffer[k_slot_keys[s]] : YAML_Node::invalid();
            sz::string first;
            const int32_t slot_missing = read_preset_param(*slot, node, &first);
            if (slot_missing > 1)
                print_line(0, "warning: %d more params have no value entry", static_cast<int>(slot_missing - 1));
            // The slot is put before the key, as in "B.x", and only if nothing was missing
            // earlier. This must stand before the count is added, or the first gap in a slot would
            // never be named.
            if (report.missing == 0 && !first.empty())
                report.first_missing = format_str("%s.%s", k_slot_keys[s], first.c_str());
            report.missing += slot_missing;
        }
        // Slots that hold what other tables hold share their entries again.
        params_.share_ab_slots();
    }
    // Flushed last, when the parameters and the slots all hold the document's values, so a change
    // is not passed on while the rest is still being applied.
    for (int32_t index : set_indices) flush_param_changes(index, k_src_core);
    return true;
}

// Builds the whole text in memory first and then writes it in one call. Each failure goes through
// report_save_failure(), so callers need only the result.
bool Core::save_preset_file(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& hdr,
                            const sz::string& path) {
    // A damaged file that could not be kept aside is never replaced.
    for (const sz::string& kept : broken_files_) {
        // Paths are compared as plain text, so the same file under another spelling would not
        // match.
        if (kept != path) continue;
        report_save_failure(type, path, 0, "the damaged file there could not be copied aside, so it is left as it is");
        return false;
    }
    sz::string out;
    emit_preset_yaml(scope, type, id, hdr, out);
    int error = 0;
    if (write_file_text(path, as_view(out), &error)) return true;
    report_save_failure(type, path, error);
    return false;
}

namespace {
// What a file of the type holds, in the words of the messages.
const char* file_content_name(std::string_view type) {
    // Matches "pref", "pref_preset" and "pref_color". The type "preset" begins with "pres" and so
    // falls through to its own line.
    if (type.starts_with("pref")) return "preferences";
    if (type == "state") return "state";
    if (type == "preset") return "preset";
    return "file";
}
} // namespace

// Tells of one failed save in up to four places: the log, the preset browser's line for presets,
// the general message line and the list that save_failures() returns. A given reason wins over the
// error number, and an error of 0 without a reason reads "unknown error".
void Core::report_save_failure(std::string_view type, const sz::string& path, int error, const char* reason) {
    Save_Failure f{file_content_name(type), path,
                   reason ? sz::string(reason) : error != 0 ? sz::string(file_error_text(error)) : sz::string("unknown error")};
    dlog().print_tag("core", 0, "error: %s not saved [%s]: %s", f.what.c_str(), f.path.c_str(), f.reason.c_str());
    sz::string text = format_str("%s not saved: %s [%s]", f.what.c_str(), f.reason.c_str(), f.path.c_str());
    // The preset browser's information line is where a user saving a
    // preset looks.
    if (type == "preset") {
        if (const int32_t info = core_param(grp_ui_sh_fs, 0, fs_info); info >= 0) {
            // Held only inside this block: show_file_save_info() below takes the same mutex, so it
            // must be released before that call.
            const std::lock_guard params_lock(param_mutex_);
            params_.at(static_cast<uint32_t>(info)).set_str_val(format_str("error: %s", text.c_str()));
            // The window may be absent. The UI_Use object lives as long as this if statement, and
            // the window pointer is used only within it.
            if (UI_Use use(*this); UI::I_UI_Wnd* wnd = use.get()) wnd->update_param_views(info);
        }
    }
    show_file_save_info(std::move(text));
    // The list has its own mutex, taken after the parameter mutex is released, so this method
    // never holds both.
    std::lock_guard lock(save_failures_mutex_);
    save_failures_.push_back(std::move(f));
}

// Replaces whatever the message line says; a caller that wants to keep the old text must put it
// into the new one, as load_start_file() does. Without such a parameter nothing is shown. Takes
// the parameter mutex itself.
void Core::show_file_save_info(sz::string text) {
    const int32_t index = core_param(grp_ui_sh, file_save_info);
    if (index < 0) return;
    const std::lock_guard params_lock(param_mutex_);
    params_.at(static_cast<uint32_t>(index)).set_str_val(std::move(text));
    if (UI_Use use(*this); UI::I_UI_Wnd* wnd = use.get()) wnd->update_param_views(index);
}

// Returns a copy made under the lock, so the caller can go through it while other failures are
// being added.
std::vector<Core::Save_Failure> Core::save_failures() const {
    std::lock_guard lock(save_failures_mutex_);
    return save_failures_;
}

// Returns the failures from index close_failures_from_ on: with 5 in the list and a start of 3,
// the last two.
std::vector<Core::Save_Failure> Core::close_save_failures() const {
    std::lock_guard lock(save_failures_mutex_);
    // With the start at or past the end there is nothing to return, and the iterator below must
    // not be moved beyond the list.
    if (close_failures_from_ >= save_failures_.size()) return {};
    return {save_failures_.begin() + static_cast<std::ptrdiff_t>(close_failures_from_), save_failures_.end()};
}

// Finds out early whether saving can work, before there is anything to lose. Returns false with no
// message when no folder is set, and with a message when the folder cannot be written.
bool Core::check_state_folder() {
    const sz::string& dir = folder(state_dir);
    if (dir.empty()) return false;
    // The result is ignored because the write test that follows also covers a folder that could
    // not be created.
    if (!path_exists(dir)) (void)create_dirs(dir);
    const int error = state_folder_write_error(dir);
    if (error == 0) return true;
    const char* what = app_flag_ == 1 ? "preferences and state" : "preferences";
    // Every instance of a plug-in checks; the log says it once per folder.
    if (first_report_of_unwritable_folder(dir))
        dlog().print_tag("core", 0, "error: %s cannot be saved: the state folder [%s] is not writable: %s", what,
                         dir.c_str(), std::strerror(error));
    // Unlike the log line, this is shown by each instance that checks, since the message line
    // belongs to its own parameters.
    show_file_save_info(
        format_str("%s will not be saved: %s [%s]", what, std::strerror(error), dir.c_str()));
    return false;
}

// The counterpart of apply_preset_yaml(): the scope, type and id written here are what that method
// compares, and the same tag test selects the parameters. It always returns true, and the output
// is replaced only at the end.
bool Core::emit_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& hdr,
                            sz::string& out) {
    // Sections are built apart and added in their order at the end: a
    // reference into the root would not survive the root growing.
    YAML_Node general = YAML_Node::map();
    general.add("scope", text(scope));
    general.add("type", text(type));
    general.add("id", text(id));
    static constexpr const char* k_general_keys[6] = {"version", "brand", "product", "product.version", "info", "tags"};
    for (int i = 0; i < 6; ++i) general.add(k_general_keys[i], text(as_view(hdr.f[static_cast<std::size_t>(i)])));
    YAML_Node data = YAML_Node::map();
    sz::string value;
    for (int32_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_.at(static_cast<uint32_t>(i));
        if (!p.has_tag(scope, type, id)) continue;
        // A parameter without a value to write gets no entry at all, rather than an empty one that
        // would overwrite it on loading.
        if (data_value_text(p, value)) data.add(as_view(p.key), text(as_view(value)));
    }
    YAML_Node root = YAML_Node::map();
    root.add("general", std::move(general));
    root.add("data", std::move(data));
    if (type == "preset") {
        YAML_Node author = YAML_Node::map();
        author.add("name", text(as_view(hdr[PRESET_HDR::author_name])));
        author.add("email", text(as_view(hdr[PRESET_HDR::email])));
        author.add("company", text(as_view(hdr[PRESET_HDR::company])));
        author.add("web", text(as_view(hdr[PRESET_HDR::web])));
        author.add("notes", text(as_view(hdr[PRESET_HDR::notes])));
        author.add("package", text(as_view(hdr[PRESET_HDR::package])));
        root.add("author", std::move(author));
    }
    if (type == "state") {
        YAML_Node buffer = YAML_Node::map();
        // A table without tagged parameters has no slots: their entries stay empty.
        for (int s = 0; s < 5; ++s) {
            YAML_Node slot = YAML_Node::map();
            // The slot map is filled before it is moved into the buffer, so all five keys are
            // written even when a slot is empty.
            write_preset_param(params_.ab_slot(s < 4 ? s : PRM::Param_Table::k_slot_clipboard), slot);
            buffer.add(k_slot_keys[s], std::move(slot));
        }
        root.add("buffer", std::move(buffer));
    }
    out = emit_yaml(root);
    return true;
}

// Fills the existing entries of a slot from a node and returns how many had no entry there. The
// slot decides what is read: keys in the node that it does not hold are ignored, and missing
// entries keep their values. The name of the first gap is written only if there is one.
int32_t Core::read_preset_param(std::vector<Param_Value>& slot, const YAML_Node& node, sz::string* first_missing) {
    // The slot's entries by key (the first of a repeated key, as a lookup by
    // key finds it): one pass over the node instead of one per entry.
    boost::unordered_flat_map<std::string_view, const YAML_Node*> by_key;
    // A node that is not a map leaves the index empty, so each entry with a valid parameter counts
    // as missing.
    if (node.is_map()) {
        by_key.reserve(node.size());
        for (const auto& [key, child] : node.children()) by_key.emplace(as_view(key), &child);
    }
    // Never returns null: a key that is not found gives the shared invalid node, so the result can
    // be tested with valid().
    auto find = [&](const sz::string& key) -> const YAML_Node* {
        const auto it = by_key.find(as_view(key));
        return it == by_key.end() ? &YAML_Node::invalid() : it->second;
    };
    int32_t missing = 0;
    for (Param_Value& entry : slot) {
        // An entry whose index is outside the table belongs to no parameter; it is skipped and not
        // counted as missing.
        if (entry.param_index < 0 || entry.param_index >= params_.size()) continue;
        const Param& p = params_.at(static_cast<uint32_t>(entry.param_index));
        const YAML_Node* e = find(p.key);
        // The alias is a second name for the same parameter, tried only when the key itself is
        // absent, so the key wins if both are there.
        if (!e->valid() && !p.alias.empty()) e = find(p.alias);
        if (!e->valid()) {
            // The first is named; the caller counts the rest in one line.
            if (missing++ == 0 && first_missing) {
                print_line(0, "warning: param has no value entry");
                print_line(1, "[%s]", p.key.c_str());
                *first_missing = p.key;
            }
            continue;
        }
        if (p.type == Param::k_float) {
            // Read into a local first, so a number that does not read leaves the entry as it was.
            // The entry was found, so it does not count as missing either.
            float v = entry.value;
            if ((*e)["f32"].read(v)) entry.value = v;
            continue;
        }
        if (p.type != Param::k_string) {
            int32_t i = entry.list_index;
            if ((*e)["i32"].read(i)) entry.list_index = i;
        }
        // Texts behave differently from the numbers above: a missing text field clears the entry's
        // text instead of keeping it.
        entry.text = scalar_or_empty((*e)["val_s"]);
        entry.display_text = scalar_or_empty((*e)["str_val"]);
    }
    return missing;
}

// Writes the form read_preset_param() reads: "f32" alone for a float, "val_s" and "str_val" for
// the others, with "i32" before them unless it is a string.
bool Core::write_preset_param(const std::vector<Param_Value>& slot, YAML_Node& node) {
    for (const Param_Value& entry : slot) {
        if (entry.param_index < 0 || entry.param_index >= params_.size()) continue;
        const Param& p = params_.at(static_cast<uint32_t>(entry.param_index));
        // The reference is good only until the node grows again, so it is taken anew for each
        // entry and not kept.
        YAML_Node& e = node.add(as_view(p.key), YAML_Node::map());
        if (p.type == Param::k_float) {
            e.add("f32", text(as_view(format_str("%f", static_cast<double>(entry.value)))));
            continue;
        }
        if (p.type != Param::k_string) e.add("i32", text(as_view(format_str("%d", entry.list_index))));
        e.add("val_s", text(as_view(entry.text)));
        e.add("str_val", text(as_view(entry.display_text)));
    }
    return true;
}

// Gives the plug-in chunk the same form as the shared state file, slots included.
bool Core::get_state_string(sz::string& out) { return emit_preset_yaml("shared", "state", "", state_hdr, out); }

// The header that was read is dropped and no report is asked for, so true also covers a state that
// lacked some values.
bool Core::set_state_string(std::string_view text_in) {
    PRESET_HDR scratch;
    return parse_preset_yaml("shared", "state", "", state_hdr, scratch, text_in);
}

// ---- preference and state files ----------------------------------------

namespace {
// Adds no separator: the name must bring its own leading slash.
sz::string state_file(const sz::string& folder, const char* name) {
    sz::string p = folder;
    p.append(name);
    return p;
}
} // namespace

// Loads one file at start and makes sure that a later save does not destroy what could not be
// read. Returns true when values were applied, even if only in part, and false when the file is
// gone, unreadable or refused.
bool Core::load_start_file(std::string_view scope, std::string_view type, const PRESET_HDR& own,
                           const sz::string& path) {
    // Parsed once for the process while the file stays as it is: every
    // instance a host opens reads the same preference files.
    int read_error = 0;
    // The document is shared and constant; holding the pointer keeps the text below valid until
    // this method returns.
    const std::shared_ptr<const YAML_Document> doc = shared_yaml_file(path, &read_error);
    const sz::string& content = doc->text;
    Load_Report report;
    bool loaded = false;
    if (read_error == 0) {
        PRESET_HDR scratch;
        loaded = apply_preset_yaml(scope, type, "", own, scratch, *doc, &report);
        // A load without losses ends here. Everything below deals with a file that was read in
        // part, refused or unreadable.
        if (loaded && !report.partial()) return true;
    } else {
        if (read_error == ENOENT) return false;  // gone since it was seen: nothing to keep
        report.problem = format_str("cannot be read: %s", std::strerror(read_error));
    }
    // What was found is kept beside the file before anything replaces it:
    // the bytes read (a copy never replaces an earlier one), or the file
    // itself when it could not be read. A folder in its place is left alone
    // (no save can replace it).
    const char* what = file_content_name(type);
    auto file_name = [](const sz::string& p) {
        const std::string_view v = as_view(p);
        return v.substr(v.rfind('/') + 1);  // npos + 1: the whole text
    };
    sz::string kept;
    int keep_error = 0;
    bool kept_ok = false;
    if (read_error == 0)
        kept_ok = keep_file_copy(path, as_view(content), loaded ? ".partial" : ".broken", kept, &keep_error);
    else if (read_error != EISDIR) kept_ok = move_file_aside(path, ".broken", kept, &keep_error);
    // An accepted file is described by what it lost, a refused or unreadable one by its problem.
    const sz::string why = loaded ? report.what_is_lost() : report.problem;
    sz::string kept_text = kept_ok ? format_str("kept as [%s]", kept.c_str())
                          : read_error == EISDIR
                              ? sz::string("it cannot be replaced")
                              : format_str("it could not be copied aside (%s), so it will not be replaced",
                                           std::strerror(keep_error));
    // save_preset_file() checks this list and will not write over the path. A folder is not added,
    // since a save could not replace it anyway.
    if (!kept_ok && read_error != EISDIR) broken_files_.push_back(path);
    if (loaded)
        dlog().print_tag("core", 0, "warning: the %s file [%s] was read only in part (%s); %s", what, path.c_str(),
                         why.c_str(), kept_text.c_str());
    else
        dlog().print_tag("core", 0, "error: the %s file [%s] was not loaded (%s); its values are not used; %s", what,
                         path.c_str(), why.c_str(), kept_text.c_str());
    // The message line says it too, after what it says already.
    const std::string_view name = file_name(path);
    sz::string note = format_str("%.*s %s (%s)", static_cast<int>(name.size()), name.data(),
                                 loaded ? "read in part" : "not loaded", why.c_str());
    if (kept_ok) {
        const std::string_view kept_name = file_name(kept);
        note.append(format_str(", kept as %.*s", static_cast<int>(kept_name.size()), kept_name.data()));
    }
    // Showing a note replaces the line, so an earlier message is joined in front with " | ";
    // otherwise only the last of several damaged files would be seen.
    if (const PRM::Param* info = core_param_ptr(grp_ui_sh, file_save_info); info && !info->get_text_value().empty())
        note = format_str("%s | %s", info->get_text_value().c_str(), note.c_str());
    show_file_save_info(std::move(note));
    return loaded;
}

// Loads the three shared files and then the one for the application or the plug-in. The results of
// the shared ones are not passed on: the return value is that of the last file, or true when no
// parameter carries its tag.
bool Core::load_pref_files() {
    const sz::string& dir = folder(state_dir);
    auto load = [&](const char* name, std::string_view scope, std::string_view type) {
        const sz::string path = state_file(dir, name);
        if (!path_taken(path)) return false;  // a loop of links is named when it is read
        const bool ok = load_start_file(scope, type, pref_hdr, path);
        // A partial load counts as loaded, so its text is kept as well.
        if (ok) keep_file_text(scope, type, path);
        return ok;
    };
    load("/pref.yaml", "shared", "pref");
    load("/pref_preset.yaml", "shared", "pref_preset");
    load("/pref_color.yaml", "shared", "pref_color");
    const char* scope = app_flag_ == 1 ? "app" : "plg";
    const char* file = app_flag_ == 1 ? "/pref_app.yaml" : "/pref_plg.yaml";
    if (params_.count_tagged(scope, "pref", "") > 0) return load(file, scope, "pref");
    return true;
}

// Returns true only when each save succeeded. A missing folder is created first, and without a
// folder path nothing is tried.
bool Core::save_pref_files() {
    const sz::string& dir = folder(state_dir);
    if (dir.empty()) return false;
    if (!path_exists(dir)) create_dirs(dir);
    bool ok = save_changed_file("shared", "pref", pref_hdr, state_file(dir, "/pref.yaml"));
    // "ok" stands on the right of "&&" so that the save always runs; with it on the left, one
    // failure would skip the files after it.
    ok = save_changed_file("shared", "pref_preset", pref_hdr, state_file(dir, "/pref_preset.yaml")) && ok;
    ok = save_changed_file("shared", "pref_color", pref_hdr, state_file(dir, "/pref_color.yaml")) && ok;
    const char* scope = app_flag_ == 1 ? "app" : "plg";
    const char* file = app_flag_ == 1 ? "/pref_app.yaml" : "/pref_plg.yaml";
    if (params_.count_tagged(scope, "pref", "") > 0)
        ok = save_changed_file(scope, "pref", pref_hdr, state_file(dir, file)) && ok;
    return ok;
}

void Core::load_state_files() {
    const sz::string& dir = folder(state_dir);
    const sz::string state = state_file(dir, "/state.yaml");
    if (path_taken(state)) {
        // A state file that exists but does not load ends the method: the application state is not
        // read and the preset kinds are not marked as coming from the state.
        if (!load_start_file("shared", "state", state_hdr, state)) return;
        keep_file_text("shared", "state", state);
    }
    // Read after the shared state, and only if some parameter is tagged for it.
    const sz::string state_app = state_file(dir, "/state_app.yaml");
    if (params_.count_tagged("app", "state", "") > 0 && path_taken(state_app) &&
        load_start_file("app", "state", state_hdr, state_app))
        keep_file_text("app", "state", state_app);
    // Also reached when there is no shared state file, since only a failed load returns earlier.
    for (int32_t k = 0; k < preset_kind_count_; ++k)
        preset_kinds_[static_cast<std::size_t>(k)].source_state = FS_TYPE::k_from_state;
}

bool Core::save_state_files() {
    const sz::string& dir = folder(state_dir);
    if (dir.empty()) return false;
    if (!path_exists(dir)) create_dirs(dir);
    bool ok = save_changed_file("shared", "state", state_hdr, state_file(dir, "/state.yaml"));
    const sz::string state_app = state_file(dir, "/state_app.yaml");
    // The application's file is only rewritten where it already exists; this method does not
    // create it.
    if (params_.count_tagged("app", "state", "") > 0 && path_exists(state_app))
        ok = save_changed_file("app", "state", state_hdr, state_app) && ok;
    return ok;
}

} // namespace QEV::CORE

/*
 * Fills the per-language tables from a folder tree and answers text and font lookups from them.
 * Loading reads one subfolder per language into `lang_map` and adds one item per language to the
 * language parameter, whose display text is the key the lookups use to find the current language
 * again on each call. Without loaded data the lookups still answer, with the key itself, an error
 * marker or an empty font set. The font set choices are built from the current language's
 * `fontset_names`, so they have to be rebuilt after a load or a change of language.
 */
#include "ui/UI_Lang.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Param.h"

#include <cstdarg>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "skin";

// Logs the message and then the path on a line of its own, and returns false so that a loading
// step can report and give up in one return statement.
bool fail(const char* message, const sz::string& path) {
    dlog().print_tag(k_tag, 0, "%s", message);
    dlog().print_tag(k_tag, 1, "[%s]", path.c_str());
    return false;
}

sz::string join(std::string_view a, std::string_view b) {
    sz::string out(a);
    out.push_back('/');
    out.append(b);
    return out;
}

// Reads a text folder ("/param", "/ui", "/val") as one YAML text.
bool read_text_folder(YAML_Text& out, const sz::string& folder, const char* agg_error, const char* parse_error) {
    // The files of the folder are first joined into one text and then parsed once, so an error
    // names the folder and not the file that caused it. An aggregation failure and a parse failure
    // get separate messages from the caller.
    sz::string text;
    if (!aggregate_yaml_folder(folder, text)) return fail(agg_error, folder);
    parse_yaml_text(out, as_view(text));
    if (skin_doc_status(out) != 0) return fail(parse_error, folder);
    return true;
}

// Every top-level key K stored with read_seq(K), replacing.
void read_text_table(LANG_TEXT_TABLE& table, const UI_Def& def, const Skin_Node& root) {
    // Only the keys directly under the root are taken, each with its whole list of texts. The
    // table is not cleared first, so entries under other keys would survive a second call.
    for (const sz::string& k : get_sub_node_list(def, root, "", false))
        table.insert_or_assign(k, read_seq<sz::string>(def, root, as_view(k)));
}

// Language formats take flags, width and precision only: a length modifier
// ("%Lf", "%ld") would read an argument of another size than the caller
// passed, though the conversion letter matches.
bool has_length_modifier(std::string_view f) {
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] != '%') continue;
        // An escaped percent sign takes no argument, so both characters are passed over. Without
        // this, "%%ld" would be read as a conversion starting at the second sign and rejected for
        // its "l".
        if (f[i + 1] == '%') {
            ++i;
            continue;
        }
        // Steps over flags, width and precision to the first character that can be a modifier or
        // the conversion letter. In "%5.2Lf" it skips "5.2" and stops at "L", which is reported;
        // in "%5.2f" it stops at "f", and the scan goes on after it.
        std::size_t j = i + 1;
        while (j < f.size() && std::string_view("-+ #0123456789.").find(f[j]) != std::string_view::npos) ++j;
        if (j < f.size() && std::string_view("hlLqjzt").find(f[j]) != std::string_view::npos) return true;
        i = j;
    }
    return false;
}

// The index is widened with its sign and then read as unsigned, so one comparison covers both
// ends: -1 becomes a huge number and fails, as does 2 for a list of 2, while 0 and 1 pass. An
// empty list admits no index.
bool index_in(int32_t index, std::size_t count) {
    return static_cast<uint64_t>(static_cast<int64_t>(index)) < count;
}

} // namespace

sz::string find_lang_text(const LANG_TEXT_TABLE& table, std::string_view key, int32_t index) {
    auto it = table.find(key);
    // The test for an empty list must come before the return below, because `front()` needs at
    // least one text. With two texts, index 1 gives the second, while 5 or -1 gives the first.
    if (it == table.end() || it->second.empty()) return {};
    const Str_List& l = it->second;
    return index >= 0 && index_in(index, l.size()) ? l[static_cast<std::size_t>(index)] : l.front();
}

// Returning false leaves the languages and items read so far in place and selects nothing; the
// earlier contents are already gone by then. Stray entries and missing font folders only raise
// `warnings`, whereas an unreadable font file, info file or text folder ends the load.
bool UI_Lang_Tables::load_lang(const UI_Def& def, const sz::string& folder) {
    lang_map.clear();
    warnings = 0;
    PRM::Param& lang_param = *pref_lang_;
    // The stored choice is copied before the items are cleared, so that the same language can be
    // selected again once the new items exist.
    const sz::string kept = lang_param.get_text_value();
    lang_param.items.clear();

    Str_List entries;
    if (!dir_exists(folder) || !list_folder_entries(entries, folder, "")) return fail("error: language folder not found", folder);
    float ordinal = 0.0f;
    for (const sz::string& id : entries) {
        const sz::string lang_dir = join(as_view(folder), as_view(id));
        if (!dir_exists(lang_dir)) {
            ++warnings;
            dlog().print_tag(k_tag, 0, "warning: skipped a language entry that is not a folder");
            dlog().print_tag(k_tag, 1, "[%s]", lang_dir.c_str());
            continue;
        }
        LANG_DATA& lang = lang_map[id] = LANG_DATA{};
        lang.id = id;

        // Font sets.
        const sz::string font_dir = join(as_view(lang_dir), "font");
        if (dir_exists(font_dir)) {
            (void)list_folder_entries(lang.fontset_names, font_dir, "");
            // The order matters beyond display: `get_lang_fontset` falls back to the first name,
            // so sorting makes that fallback independent of the order in which the folder was
            // listed.
            sort_strings(lang.fontset_names);
        } else {
            ++warnings;
            dlog().print_tag(k_tag, 0, "attention: language without a font folder");
            dlog().print_tag(k_tag, 1, "[%s]", font_dir.c_str());
        }
        for (const sz::string& set_name : lang.fontset_names) {
            // The set is created even when its folder yields no files, so each listed name has an
            // entry in `fontsets`.
            FONT_SET& set = lang.fontsets[set_name];
            const sz::string set_dir = join(as_view(font_dir), as_view(set_name));
            Str_List rel, bare;
            warnings += list_skin_yaml_files(k_tag, set_dir, "font set", rel, bare);
            // The files of a set are merged into one map. When two files define the same logical
            // font name, the one read later wins.
            for (const sz::string& f : rel) {
                sz::string path = join(as_view(set_dir), as_view(f));
                path.append(".yaml");
                YAML_Document doc(path);
                if (skin_doc_status(doc) != 0) return fail("error: failed to load fontset file", path);
                const Skin_Node root = Skin_Node::root_of(doc);
                for (const sz::string& k : get_sub_node_list(def, root, "", false))
                    set.insert_or_assign(k, read_val1<sz::string>(def, root, as_view(k)));
            }
        }

        // Names.
        const sz::string info_path = join(as_view(lang_dir), "info.yaml");
        YAML_Document info(info_path);
        if (skin_doc_status(info) != 0) return fail("error: failed to load file", info_path);
        const std::vector<sz::string> names = read_seq<sz::string>(def, Skin_Node::root_of(info), "/info/name");
        if (!names.empty()) lang.name = names[0];
        // A language with a single name uses it for both fields; one with no names leaves both
        // empty.
        lang.name2 = names.size() > 1 ? names[1] : lang.name;

        // Item texts of list parameters.
        const sz::string param_dir = join(as_view(lang_dir), "param");
        YAML_Text param_text;
        if (!read_text_folder(param_text, param_dir, "error: failed to aggregate folder contents",
                              "error: failed to parse folder"))
            return false;
        const Skin_Node proot = Skin_Node::root_of(param_text, &param_dir);
        for (const sz::string& k : get_sub_node_list(def, proot, "", false)) {
            // The value stored under the parameter key names the child node that holds the item
            // labels. If key "wave" has the value "items", the labels are listed under
            // "wave/items", and the texts of label "sine" are read from "wave/items/sine".
            const sz::string v = read_val1<sz::string>(def, proot, as_view(k));
            sz::string base = join(as_view(k), as_view(v));
            Str_Hash_Map<Str_List>& items = lang.param_texts[k] = {};
            for (const sz::string& label : get_sub_node_list(def, proot, as_view(base), false))
                items.insert_or_assign(label, read_seq<sz::string>(def, proot, as_view(join(as_view(base), as_view(label)))));
        }

        // View texts.
        const sz::string ui_dir = join(as_view(lang_dir), "ui");
        YAML_Text ui_text;
        if (!read_text_folder(ui_text, ui_dir, "error: failed to folder", "error: failed to parse folder")) return false;
        read_text_table(lang.ui_texts, def, Skin_Node::root_of(ui_text, &ui_dir));

        // Value and status texts (optional).
        const sz::string val_dir = join(as_view(lang_dir), "val");
        // Only this folder may be absent. The "param" and "ui" folders are read without such a
        // test, so failing to aggregate either one ends the load.
        if (path_exists(val_dir)) {
            YAML_Text val_text;
            if (!read_text_folder(val_text, val_dir, "error: failed to aggregate val folder",
                                  "error: failed to parse val folder"))
                return false;
            const Skin_Node vroot = Skin_Node::root_of(val_text, &val_dir);
            read_text_table(lang.val_texts, def, vroot);
            if (dlog().is_enabled("UI.LANG.DYN.LOAD", 1))
                dlog().print_tag("ui", 0, "lang dyn load: %d keys from [%s] (lang=%s)",
                                 static_cast<int>(get_sub_node_list(def, vroot, "", false).size()), val_dir.c_str(),
                                 id.c_str());
        }

        // The item's label is the folder name, the same string that keys `lang_map`. Skipped
        // entries use up no ordinal, so the values run 0, 1, 2 without gaps. The item is added
        // last, once everything belonging to the language has been read.
        lang_param.add_item(ordinal, as_view(id), as_view(lang.name), as_view(lang.name2));
        ordinal += 1.0f;
    }
    lang_param.select_item_by_label(as_view(kept), 0);
    return true;
}

const sz::string& UI_Lang_Tables::get_cur_lang() { return pref_lang_->get_display_text(); }

// An index out of range is not replaced by the first text here, unlike in `find_lang_text`. Both
// markers are written to the one member `lang_err_text`, so a reference returned for a failed
// lookup changes its text at the next failure; copy it to keep it.
const sz::string& UI_Lang_Tables::get_lang_entry(std::string_view lang_id, std::string_view key, int32_t index) {
    auto lang = lang_map.find(lang_id);
    if (lang != lang_map.end()) {
        auto it = lang->second.ui_texts.find(key);
        if (it != lang->second.ui_texts.end()) {
            if (index_in(index, it->second.size())) return it->second[static_cast<std::size_t>(index)];
            lang_err_text = "<err2>";
            return lang_err_text;
        }
    }
    if (dlog().is_enabled("UI.LANG.ENTRY.CHECK", 1))
        dlog().print_error(0, "lang [%s] entry [%s] not found", sz::string(lang_id).c_str(), sz::string(key).c_str());
    lang_err_text = "<err>";
    return lang_err_text;
}

// Only an empty stored text is replaced by the key. A missing key or a bad index comes back as
// "<err>" or "<err2>", since neither marker is empty.
sz::string UI_Lang_Tables::get_lang_entry_cur(std::string_view key, int32_t index) {
    const sz::string cur = get_cur_lang();
    const sz::string& r = get_lang_entry(as_view(cur), key, index);
    return r.empty() ? sz::string(key) : r;
}

sz::string UI_Lang_Tables::get_lang_dyn_text(std::string_view key, int32_t index) {
    // The shortest wrapped key, such as "@{a}", has four characters. Anything shorter is returned
    // as it is, which also keeps "@{}" from being looked up.
    if (key.size() < 4) return sz::string(key);
    std::string_view inner;
    bool val_table = false;
    if (key[0] == '@' && key[1] == '{' && key.back() == '}') {
        // Drops the two leading characters and the closing brace: "@{abc}" has size 6, so 3
        // characters from position 2 give "abc". A wrapped key that starts with "cnv.val." still
        // goes to the value table.
        inner = key.substr(2, key.size() - 3);
        val_table = inner.size() >= 8 && inner.starts_with("cnv.val.");
    } else if (key.size() >= 8 && key.starts_with("cnv.val.")) {
        inner = key;
        val_table = true;
    } else {
        return sz::string(key);
    }
    const sz::string cur = get_cur_lang();
    auto lang = lang_map.find(cur);
    if (lang == lang_map.end()) return sz::string(inner);
    const LANG_TEXT_TABLE& table = val_table ? lang->second.val_texts : lang->second.ui_texts;
    auto it = table.find(inner);
    if (it == table.end()) {
        if (dlog().is_enabled("UI.LANG.DYN.MISS", 1))
            dlog().print_tag("ui", 0, "lang dyn miss [%s] (lang=%s)", sz::string(inner).c_str(), cur.c_str());
        // A miss returns the key without its "@{" and "}", so the wrapper is not shown to the
        // user.
        return sz::string(inner);
    }
    const Str_List& l = it->second;
    if (l.empty()) return sz::string(inner);
    return index_in(index, l.size()) ? l[static_cast<std::size_t>(index)] : l.front();
}

// Takes the key bare and searches `val_texts` alone. The key stands in for an unknown language, a
// missing key or an empty text, while an index out of range still gets the first text.
sz::string UI_Lang_Tables::get_lang_text(std::string_view key, int32_t index) {
    auto lang = lang_map.find(get_cur_lang());
    if (lang == lang_map.end()) return sz::string(key);
    sz::string t = find_lang_text(lang->second.val_texts, key, index);
    return t.empty() ? sz::string(key) : t;
}

sz::string UI_Lang_Tables::get_lang_text_fmt(std::string_view key, int32_t index, std::string_view kinds, ...) {
    const sz::string format = get_lang_text(key, index);
    // Both checks must pass before the argument list is opened, since the formatter trusts the
    // format string. When the language has no text, the key itself becomes the format and has to
    // pass the same checks.
    if (!format_matches(as_view(format), kinds) || has_length_modifier(as_view(format))) {
        dlog().print_tag("ui", 0, "error: language text does not fit its arguments, shown unformatted");
        dlog().print_tag("ui", 1, "[%s] [%s] expects [%s]", sz::string(key).c_str(), format.c_str(),
                         sz::string(kinds).c_str());
        return format;
    }
    va_list args;
    va_start(args, kinds);
    sz::string out = vformat_str(format.c_str(), args);
    va_end(args);
    return out;
}

FONT_SET& UI_Lang_Tables::get_lang_fontset() {
    // Indexing creates an empty entry when the current language is not loaded, so a reference can
    // be returned in that case too.
    LANG_DATA& lang = lang_map[get_cur_lang()];
    // A selection that names no set of this language (none made yet, or a
    // set only another language has) falls back to the language's first set.
    const sz::string& chosen = pref_fontset_->get_display_text();
    if (lang.fontsets.find(chosen) == lang.fontsets.end() && !lang.fontset_names.empty())
        return lang.fontsets[lang.fontset_names.front()];
    return lang.fontsets[chosen];
}

void UI_Lang_Tables::rebuild_fontset_choices(const Str_Map& remembered) {
    const sz::string lang_id = get_cur_lang();
    const LANG_DATA& lang = lang_map[lang_id];
    PRM::Param& p = *pref_fontset_;
    // The text value is read before the items go: it names the set chosen
    // before (a stored preference), not one of the old items.
    sz::string name = p.get_text_value();
    p.items.clear();
    float ordinal = 0.0f;
    for (const sz::string& set : lang.fontset_names) {
        p.add_item(ordinal, as_view(set));
        ordinal += 1.0f;
    }
    // The remembered set is consulted only when the parameter has no text of its own, so a stored
    // preference takes precedence over the per-language memory.
    if (name.empty()) {
        const auto it = remembered.find(lang_id);
        if (it != remembered.end()) name = it->second;
    }
    if (!name.empty()) p.select_item_by_label(as_view(name), -1);
}

} // namespace QEV::UI

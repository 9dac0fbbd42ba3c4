/*
 * Turns a skin folder into a filled UI_Def and fills the host's event table on the way. The load
 * runs in a fixed order: ui.yaml gives the folder and file names, the viewset, event and debug
 * files are opened by those names, the host loads languages and themes, and then templates, events
 * and views are read. Some problems end the load with false, others add to def.warnings and let it
 * go on. View files take two passes, first registered by path and later loaded, and the read_view
 * functions work on the roots the second pass stores.
 */
#include "ui/UI_Def.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Param_Table.h"
#include "foundation/YAML_File_Cache.h"
#include "ui/UI_Var_Set.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "skin";

// The path is copied because "%s" needs a terminated string, which a string_view does not promise.
void log_path(const char* message, std::string_view path) {
    dlog().print_tag(k_tag, 0, "%s", message);
    dlog().print_tag(k_tag, 1, "[%s]", sz::string(path).c_str());
}

// The slash goes in even when `a` is empty, so nothing and "x" give "/x".
sz::string join(std::string_view a, std::string_view b) {
    sz::string out(a);
    out.push_back('/');
    out.append(b);
    return out;
}

// Only the first two parts get a slash between them; `c` is appended as it stands, so "skin",
// "panels/knob" and ".yaml" give "skin/panels/knob.yaml".
sz::string join(std::string_view a, std::string_view b, std::string_view c) {
    sz::string out = join(a, b);
    out.append(c);
    return out;
}

} // namespace

// Both lists are cleared first and then grow in step, so rel[i] and bare[i] name the same file;
// load_templates and register_view_files index them together.
int32_t list_skin_yaml_files(std::string_view tag, const sz::string& folder, const char* what, Str_List& rel,
                             Str_List& bare) {
    rel.clear();
    bare.clear();
    int32_t warnings = 0;
    if (!dir_exists(folder)) {
        dlog().print_tag(tag, 0, "attention: %s folder not found, taken as empty", what);
        dlog().print_tag(tag, 1, "[%s]", folder.c_str());
        return 1;
    }
    Str_List all_rel, all_bare;
    // A partial listing is counted but not fatal: the names that were gathered are still sorted
    // and used.
    if (!list_files_by_ext(all_rel, all_bare, folder, "")) {
        ++warnings;
        dlog().print_tag(tag, 0, "attention: part of the %s folder could not be listed", what);
        dlog().print_tag(tag, 1, "[%s]", folder.c_str());
    }
    // Sorting indices instead of names keeps all_rel and all_bare paired. This order also decides
    // which of two files with one bare name is the later one, and so the one that bare name finds.
    std::vector<std::size_t> order(all_rel.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return as_view(all_rel[a]) < as_view(all_rel[b]); });
    for (std::size_t i : order) {
        const sz::string& r = all_rel[i];
        // Equal names stand next to each other after the sort, so comparing with the last kept
        // name is enough. Skipped names are not remembered: "note.txt" beside "note.md", with no
        // "note.yaml", gives two warnings.
        if (!rel.empty() && as_view(rel.back()) == as_view(r)) continue; // "x.yaml" beside "x.txt"
        // The listed names carry no extension, so the test is whether the name with ".yaml" added
        // exists.
        if (!path_exists(join(as_view(folder), as_view(r), ".yaml"))) {
            ++warnings;
            dlog().print_tag(tag, 0, "warning: skipped a file that is not a .yaml file");
            dlog().print_tag(tag, 1, "[%s.*]", join(as_view(folder), as_view(r)).c_str());
            continue;
        }
        rel.push_back(r);
        bare.push_back(all_bare[i]);
    }
    return warnings;
}

// The loaders here accept only 0, so a file that parses but has no valid root fails in the same
// way as one that could not be loaded.
int32_t skin_doc_status(const YAML_Text& doc) noexcept {
    if (doc.status != YAML_Text::k_loaded) return doc.status;
    return doc.root.valid() ? 0 : -1;
}

bool event_text_to_int(std::string_view text, int32_t& out) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    text.remove_prefix(i);
    // Where the first digit must stand: 1 after a minus, which stays in the text for from_chars to
    // read, otherwise 0.
    std::size_t digit = 0;
    // from_chars takes a minus but no plus, so a plus is cut off here. Only one sign is handled:
    // "+-5" becomes "-5" with `digit` still 0, and the digit test below refuses it.
    if (text.starts_with('+')) text.remove_prefix(1);
    else if (text.starts_with('-')) digit = 1;
    // The size test comes first, so an empty text or a lone "-" is refused before text[digit] is
    // read.
    if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return false;
    // Parsed into a local so that `out` keeps its value on failure: "2147483648" is one past the
    // largest int32_t and is refused, while " -12x" gives -12.
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    (void)end;
    if (ec != std::errc()) return false;
    out = v;
    return true;
}

// Appends to `out` without clearing it, in the order the commands stand in the text.
void parse_event_cmds(std::vector<UI_Event_Cmd>& out, std::string_view text) {
    Str_List pieces;
    split_trim(pieces, text, cs_semicolon, cs_whitespace);
    for (const sz::string& piece : pieces) {
        UI_Event_Cmd cmd;
        const std::string_view p = as_view(piece);
        // The "=" is looked for before the brackets, so "f(a=b)" becomes an assignment with the
        // arguments "f(a" and "b)". Only the first "=" splits: "x = a=b" gives "x" and "a=b".
        const std::size_t eq = p.find('=');
        if (eq != std::string_view::npos) {
            cmd.word = "assign";
            cmd.args.emplace_back(trim_view(p.substr(0, eq), cs_whitespace));
            cmd.args.emplace_back(trim_view(p.substr(eq + 1), cs_whitespace));
        } else {
            auto [head, inner] = split_at_brackets(p, "()");
            cmd.word = std::move(head);
            split_trim(cmd.args, as_view(inner), cs_comma, cs_whitespace);
        }
        out.push_back(std::move(cmd));
    }
}

namespace {

// The event table. False after an event without an "event" value.
bool load_events(UI_Def& def, I_UI_Def_Host& host) {
    UI_Event_Map& events = host.events();
    const PRM::Param_Table* params = host.param_table();
    // Each event node holds its trigger text under "event" and its branches under "branch", where
    // the key of a branch is itself the condition list and its value a sequence of command texts.
    // Without an event file the root is the null node, below which reads find nothing, so there is
    // nothing to loop over and the load succeeds.
    for (const sz::string& name : get_sub_node_list(def, def.event_root, "", false)) {
        const sz::string event_path = join(as_view(name), "event");
        const sz::string text = read_val1<sz::string>(def, def.event_root, as_view(event_path));
        if (text.empty()) {
            log_path("error: failed read event", join(as_view(name), "/event"));
            return false;
        }
        // A flat map may move its elements when it grows, so this reference must not be used once
        // another name has been added to `events`.
        UI_Event& ev = events[name];
        auto [head, inner] = split_at_brackets(as_view(text), "()");
        ev.trigger = std::move(head);
        ev.trigger_args.clear();
        split_trim(ev.trigger_args, as_view(inner), cs_comma, cs_whitespace);
        const sz::string branch_path = join(as_view(name), "branch");
        for (const sz::string& key : get_sub_node_list(def, def.event_root, as_view(branch_path), false)) {
            UI_Event_Branch& br = ev.branches.emplace_back();
            parse_key_value_list(br.conditions, as_view(key), cs_ampersand, cs_equals, cs_whitespace);
            for (const auto& [k, v] : br.conditions) {
                // The key is resolved to an index once, at load time; without a parameter table
                // the index is -1 for each condition.
                br.param_index[k] = params ? params->find_index(as_view(k), false) : -1;
                // The runner compares a number-text condition as a list index;
                // one that is no integer can never match.
                int32_t index = 0;
                const std::string_view value = as_view(v);
                if (value != "*" && is_number_text(value) && !event_text_to_int(value, index)) {
                    // Only a warning: the branch keeps this condition and its commands are still
                    // parsed.
                    ++def.warnings;
                    dlog().print_tag(k_tag, 0, "attention: event condition value is not an integer");
                    dlog().print_tag(k_tag, 1, "[%s/branch/%s]", name.c_str(), key.c_str());
                    dlog().print_tag(k_tag, 1, "[%s=%s]", k.c_str(), v.c_str());
                }
            }
            const sz::string cmd_path = join(as_view(branch_path), as_view(key));
            const std::vector<sz::string> items = read_seq<sz::string>(def, def.event_root, as_view(cmd_path));
            // Item 0 fills match_cmds and item 1 else_cmds. A shorter sequence leaves the rest
            // empty, and items past the second are ignored.
            if (items.size() > 0) parse_event_cmds(br.match_cmds, as_view(items[0]));
            if (items.size() > 1) parse_event_cmds(br.else_cmds, as_view(items[1]));
        }
    }
    return true;
}

} // namespace

namespace {

// Makes a record reusable for another load. The folder and file names are not reset here, because
// read_config assigns each of them once ui.yaml is loaded.
void empty_definition(UI_Def& def) {
    def.view_names_by_file.clear();
    def.template_roots.clear();
    def.template_roots_rel.clear();
    def.view_roots.clear();
    def.template_docs.clear();
    def.view_docs.clear();
    def.view_names.clear();
    def.view_files.clear();
    def.view_include.clear();
    def.view_exclude.clear();
    def.startup_open_panel.clear();
    def.ui_root = def.viewset_root = def.event_root = def.debug_root = Skin_Node();
    def.read_errors = 0;
    def.warnings = 0;
}

// "ui.yaml" into `doc`; false (logged) when it is missing or does not load.
bool load_ui_yaml(UI_Def& def, const sz::string& skin, std::shared_ptr<const YAML_Document>& doc) {
    const sz::string path = join(as_view(skin), "ui.yaml");
    if (!path_exists(path)) {
        log_path("error: ui.yaml not found at:", as_view(path));
        return false;
    }
    // The document goes to the caller, which must hold it for as long as def.ui_root is read.
    doc = shared_yaml_file(path);
    if (skin_doc_status(*doc) != 0) {
        dlog().print_tag(k_tag, 0, "error: failed to load ui.yaml");
        return false;
    }
    def.ui_root = Skin_Node::root_of(*doc);
    // read_config builds its paths from this name, so it has to be set first; the template folder,
    // for example, is read at "config/main/template".
    def.config_name = "main";
    return true;
}

// The folder and file names of config/main.
void read_config(UI_Def& def) {
    // Paired by position with `keys` below: a new setting needs an entry at the same place in both
    // arrays, or values land in the wrong fields.
    sz::string* const fields[] = {&def.template_folder, &def.view_folder, &def.language_folder, &def.theme_folder,
                                  &def.var_folder,      &def.viewset_file, &def.debug_file,     &def.layout_name,
                                  &def.event_file,      &def.color_name};
    const char* const keys[] = {"/template", "/view",  "/language", "/theme", "/var",
                                "/viewset",  "/debug", "/layout",   "/event", "/color"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        sz::string path = "config/";
        path.append(as_view(def.config_name)).append(keys[i]);
        *fields[i] = read_val1<sz::string>(def, def.ui_root, as_view(path));
    }
}

// The event or debug file `file` (none when empty) into `doc`; its root, the
// invalid node when it is not named or does not load (one "attention" line).
Skin_Node load_optional_file(UI_Def& def, const sz::string& skin, const sz::string& file, const char* what,
                             std::shared_ptr<const YAML_Document>& doc) {
    if (file.empty()) return Skin_Node();
    // Stored through the caller's pointer, so the document outlives this call and the returned
    // node stays usable.
    doc = shared_yaml_file(join(as_view(skin), as_view(file)));
    if (skin_doc_status(*doc) != 0) {
        ++def.warnings;
        dlog().print_tag(k_tag, 0, "attention: failed to load %s", what);
    }
    return Skin_Node::root_of(*doc);
}

// The ".yaml" files of a folder config/main names; an empty name would list
// the skin folder itself (ui.yaml, languages...), so it lists nothing.
void list_definition_folder(UI_Def& def, const sz::string& dir, const sz::string& name, const char* what,
                            Str_List& rel, Str_List& bare) {
    rel.clear();
    bare.clear();
    // The test is on the configured name, since `dir` already has the skin folder joined in front
    // and is not empty even when the name is.
    if (name.empty()) {
        ++def.warnings;
        dlog().print_tag(k_tag, 0, "attention: ui.yaml names no %s folder", what);
        return;
    }
    def.warnings += list_skin_yaml_files(k_tag, dir, what, rel, bare);
}

// Templates: one document per file. Two files with one bare name keep their
// own relative names; the bare name finds the later one. False (logged) at
// the first file that does not load.
bool load_templates(UI_Def& def, const sz::string& skin) {
    Str_List rel, bare;
    const sz::string template_dir = join(as_view(skin), as_view(def.template_folder));
    list_definition_folder(def, template_dir, def.template_folder, "template", rel, bare);
    def.template_docs.reserve(rel.size());
    def.template_roots.reserve(rel.size());
    def.template_roots_rel.reserve(rel.size());
    for (std::size_t i = 0; i < rel.size(); ++i) {
        std::shared_ptr<const YAML_Document> doc = shared_yaml_file(join(as_view(template_dir), as_view(rel[i]), ".yaml"));
        if (skin_doc_status(*doc) != 0) {
            log_path("error: failed to load template:", as_view(doc->path));
            return false;
        }
        const Skin_Node root = Skin_Node::root_of(*doc);
        // With "a/knob" and "b/knob", the name "knob" first finds a's root and is then overwritten
        // with b's, while both relative names keep their own.
        if (auto it = def.template_roots.find(bare[i]); it != def.template_roots.end()) {
            ++def.warnings;
            dlog().print_tag(k_tag, 0, "attention: two templates with one bare name, the later one serves it");
            dlog().print_tag(k_tag, 1, "[%s]", sz::string(it->second.file()).c_str());
            dlog().print_tag(k_tag, 1, "[%s]", doc->path.c_str());
        }
        def.template_roots[bare[i]] = root;
        def.template_roots_rel[rel[i]] = root;
        // Keyed by relative name, so that both documents behind a shared bare name stay held;
        // template_roots_rel still points into the earlier one.
        def.template_docs[rel[i]] = std::move(doc);
    }
    return true;
}

// View files, registered (not loaded) in relative-name order; a later file
// with the same bare name replaces an earlier one.
void register_view_files(UI_Def& def, const sz::string& skin) {
    Str_List rel, bare;
    const sz::string view_dir = join(as_view(skin), as_view(def.view_folder));
    list_definition_folder(def, view_dir, def.view_folder, "view", rel, bare);
    def.view_docs.reserve(rel.size());
    for (std::size_t i = 0; i < rel.size(); ++i) {
        // Only the path until the file is loaded.
        auto doc = std::make_shared<YAML_Document>();
        // load_view_files reads this path and then puts the loaded document in the placeholder's
        // place.
        doc->path = join(as_view(view_dir), as_view(rel[i]), ".yaml");
        auto it = def.view_docs.find(bare[i]);
        if (it != def.view_docs.end()) {
            ++def.warnings;
            dlog().print_tag(k_tag, 0, "attention: two view files with one bare name, only the later one loads");
            dlog().print_tag(k_tag, 1, "[%s]", it->second->path.c_str());
            dlog().print_tag(k_tag, 1, "[%s]", doc->path.c_str());
            it->second = std::move(doc);
            // The earlier entry is removed so that the name stands once, at the later file's
            // position: "a/main", "b/side", "c/main" end as "side", "main".
            auto pos = std::find_if(def.view_files.begin(), def.view_files.end(),
                                    [&](const sz::string& s) { return as_view(s) == as_view(bare[i]); });
            if (pos != def.view_files.end()) def.view_files.erase(pos);
        } else {
            def.view_docs.emplace(bare[i], std::move(doc));
        }
        def.view_files.push_back(bare[i]);
    }
}

// The debug file's view include and exclude lists and start-up panel.
void read_debug_lists(UI_Def& def) {
    // empty_definition has already cleared the lists, so returning here means that no view is
    // filtered out.
    if (def.debug_file.empty()) return;
    def.view_include =
        split_list(as_view(read_val1<sz::string>(def, def.debug_root, "/view/include")), cs_comma, cs_whitespace);
    def.view_exclude =
        split_list(as_view(read_val1<sz::string>(def, def.debug_root, "/view/exclude")), cs_comma, cs_whitespace);
    def.startup_open_panel = read_val1<sz::string>(def, def.debug_root, "/startup/open_panel");
}

// The registered view files, loaded, and the view names taken from each:
// every key but those beginning with "~", up to "<STOP>", filtered by the
// debug lists. False (logged) at the first file that does not load.
bool load_view_files(UI_Def& def) {
    auto listed = [](const Str_List& list, const sz::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const sz::string& s) { return as_view(s) == as_view(name); });
    };
    for (const sz::string& file : def.view_files) {
        std::shared_ptr<const YAML_Document>& slot = def.view_docs[file];
        // The path is read from the placeholder before the assignment lets go of it. No entry is
        // added to view_docs in this loop, so `slot` stays valid.
        slot = shared_yaml_file(slot->path);
        const YAML_Document& doc = *slot;
        if (skin_doc_status(doc) != 0) {
            log_path("error: failed to load view:", as_view(doc.path));
            return false;
        }
        const Skin_Node root = Skin_Node::root_of(doc);
        def.view_roots[file] = root;
        // Creates the entry even when the file yields no views, so a loaded file can be told from
        // one that was not reached.
        Str_List& names = def.view_names_by_file[file];
        for (const sz::string& v : get_sub_node_list(def, root, "", false)) {
            if (as_view(v).starts_with('~')) continue;
            // Ends this file only; the next file is still read. Keys "~page", "a", "<STOP>", "b"
            // give just "a".
            if (as_view(v) == "<STOP>") break;
            // An empty include list lets all names pass. The exclude test follows, so a name on
            // both lists is left out.
            if (!def.view_include.empty() && !listed(def.view_include, v)) continue;
            if (listed(def.view_exclude, v)) continue;
            names.push_back(v);
            // Names are not checked for repeats: one view name used in two files appears twice
            // here.
            def.view_names.push_back(v);
        }
    }
    return true;
}

// A view's own text at `key` (template included), else the text the file's
// page map holds there, unless that names the view itself.
sz::string read_view_or_page(const UI_Def& def, std::string_view file_key, std::string_view view,
                             std::string_view key) {
    // A file that was not loaded gives the null node, so both reads below come back empty and so
    // does the result.
    const Skin_Node root = def.view_root(file_key);
    sz::string own = read_val1<sz::string>(def, root, as_view(join(view, key)));
    if (!own.empty()) return own;
    sz::string page = read_val1<sz::string>(def, root, as_view(join(k_view_page_key, key)));
    // Keeps the page's parent view from becoming its own parent. The view's own text was returned
    // earlier and does not go through this test.
    if (as_view(page) == view) page.clear();
    return page;
}

} // namespace

// Needs the view roots, so call it before release_view_documents; afterwards the text is empty.
sz::string read_view_viewset(const UI_Def& def, std::string_view file_key, std::string_view view) {
    return read_view_or_page(def, file_key, view, "viewset");
}

sz::string read_view_parent(const UI_Def& def, std::string_view file_key, std::string_view view) {
    return read_view_or_page(def, file_key, view, "layout/parent");
}

// The roots are dropped together with the documents they point into, so the record keeps no node
// without its document. A document itself is freed only when its last holder lets go.
void release_view_documents(UI_Def& def) {
    def.view_names_by_file = {};
    def.template_roots = {};
    def.template_roots_rel = {};
    def.view_roots = {};
    def.template_docs = {};
    def.view_docs = {};
}

bool load_ui_definition(UI_Def& def, const sz::string& skin, I_UI_Def_Host& host) {
    empty_definition(def);
    // The roots of ui.yaml, the viewset, event and debug files point into
    // documents of this function: they are cleared on every way out.
    struct Clear_Roots {
        UI_Def& d;
        // Once the load returns, reads through these four roots find nothing, so the host has to
        // take what it needs from them inside its own callbacks.
        ~Clear_Roots() { d.ui_root = d.viewset_root = d.event_root = d.debug_root = Skin_Node(); }
    } clear_roots{def};

    std::shared_ptr<const YAML_Document> ui_doc;
    if (!load_ui_yaml(def, skin, ui_doc)) return false;
    read_config(def);

    // Variable sets; the load goes on whatever they gave.
    def.var_path = join(as_view(skin), as_view(def.var_folder));
    (void)eval_var_sets(host.var_set(), def, host.ui_aspect());

    // The viewset file is required.
    const std::shared_ptr<const YAML_Document> viewset_doc =
        shared_yaml_file(join(as_view(skin), as_view(def.viewset_file)));
    if (skin_doc_status(*viewset_doc) != 0) {
        log_path("attention: no viewset file found at", as_view(def.viewset_file));
        return false;
    }
    def.viewset_root = Skin_Node::root_of(*viewset_doc);

    // Declared at function level because load_events and read_debug_lists later read through the
    // roots that point into these documents.
    std::shared_ptr<const YAML_Document> event_doc, debug_doc;
    def.event_root = load_optional_file(def, skin, def.event_file, "event.yaml", event_doc);
    def.debug_root = load_optional_file(def, skin, def.debug_file, "debug.yaml", debug_doc);

    if (!host.load_lang(def, join(as_view(skin), as_view(def.language_folder)))) {
        dlog().print_tag(k_tag, 0, "error: failed to parse lang.yaml");
        return false;
    }
    // A failure here ends the load without a message from this function.
    if (!host.load_theme_color_map(def, join(as_view(skin), as_view(def.theme_folder)))) return false;

    if (!load_templates(def, skin)) return false;
    register_view_files(def, skin);
    (void)host.load_viewset_list(def);
    // Has to come before load_view_files, which filters view names by these lists. Registering the
    // files earlier is fine, as that stores only paths.
    read_debug_lists(def);
    // A failing event ends the load before any view file is read: view_files is then filled, but
    // view_roots is still empty.
    if (!load_events(def, host)) return false;
    return load_view_files(def);
}

} // namespace QEV::UI

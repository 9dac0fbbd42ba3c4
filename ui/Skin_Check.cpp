/*
 * Loads a skin's UI definition, runs a series of checks over the loaded tables and files, and
 * prints each finding while counting it. check_skin drives the whole run: the checks that read
 * views, events, languages and themes need a successful load, while the YAML parse check and the
 * variable check run either way. They share one Checker, which writes its counts straight into the
 * result that is returned. The two warp checks also stand alone, since they report through a text
 * that stays empty when the warp passes.
 */
#include "ui/Skin_Check.h"

#include "foundation/Debug_Log.h"
#include "foundation/Expr_Object.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Format_Rule.h"
#include "foundation/Text.h"
#include "ui/UI_Def_Tables.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace QEV::UI {

namespace {

// Holds the caller's result by reference, so a count made in any check lands there at once; the
// result must outlive the Checker.
struct Checker {
    Skin_Check_Result& r;

    void error(const char* what, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        ++r.errors;
        print_line(0, "error: %s", what);
        // The copy gives "%s" a terminated text, which a string view does not promise.
        print_line(1, "[%s]", sz::string(a).c_str());
        if (!b.empty()) print_line(1, "[%s]", sz::string(b).c_str());
        if (!c.empty()) print_line(1, "[%s]", sz::string(c).c_str());
    }
    void warning(const char* what, std::string_view a, std::string_view b = {}) {
        ++r.warnings;
        print_line(0, "warning: %s", what);
        print_line(1, "[%s]", sz::string(a).c_str());
        if (!b.empty()) print_line(1, "[%s]", sz::string(b).c_str());
    }
};

// True when the text holds a "%" followed by anything but another "%". "%d" counts, while "100%"
// does not, because a "%" at the very end has no character after it.
bool has_conversion(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] != '%') return true;
        // Skips the second half of "%%"; otherwise the "%" left over in "%%d" would pair with the
        // "d" and count as a conversion.
        ++i;
    }
    return false;
}

/// A view name defined twice where one build (the standalone's "APP" or a
/// plug-in's "PLG", after the "/valid" filter) would load both nodes: the
/// UI registers views by name, keeps the first node in file order and drops
/// the later one. Reported once per pair, with both files.
void check_view_names_unique(Checker& c, const UI_Def& def) {
    // Outlives the loop over the builds, because two nodes without a "/valid" value clash in both
    // builds and would otherwise be reported twice.
    std::set<std::string> reported;
    for (const std::string_view build : {"APP", "PLG"}) {
        // Started afresh for each build, so one name may serve an "APP" view in one file and a
        // "PLG" view in another without a clash.
        std::map<std::string, std::string, std::less<>> first_file;
        for (const sz::string& file : def.view_files) {
            const Skin_Node root = def.view_root(as_view(file));
            auto names = def.view_names_by_file.find(file);
            if (!root.valid() || names == def.view_names_by_file.end()) continue;
            for (const sz::string& v : names->second) {
                sz::string path(v);
                path.append("/valid");
                const sz::string valid = read_val1<sz::string>(def, root, as_view(path));
                // An empty value means the view belongs to both builds; any other value must equal
                // the build name exactly.
                if (!valid.empty() && as_view(valid) != build) continue;
                // emplace leaves an existing entry alone, so `seen` keeps naming the first file.
                // With the same view in files A, B and C the reports are A with B and A with C,
                // not B with C.
                const auto [seen, fresh] = first_file.emplace(std::string(as_view(v)), std::string(root.file()));
                if (fresh) continue;
                std::string key = seen->first + '\n' + seen->second + '\n' + std::string(root.file());
                if (!reported.insert(std::move(key)).second) continue;
                c.error("view name defined twice: the UI keeps the first and drops the later view", as_view(v),
                        seen->second, root.file());
            }
        }
    }
}

void check_views(Checker& c, const UI_Def& def) {
    for (const sz::string& file : def.view_files) {
        auto roots = def.view_roots.find(file);
        if (roots == def.view_roots.end()) continue;
        const Skin_Node root = roots->second;
        auto names = def.view_names_by_file.find(file);
        const std::size_t count = names == def.view_names_by_file.end() ? 0 : names->second.size();
        print_line(0, "info: %zu views in [%s]", count, sz::string(root.file()).c_str());
        // Reported before the next line skips the file, since a file missing from the name table
        // also counts as having no views.
        if (count == 0) c.warning("view file without views", root.file());
        if (names == def.view_names_by_file.end()) continue;
        for (const sz::string& v : names->second) {
            Skin_Node entry = get_node(root, as_view(v), false);
            if (!entry.is_map()) {
                c.error("view entry is not a map", root.file(), as_view(v));
                continue;
            }
            Skin_Node t = entry.find_child("template");
            // A view without a template key is fine, and so is an empty template value further
            // down; a name has to be found in one of the two template tables.
            if (!t.valid()) continue;
            sz::string path(v);
            path.append("/template");
            if (!t.has_val()) {
                c.error("template entry must be a scalar", root.file(), as_view(path));
            } else if (!t.val().empty() && !def.template_roots_rel.contains(t.val()) &&
                       !def.template_roots.contains(t.val())) {
                sz::string detail = path;
                detail.append(": ").append(t.val());
                c.error("template not found", root.file(), as_view(detail));
            }
        }
    }
    // Runs once after the loop because a clash can span two files.
    check_view_names_unique(c, def);
}

/// Page files: a view file that declares a page (`k_view_page_key`) or has
/// a view with a viewset holds the views of a page. A view there without a
/// viewset, own or inherited, would show on every page; the page map holds
/// only the keys views take from it, and its parent is a view of the file.
void check_pages(Checker& c, const UI_Def& def) {
    for (const sz::string& file : def.view_files) {
        const Skin_Node root = def.view_root(as_view(file));
        auto names = def.view_names_by_file.find(file);
        if (!root.valid() || names == def.view_names_by_file.end()) continue;
        const Skin_Node page = root.find_child(k_view_page_key);
        // A page map alone makes this a page file; failing that, one view with a viewset is
        // enough, and then every view of the file must have one.
        bool page_file = page.valid();
        for (const sz::string& v : names->second) {
            sz::string path(v);
            path.append("/viewset");
            page_file = page_file || !read_val1<sz::string>(def, root, as_view(path)).empty();
        }
        if (!page_file) continue;
        for (const sz::string& v : names->second)
            if (read_view_viewset(def, as_view(file), as_view(v)).empty())
                c.error("view of a page file belongs to no page (no viewset, own or in ~page)", root.file(), as_view(v));
        for (std::size_t i = 0, n = page.num_children(); i < n; ++i) {
            const Skin_Node k = page.child(i);
            // A layout map passes only with "parent" as its single child; with a second key beside
            // it the whole layout is reported.
            const bool taken = k.key() == "viewset" || (k.key() == "layout" && k.is_map() && k.num_children() == 1 &&
                                                         k.child(0).key() == "parent");
            if (!taken)
                c.error("~page holds a key views do not take from it (only viewset and layout/parent)", root.file(),
                        k.key());
        }
        const std::string_view parent = get_node(page, "layout/parent", true).val();
        if (!parent.empty() &&
            std::none_of(names->second.begin(), names->second.end(), [&](const sz::string& v) { return as_view(v) == parent; }))
            c.error("~page parent is no view of its file", root.file(), as_view(parent));
    }
}

/// Visits every node below `node` (maps and sequences), keyed ones with
/// their path from the document root.
void walk(const Skin_Node& node, const sz::string& path, const std::function<void(const Skin_Node&, const sz::string&)>& f) {
    // The node comes before its children, and the starting node is visited too.
    f(node, path);
    for (std::size_t i = 0, n = node.num_children(); i < n; ++i) {
        const Skin_Node ch = node.child(i);
        sz::string p = path;
        // Sequence items without a key add nothing to the path, so a "warp" inside a list under
        // "a" is reported as "/a/warp".
        if (ch.has_key()) p.append("/").append(ch.key());
        walk(ch, p, f);
    }
}

/// Warps and display formats of every view and template file.
void check_expressions(Checker& c, const UI_Def& def) {
    // Judges one keyed scalar by its key name alone, wherever it sits in the tree. The checks fill
    // `why` only on failure, so an empty text means the node passed.
    auto visit = [&c](const Skin_Node& n, const sz::string& path) {
        if (!n.has_val() || !n.has_key()) return;
        const std::string_view key = n.key();
        sz::string why;
        // "warp" and "fn_warp" must match exactly, while a format key only has to contain the
        // word, as "text_format" would.
        if (key == "warp") check_view_warp(n.val(), why);
        else if (key == "fn_warp") check_axis_warp(n.val(), why);
        else if (key.find("format") != std::string_view::npos && !n.val().empty()) {
            // A display rule list: every item must give a rule (an unsafe
            // conversion is refused item by item).
            Format_Rule_List rules;
            if (!rules.parse(n.val())) why.append("display format refused: ").append(n.val());
        }
        if (why.empty()) return;
        sz::string detail = path;
        detail.append(": ").append(as_view(why));
        c.error("expression or format check failed", n.file(), as_view(detail));
    };
    // Goes through the parsed documents rather than the view names, so nodes outside the named
    // views are covered as well. An entry without a document is skipped.
    for (const auto* docs : {&def.view_docs, &def.template_docs})
        for (const auto& [name, doc] : *docs)
            if (doc) walk(Skin_Node::root_of(*doc), sz::string(), visit);
}

/// Every ".yaml" file below the skin parses (the loader goes on past some
/// of them, such as a broken event or viewset file, with a log line only).
void check_yaml_files(Checker& c, const sz::string& skin) {
    // With an error code the directory calls report failure here instead of throwing; the loop
    // ends at the first failed step.
    std::error_code ec;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(skin.c_str(), ec), end; !ec && it != end; it.increment(ec)) {
        // The extension is compared with its case, so a ".yml" or ".YAML" file is not parsed here.
        if (!it->is_regular_file(ec) || it->path().extension() != ".yaml") continue;
        YAML_Document doc(sz::string(it->path().string()));
        const int32_t status = doc.load();
        if (status != YAML_Text::k_loaded) c.error("file does not parse as YAML", it->path().string());
    }
}

/// Every font file a font set names, in the skin's font folder.
void check_fonts(Checker& c, const UI_Lang_Tables& langs, const sz::string& skin) {
    // append changes the string it is called on, so this line and the path below each start from a
    // copy; without it every file name would pile up on the folder.
    const sz::string dir = sz::string(skin).append("/res/font");
    for (const auto& [id, lang] : langs.lang_map)
        for (const auto& [set_name, set] : lang.fontsets)
            for (const auto& [logical, file] : set) {
                const sz::string path = sz::string(dir).append("/").append(file);
                if (!path_exists(path)) {
                    sz::string detail(set_name);
                    detail.append(": ").append(logical).append(" -> ").append(path);
                    c.error("font file missing", as_view(id), as_view(detail));
                }
            }
}

// Findings about events count as warnings, not errors. Each condition is tested on its own, so one
// event can produce several lines.
void check_events(Checker& c, const UI_Def_Tables& t) {
    for (const auto& [name, ev] : t.event_map) {
        if (as_view(ev.trigger) != "param_value") c.warning("event trigger is not param_value: never runs", as_view(name), as_view(ev.trigger));
        if (ev.trigger_args.empty()) c.warning("event names no parameter", as_view(name));
        if (ev.branches.empty()) c.warning("event without branches", as_view(name));
        for (const UI_Event_Branch& b : ev.branches)
            if (b.match_cmds.empty()) c.warning("event branch without commands", as_view(name));
    }
}

void check_vars(Checker& c, const UI_Var_Set& vars) {
    for (const sz::string& name : vars.order) {
        // at throws for an unknown name, so every name in `order` must have its entry in `vars`.
        const UI_Var& v = vars.vars.at(name);
        if (!v.evaluated) c.error("variable did not evaluate", as_view(name), as_view(v.text));
    }
    for (const sz::string& text : vars.failed_exprs) c.error("expression did not compile (its variable became a text)", as_view(text));
}

void check_langs(Checker& c, const UI_Lang_Tables& langs) {
    if (langs.lang_map.empty()) c.error("no language", "language folder");
    for (const auto& [id, lang] : langs.lang_map) {
        if (lang.fontset_names.empty()) c.warning("language without font sets", as_view(id));
        for (const auto& [key, texts] : lang.val_texts) {
            // The keys in this table are the ones whose texts get formatted. Their conversions
            // must fit the listed argument kinds, because a mismatch would make the formatting
            // call read wrong arguments; hence an error, not a warning.
            for (const Lang_Format_Key& f : k_lang_format_keys) {
                if (as_view(key) != f.key) continue;
                for (const sz::string& text : texts)
                    if (!format_matches(as_view(text), f.kinds)) {
                        sz::string detail(key);
                        detail.append(": ").append(as_view(text)).append(" (expects ").append(f.kinds).append(")");
                        c.error("unsafe format: conversions do not match the arguments", as_view(id), as_view(detail));
                    }
            }
            // For keys outside the table a conversion would show up as plain text, which only
            // earns a warning.
            bool known = false;
            for (const Lang_Format_Key& f : k_lang_format_keys) known = known || as_view(key) == f.key;
            if (!known)
                for (const sz::string& text : texts)
                    if (has_conversion(as_view(text))) c.warning("text holds a printf conversion but is never formatted", as_view(id), as_view(key));
        }
        // Keys other languages have and this one lacks.
        for (const auto& [id2, other] : langs.lang_map) {
            // Every language is compared with every other, in both directions. A key that one of
            // three languages lacks and the other two have is therefore warned about twice.
            if (as_view(id2) == as_view(id)) continue;
            for (const auto& [key, texts] : other.ui_texts)
                if (!lang.ui_texts.contains(key)) c.warning("ui text missing in a language", as_view(id), as_view(key));
            for (const auto& [key, texts] : other.val_texts)
                if (!lang.val_texts.contains(key)) c.warning("val text missing in a language", as_view(id), as_view(key));
        }
    }
}

void check_themes(Checker& c, const UI_Theme_Table& themes) {
    if (themes.themes.empty()) c.error("no theme", "theme folder");
    for (const auto& [id, theme] : themes.themes) {
        for (const auto& [element, paint] : theme.assign) {
            // An element names its paint by key; a missing paint and a paint with empty code get
            // the same warning.
            auto p = theme.paints.find(paint);
            if (p == theme.paints.end() || p->second.code.empty()) c.warning("element bound to a paint without code", as_view(id), as_view(element));
        }
        for (const auto& [name, texts] : theme.colors)
            if (texts.empty()) c.warning("colour without a colour text", as_view(id), as_view(name));
    }
}

/// Evaluates one compiled expression; false when the result is not finite.
bool finite_at(Expr_Object<double>& e, double x, double w, double d, double& out) {
    // All three variables are passed although a view warp declares only "x". `out` is written even
    // when the result is refused, so callers must look at the return value first.
    out = e.evaluate({{"x", x}, {"w", w}, {"d", d}});
    return std::isfinite(out) && e.get_status() == Expr_Object<double>::k_compiled;
}

} // namespace

void check_view_warp(std::string_view text, sz::string& why) {
    why.clear();
    Str_List parts;
    split_trim(parts, text, cs_bar, cs_whitespace);
    if (parts.size() != 2) {
        why = "a view warp needs two expressions \"display | drag\"";
        return;
    }
    Expr_Object<double> e[2];
    for (int i = 0; i < 2; ++i) {
        e[i].set_text(as_view(parts[static_cast<std::size_t>(i)]));
        // The variable has to be known before compile, which resolves the names in the text.
        e[i].set_vars({"x"});
        if (!e[i].compile()) {
            why = format_str("warp does not compile: %s", parts[static_cast<std::size_t>(i)].c_str());
            return;
        }
    }
    for (int32_t g = 0; g < k_warp_grid; ++g) {
        // Dividing by one less than the grid size puts samples on both 0 and 1; five points would
        // give 0, 0.25, 0.5, 0.75 and 1. The grid therefore needs at least two points.
        const double x = static_cast<double>(g) / (k_warp_grid - 1);
        double y = 0.0, back = 0.0;
        // The second expression runs only on a finite first result. This test must precede the
        // tolerance test, because a comparison with NaN is false and would let the warp pass.
        if (!finite_at(e[0], x, 0.0, 0.0, y) || !finite_at(e[1], y, 0.0, 0.0, back)) {
            why = format_str("warp not finite at x = %g", x);
            return;
        }
        if (std::fabs(back - x) > k_warp_tolerance) {
            why = format_str("warp not inverted by its drag expression: x = %g -> %g -> %g", x, y, back);
            return;
        }
    }
}

// Here one expression serves both directions: `d` is 1 on the way out and 0 on the way back, with
// the same `w`. Each sampled `w` must bring every sampled `x` back to its start.
void check_axis_warp(std::string_view text, sz::string& why) {
    why.clear();
    Expr_Object<double> e;
    e.set_text(text);
    e.set_vars({"x", "w", "d"});
    if (!e.compile()) {
        why = "axis warp does not compile";
        return;
    }
    for (int32_t gw = 0; gw < k_warp_grid; ++gw) {
        // Spreads `w` over -1 to 1 with both ends included; five points would give -1, -0.5, 0,
        // 0.5 and 1. The cost grows with the square of the grid size.
        const double w = -1.0 + 2.0 * static_cast<double>(gw) / (k_warp_grid - 1);
        for (int32_t g = 0; g < k_warp_grid; ++g) {
            const double x = static_cast<double>(g) / (k_warp_grid - 1);
            double y = 0.0, back = 0.0;
            if (!finite_at(e, x, w, 1.0, y) || !finite_at(e, y, w, 0.0, back)) {
                why = format_str("axis warp not finite at x = %g, w = %g", x, w);
                return;
            }
            if (std::fabs(back - x) > k_warp_tolerance) {
                why = format_str("axis warp not invertible at w = %g: x = %g -> %g -> %g", w, x, y, back);
                return;
            }
        }
    }
}

Skin_Check_Result check_skin(const sz::string& skin) {
    Skin_Check_Result r;
    Checker c{r};
    // Switched on before the load so that the loader's own log lines in these tags appear; the
    // failure message below refers the reader to them. Nothing here switches the echo off again.
    for (const char* tag : {"skin", "var", "ui", "yaml"}) dlog().set_echo(tag, true);
    UI_Def def;
    UI_Def_Tables tables;
    r.loaded = load_ui_definition(def, skin, tables);
    if (!r.loaded) {
        // A failed load is itself one error, so the result cannot come out with an error count of
        // zero.
        ++r.errors;
        print_line(0, "error: the UI definition did not load (see the lines above)");
        print_line(1, "[%s]", skin.c_str());
    }
    // Warnings the loader counted on its own are added without a condition, so they show up after
    // a failed load too.
    r.warnings += def.warnings + tables.langs.warnings + tables.theme_table.warnings;
    if (r.loaded) {
        if (def.view_files.empty()) c.error("no view files", as_view(def.view_folder));
        check_views(c, def);
        check_pages(c, def);
        check_events(c, tables);
        check_langs(c, tables.langs);
        check_themes(c, tables.theme_table);
        check_expressions(c, def);
        check_fonts(c, tables.langs, skin);
    }
    // Outside the condition above because it reads the folder, not the loaded tables; after a
    // failed load it can still name the file that does not parse.
    check_yaml_files(c, skin);
    check_vars(c, tables.vars);
    // Errors counted in the definition itself bypass the Checker, so they have to join the total
    // before the summary line prints it.
    r.errors += def.read_errors;
    r.views = static_cast<int32_t>(def.view_names.size());
    r.view_files = static_cast<int32_t>(def.view_files.size());
    r.events = static_cast<int32_t>(tables.event_map.size());
    r.variables = static_cast<int32_t>(tables.vars.vars.size());
    r.languages = static_cast<int32_t>(tables.langs.lang_map.size());
    r.themes = static_cast<int32_t>(tables.theme_table.themes.size());
    print_line(0, "skin check: %d errors, %d warnings; %d views in %d files, %d events, %d variables, %d languages, %d themes",
               r.errors, r.warnings, r.views, r.view_files, r.events, r.variables, r.languages, r.themes);
    return r;
}

} // namespace QEV::UI

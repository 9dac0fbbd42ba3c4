#include "ui/Skin_Check.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "ui/UI_Def_Tables.h"

#include <algorithm>

namespace QEV::UI {

namespace {

struct Checker {
    Skin_Check_Result& r;

    void error(const char* what, std::string_view a, std::string_view b = {}) {
        ++r.errors;
        print_line(0, "error: %s", what);
        print_line(1, "[%s]", sz::string(a).c_str());
        if (!b.empty()) print_line(1, "[%s]", sz::string(b).c_str());
    }
    void warning(const char* what, std::string_view a, std::string_view b = {}) {
        ++r.warnings;
        print_line(0, "warning: %s", what);
        print_line(1, "[%s]", sz::string(a).c_str());
        if (!b.empty()) print_line(1, "[%s]", sz::string(b).c_str());
    }
};

bool has_conversion(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] != '%') return true;
        ++i;
    }
    return false;
}

void check_views(Checker& c, const UI_Def& def) {
    for (const sz::string& file : def.view_files) {
        auto roots = def.view_roots.find(file);
        if (roots == def.view_roots.end()) continue;
        const Skin_Node root = roots->second;
        auto names = def.view_names_by_file.find(file);
        const std::size_t count = names == def.view_names_by_file.end() ? 0 : names->second.size();
        print_line(0, "info: %zu views in [%s]", count, sz::string(root.file()).c_str());
        if (count == 0) c.warning("view file without views", root.file());
        if (names == def.view_names_by_file.end()) continue;
        for (const sz::string& v : names->second) {
            Skin_Node entry = get_node(root, as_view(v), false);
            if (!entry.is_map()) {
                c.error("view entry is not a map", root.file(), as_view(v));
                continue;
            }
            Skin_Node t = entry.find_child("template");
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
        std::vector<sz::string> sorted(names->second.begin(), names->second.end());
        std::sort(sorted.begin(), sorted.end(), [](const sz::string& a, const sz::string& b) { return as_view(a) < as_view(b); });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (as_view(sorted[i]) == as_view(sorted[i - 1])) c.error("view name used twice in one file", root.file(), as_view(sorted[i]));
    }
    // A view name taken from two files: the UI registers views by name.
    std::vector<sz::string> all(def.view_names.begin(), def.view_names.end());
    std::sort(all.begin(), all.end(), [](const sz::string& a, const sz::string& b) { return as_view(a) < as_view(b); });
    for (std::size_t i = 1; i < all.size(); ++i)
        if (as_view(all[i]) == as_view(all[i - 1]) && (i < 2 || as_view(all[i]) != as_view(all[i - 2])))
            c.warning("view name in more than one place", as_view(all[i]));
}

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
            for (const Lang_Format_Key& f : k_lang_format_keys) {
                if (as_view(key) != f.key) continue;
                for (const sz::string& text : texts)
                    if (!format_matches(as_view(text), f.kinds)) {
                        sz::string detail(key);
                        detail.append(": ").append(as_view(text)).append(" (expects ").append(f.kinds).append(")");
                        c.error("unsafe format: conversions do not match the arguments", as_view(id), as_view(detail));
                    }
            }
            bool known = false;
            for (const Lang_Format_Key& f : k_lang_format_keys) known = known || as_view(key) == f.key;
            if (!known)
                for (const sz::string& text : texts)
                    if (has_conversion(as_view(text))) c.warning("text holds a printf conversion but is never formatted", as_view(id), as_view(key));
        }
        // Keys other languages have and this one lacks.
        for (const auto& [id2, other] : langs.lang_map) {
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
            auto p = theme.paints.find(paint);
            if (p == theme.paints.end() || p->second.code.empty()) c.warning("element bound to a paint without code", as_view(id), as_view(element));
        }
        for (const auto& [name, texts] : theme.colors)
            if (texts.empty()) c.warning("colour without a colour text", as_view(id), as_view(name));
    }
}

} // namespace

Skin_Check_Result check_skin(const sz::string& skin) {
    Skin_Check_Result r;
    Checker c{r};
    for (const char* tag : {"skin", "var", "ui", "yaml"}) dlog().set_echo(tag, true);
    UI_Def def;
    UI_Def_Tables tables;
    r.loaded = load_ui_definition(def, skin, tables);
    if (!r.loaded) {
        ++r.errors;
        print_line(0, "error: the UI definition did not load (see the lines above)");
        print_line(1, "[%s]", skin.c_str());
    }
    r.warnings += def.warnings + tables.langs.warnings + tables.theme_table.warnings;
    if (r.loaded) {
        if (def.view_files.empty()) c.error("no view files", as_view(def.view_folder));
        check_views(c, def);
        check_events(c, tables);
        check_langs(c, tables.langs);
        check_themes(c, tables.theme_table);
    }
    check_vars(c, tables.vars);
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

/*
 * Loads the skin's themes from a folder tree, one subfolder each, and returns the one selected in
 * the theme parameter. For each theme the names come first, then the colours with their macros,
 * then the paints with the elements assigned to them. The theme becomes an item of the parameter
 * only after all of that succeeded, and the stored selection is restored at the very end. A file
 * that fails to load ends the whole load, while stray entries and a missing paint folder only
 * count as warnings.
 */
#include "ui/UI_Theme.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Param.h"

#include <memory>
#include <vector>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "skin";

sz::string join(std::string_view a, std::string_view b) {
    sz::string out(a);
    out.push_back('/');
    out.append(b);
    return out;
}

// `path_format` must contain exactly one "%s", because the path is the only argument passed with
// it.
bool fail_file(const char* message, const char* path_format, const sz::string& path) {
    print_line(0, "%s", message);
    print_line(1, path_format, path.c_str());
    return false;
}

} // namespace

bool UI_Theme_Table::load_theme_color_map(const UI_Def& def, const sz::string& root) {
    // References obtained earlier from `get_theme_color_map` are invalid from here on, since the
    // maps they point to are destroyed.
    themes.clear();
    warnings = 0;
    PRM::Param& theme_param = *pref_theme_;
    theme_param.items.clear();

    Str_List entries;
    if (!dir_exists(root) || !list_folder_entries(entries, root, ""))
        return fail_file("error: theme folder not found", "[%s]", root);
    Debug_Log& log = dlog();
    for (const sz::string& id : entries) {
        const sz::string dir = join(as_view(root), as_view(id));
        if (!dir_exists(dir)) {
            ++warnings;
            log.print_tag(k_tag, 0, "warning: skipped a theme entry that is not a folder");
            log.print_tag(k_tag, 1, "[%s]", dir.c_str());
            continue;
        }
        Theme_Color_Map& theme = themes[id] = Theme_Color_Map{};
        theme.id = id;

        const sz::string info_path = join(as_view(dir), "info.yaml");
        YAML_Document info(info_path);
        if (skin_doc_status(info) != 0) return fail_file("error: failed to load file", "[%s]", info_path);
        const std::vector<sz::string> names = read_seq<sz::string>(def, Skin_Node::root_of(info), "/info/name");
        if (!names.empty()) theme.name = names[0];
        theme.name2 = names.size() > 1 ? names[1] : theme.name;

        // Colour files: macros of all files first, then the colours.
        Str_Hash_Map<Str_List> macros;
        const sz::string color_dir = join(as_view(dir), "color");
        Str_List rel, bare;
        warnings += list_skin_yaml_files(k_tag, color_dir, "color", rel, bare);
        const bool trace = log.is_enabled("UI.PARSE.THEME.COLOR.MAP", 1);
        // The parsed documents are kept because the colours are read in a second pass. A macro may
        // stand in a later file than the colour it applies to, so no colour can be settled until
        // all files have been read.
        std::vector<std::unique_ptr<YAML_Document>> docs;
        for (const sz::string& r : rel) {
            sz::string path = join(as_view(color_dir), as_view(r));
            path.append(".yaml");
            if (trace) {
                log.print(0, "loading color file");
                log.print(1, "[%s]", r.c_str());
                log.print(1, "[%s]", path.c_str());
            }
            auto doc = std::make_unique<YAML_Document>(path);
            if (skin_doc_status(*doc) != 0) return fail_file("error: failed to parse folder", "%s", path);
            const Skin_Node croot = Skin_Node::root_of(*doc);
            for (const sz::string& m : get_sub_node_list(def, croot, ".macro", false)) {
                std::vector<sz::string> texts = read_seq<sz::string>(def, croot, as_view(join(".macro", as_view(m))));
                if (trace) {
                    log.print(0, "macro[%s]", m.c_str());
                    for (const sz::string& t : texts) log.print(2, "[%s]", t.c_str());
                }
                // Macros share one table across the theme's colour files, and a name defined twice
                // keeps the texts read last.
                macros.insert_or_assign(m, std::move(texts));
            }
            docs.push_back(std::move(doc));
        }
        for (const auto& doc : docs) {
            const Skin_Node croot = Skin_Node::root_of(*doc);
            for (const sz::string& k : get_sub_node_list(def, croot, "", false)) {
                // The macro block is itself a top-level key and would otherwise be stored as a
                // colour.
                if (as_view(k) == ".macro") continue;
                std::vector<sz::string> texts = read_seq<sz::string>(def, croot, as_view(k));
                if (trace) {
                    log.print(1, "color [%s]", k.c_str());
                    for (const sz::string& t : texts) log.print(2, "[%s]", t.c_str());
                }
                // The macro is looked up by the colour's own key and replaces the texts given
                // there. With a macro "accent" holding A and a colour "accent" holding B, the
                // theme gets A. A macro without a colour entry of the same name adds nothing to
                // the theme.
                auto m = macros.find(k);
                theme.colors.insert_or_assign(k, m != macros.end() ? m->second : std::move(texts));
            }
        }

        // Paint files, "shared" first.
        const sz::string paint_dir = join(as_view(dir), "paint");
        Str_List paints;
        if (!dir_exists(paint_dir)) {
            ++warnings;
            log.print_tag(k_tag, 0, "attention: paint folder not found, taken as empty");
            log.print_tag(k_tag, 1, "[%s]", paint_dir.c_str());
        } else {
            (void)list_folder_entries(paints, paint_dir, "");
        }
        // The order decides conflicts between files, because the first non-empty `code` of a paint
        // is kept. Moving "shared" to the front therefore gives its code precedence.
        move_string_to_front(paints, "shared");
        for (const sz::string& p : paints) {
            sz::string path = join(as_view(paint_dir), as_view(p));
            path.append(".yaml");
            // Entries are handled by name without extension, so a subfolder or a file of another
            // type is noticed only when the name with ".yaml" added does not exist.
            if (!path_exists(path)) {
                ++warnings;
                log.print_tag(k_tag, 0, "warning: skipped a paint entry that is not a .yaml file");
                log.print_tag(k_tag, 1, "[%s.*]", join(as_view(paint_dir), as_view(p)).c_str());
                continue;
            }
            YAML_Document doc(path);
            if (skin_doc_status(doc) != 0) return fail_file("error: failed to parse folder", "%s", path);
            const Skin_Node proot = Skin_Node::root_of(doc);
            for (const sz::string& name : get_sub_node_list(def, proot, "", false)) {
                Theme_Paint& paint = theme.paints[name];
                paint.name = name;
                if (paint.code.empty()) paint.code = read_val1<sz::string>(def, proot, as_view(join(as_view(name), "code")));
                for (sz::string& e : read_seq<sz::string>(def, proot, as_view(join(as_view(name), "assign")))) {
                    // The last assignment of an element wins here, whereas `paint.assign` collects
                    // all of them. If "shared" gives an element to paint "flat" and a later file
                    // gives it to "round", the map says "round" while the list of "flat" still
                    // names the element. The map entry is written first because the next line
                    // moves the string away.
                    theme.assign.insert_or_assign(e, name);
                    paint.assign.push_back(std::move(e));
                }
            }
        }
        theme_param.add_item(static_cast<float>(docs.size()), as_view(id), as_view(theme.name), as_view(theme.name2));
    }
    theme_param.select_item_by_label(as_view(theme_param.get_text_value()), 0);
    return true;
}

// A selection that names no loaded theme gets an empty map created under that name, so the caller
// always receives a valid reference.
Theme_Color_Map& UI_Theme_Table::get_theme_color_map() { return themes[pref_theme_->get_display_text()]; }

} // namespace QEV::UI

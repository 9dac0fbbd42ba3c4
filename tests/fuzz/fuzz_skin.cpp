// Fuzzes the skin loader with one skin file at a time.
//
// Input: one selector byte, then the file's text. The selector picks which
// file of a copy of the shipped skin the text becomes (see `k_targets`) and
// which part of the loader reads it:
// - a view file or a template: the UI definition of the skin is loaded once
//   (templates, languages, themes, variables); each input is parsed as that
//   one file and its views are built on it (without a core and without GL,
//   as the skin checker builds them) and laid out. Loading the whole skin
//   again for every input would read its 88 files each time;
// - a variable or language file: only that loader runs, on the skin's
//   folder of that kind; a theme file: the themes are read into the built
//   window and applied to its views (the shipped theme again afterwards);
// - ui.yaml, viewsets.yaml, events.yaml: the whole definition is loaded and
//   built, with the view folder holding one small view file.
// Every replaced file gets its shipped text back after the run, so one input
// never changes what the next one sees. Seeds: `make_seeds` (see README).

#include "Fuzz_Env.h"

#include "foundation/Str.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace QEV::UI;

enum class Part { view_file, template_file, build, vars, langs, themes };

struct Target {
    const char* rel;
    Part part;
};

// The baseline view file between runs: a small shipped one (the help strip).
constexpr const char* k_view_file = "views/fuzz.yaml";
// A view that uses the fuzzed template.
constexpr const char* k_template_user = "fuzz_view:\n  template: fuzz\n";

const Target k_targets[] = {
    {"views/fuzz.yaml", Part::view_file},
    {"tpl/fuzz.yaml", Part::template_file},
    {"var/fuzz.yaml", Part::vars},
    {"lang/en/param/fuzz.yaml", Part::langs},
    {"lang/en/ui/fuzz.yaml", Part::langs},
    {"lang/en/val/fuzz.yaml", Part::langs},
    {"lang/en/info.yaml", Part::langs},
    {"lang/en/font/dejavu/fonts.yaml", Part::langs},
    {"theme/dark/info.yaml", Part::themes},
    {"theme/dark/color/fuzz.yaml", Part::themes},
    {"theme/dark/paint/fuzz.yaml", Part::themes},
    {"ui.yaml", Part::build},
    {"viewsets.yaml", Part::build},
    {"events.yaml", Part::build},
};
constexpr std::size_t k_target_count = sizeof(k_targets) / sizeof(k_targets[0]);

// A window whose definition is loaded once and whose views are built again
// from one parsed view file per input.
class View_Wnd : public UI_Wnd {
public:
    // The views of `root` (a view file) built on the loaded definition, the
    // steps `create_window` takes after its definition load.
    void build_file(const Skin_Node& root) {
        delete_views();
        UI_Def& def = ui_def;
        def.view_files = {sz::string("fuzz")};
        def.view_roots.clear();
        def.view_roots["fuzz"] = root;
        def.view_names_by_file.clear();
        def.view_names.clear();
        Str_List& names = def.view_names_by_file["fuzz"];
        for (const sz::string& v : get_sub_node_list(def, root, "", false)) {
            if (as_view(v).starts_with('~')) continue;
            if (as_view(v) == "<STOP>") break;
            names.push_back(v);
            def.view_names.push_back(v);
        }
        std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
        if (!create_views(def, built)) {
            for (auto& [name, record] : tables.viewsets) record.entries.clear();
            return;
        }
        register_views(std::move(built));
        apply_lang_fonts();
        apply_theme();
        setup_after_build();
        link_layout_refs();
        on_wnd_resized(false);
    }
};

class Skin_Fuzzer {
public:
    Skin_Fuzzer() {
        skin_ = env_.path("skin");
        if (!fuzz::copy_tree(ORVA_FUZZ_SKIN_DIR, skin_)) {
            std::fprintf(stderr, "fuzz: cannot copy the skin from %s\n", ORVA_FUZZ_SKIN_DIR);
            std::abort();
        }
        baseline_view_ = fuzz::read_text(skin_ + "/views/bottom/b_help.yaml");
        std::error_code ec;
        fs::remove_all(skin_ + "/views", ec);
        env_.write("skin/" + std::string(k_view_file), baseline_view_);
        for (const Target& t : k_targets) originals_[&t - k_targets] = fuzz::read_text(skin_ + "/" + t.rel);
        wnd_.skin_folder = sz::string(skin_);
        view_wnd_.skin_folder = sz::string(skin_);
        view_wnd_.create_window();
        parse_yaml_text(template_user_, k_template_user);
        template_user_.path = sz::string(skin_ + "/views/fuzz_template_user.yaml");
    }

    void run(const uint8_t* data, std::size_t size) {
        if (size == 0) return;
        const std::size_t index = data[0] % k_target_count;
        const Target& t = k_targets[index];
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        if (t.part == Part::view_file || t.part == Part::template_file) {
            // The loader refuses a file that does not parse; the build reads
            // what does.
            YAML_Document& doc = view_doc_;
            parse_yaml_text(doc, text);
            doc.path = sz::string(skin_ + "/" + t.rel);
            if (skin_doc_status(doc) != 0) return;
            UI_Def& def = view_wnd_.ui_def;
            if (t.part == Part::view_file) {
                view_wnd_.build_file(Skin_Node::root_of(doc));
            } else {
                def.template_roots["fuzz"] = def.template_roots_rel["fuzz"] = Skin_Node::root_of(doc);
                view_wnd_.build_file(Skin_Node::root_of(template_user_));
                def.template_roots.erase("fuzz");
                def.template_roots_rel.erase("fuzz");
            }
            return;
        }
        env_.write("skin/" + std::string(t.rel), text);
        switch (t.part) {
        case Part::view_file:
        case Part::template_file: break;
        case Part::build:
            wnd_.create_window();
            wnd_.on_wnd_resized(false);
            break;
        case Part::vars: {
            UI_Def def;
            def.var_folder = "var";
            def.var_path = sz::string(skin_ + "/var");
            UI_Var_Set vars;
            (void)eval_var_sets(vars, def, 1.6f);
            break;
        }
        case Part::langs: {
            UI_Def def;
            UI_Def_Tables tables;
            (void)tables.load_lang(def, sz::string(skin_ + "/lang"));
            break;
        }
        case Part::themes:
            // Read into the built window and applied to its views (the paint
            // codes are decoded there).
            (void)view_wnd_.tables.load_theme_color_map(view_wnd_.ui_def, sz::string(skin_ + "/theme"));
            view_wnd_.apply_theme();
            break;
        }
        restore(t);
        if (t.part == Part::themes) {
            (void)view_wnd_.tables.load_theme_color_map(view_wnd_.ui_def, sz::string(skin_ + "/theme"));
            view_wnd_.apply_theme();
        }
    }

private:
    // Puts the shipped text back (or removes a file the skin does not have).
    void restore(const Target& t) {
        const std::string& original = originals_[&t - k_targets];
        const std::string path = skin_ + "/" + t.rel;
        if (original.empty() && std::string_view(t.rel).ends_with("fuzz.yaml")) {
            std::error_code ec;
            fs::remove(path, ec);
        } else {
            env_.write("skin/" + std::string(t.rel), original);
        }
    }

    fuzz::Fuzz_Env env_;
    std::string skin_;
    std::string baseline_view_;
    std::string originals_[k_target_count];
    UI_Wnd wnd_;
    View_Wnd view_wnd_;
    YAML_Document template_user_;
    // The parsed view file or template: the views built from it read it
    // while they live.
    YAML_Document view_doc_;
};

Skin_Fuzzer* fuzzer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzer = new Skin_Fuzzer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzer->run(data, size);
    return 0;
}

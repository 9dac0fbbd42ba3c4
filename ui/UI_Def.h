#pragma once
// The UI definition: the record `load_ui_definition` builds from a skin
// folder ("ui.yaml" and every file and folder its config/main map names),
// the event records it parses, and the interface through which it hands the
// variable sets, languages, themes and viewsets to their owners.
//
// Ownership: the record holds the template and view documents (shared,
// read-only, with the process's YAML file cache); the skin nodes in its maps
// point into them and stay valid as long as the record (the documents are
// held at stable addresses, so a map that grows never moves them).
// [main-thread]

#include "foundation/Str.h"
#include "foundation/Text.h"
#include "foundation/YAML_Document.h"
#include "ui/Skin_Node.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace QEV::PRM {
class Param_Table;
}

namespace QEV::UI {

class UI_Var_Set;

template <class V>
using Str_Hash_Map = boost::unordered_flat_map<sz::string, V, Str_Hash, Str_Equal>;

struct UI_Def {
    Skin_Node ui_root;
    Skin_Node viewset_root;
    Skin_Node event_root;
    Skin_Node debug_root;
    Str_Hash_Map<Skin_Node> template_roots;     ///< bare template name -> root
    Str_Hash_Map<Skin_Node> template_roots_rel; ///< "panels/knob" -> root
    /// Documents shared with every other reader of the process
    /// (`foundation/YAML_File_Cache.h`): a file is parsed once per process.
    Str_Hash_Map<std::shared_ptr<const YAML_Document>> template_docs; ///< one per bare name
    Str_Hash_Map<Skin_Node> view_roots;         ///< bare view-file name -> root
    /// The root node of view file `file_key`; a null node when no such file
    /// was loaded (every read below it then finds nothing).
    Skin_Node view_root(std::string_view file_key) const {
        const auto it = view_roots.find(file_key);
        return it == view_roots.end() ? Skin_Node() : it->second;
    }
    /// Registered with their paths, shared once loaded (as the templates).
    Str_Hash_Map<std::shared_ptr<const YAML_Document>> view_docs;
    Str_Hash_Map<Str_List> view_names_by_file;  ///< bare view-file name -> view names in file order
    Str_List view_names;                        ///< every taken view name, in load order
    /// Bare view-file names in load order (sorted by relative path): the order
    /// in which views are created.
    Str_List view_files;
    Str_List view_include;
    Str_List view_exclude;
    sz::string startup_open_panel;
    sz::string config_name;
    sz::string template_folder;
    sz::string view_folder;
    sz::string language_folder;
    sz::string theme_folder;
    sz::string var_folder;
    sz::string var_path;
    sz::string event_file;
    sz::string debug_file;
    sz::string layout_name;
    sz::string viewset_file;
    sz::string color_name;
    /// Values the readers found present but not convertible (each logged).
    mutable int32_t read_errors = 0;
    /// Problems the load survived (each logged as "attention" or "warning").
    int32_t warnings = 0;
};

/// One command of an event branch.
struct UI_Event_Cmd {
    sz::string word;
    Str_List args;
};

struct UI_Event_Branch {
    Str_Map conditions;                      ///< parameter key -> expected value text
    Str_Hash_Map<int32_t> param_index;       ///< parameter key -> flat index, -1 when none
    std::vector<UI_Event_Cmd> match_cmds;
    std::vector<UI_Event_Cmd> else_cmds;
};

struct UI_Event {
    sz::string trigger;
    Str_List trigger_args;
    std::vector<UI_Event_Branch> branches;
};

using UI_Event_Map = Str_Hash_Map<UI_Event>;

/// An event condition value or index argument read as an integer the way the
/// event runner compares it: leading white space skipped, an optional sign,
/// digits, anything after them ignored ("1.5" reads 1). False, `out`
/// unchanged, when no digit follows or the number leaves the 32-bit range.
bool event_text_to_int(std::string_view text, int32_t& out) noexcept;

/// Splits one command text (";"-separated commands) into commands. A piece
/// with "=" is the command "assign" with two arguments: the trimmed text
/// before its first "=" (a UI value name) and the trimmed text after it.
void parse_event_cmds(std::vector<UI_Event_Cmd>& out, std::string_view text);

/// What the loader needs of the UI window: the tables it fills and the
/// loaders of the parts that belong to the window.
class I_UI_Def_Host {
public:
    virtual ~I_UI_Def_Host() = default;
    virtual UI_Var_Set& var_set() = 0;
    virtual UI_Event_Map& events() = 0;
    /// The UI's width over height, as the core read it from "ui.yaml".
    virtual float ui_aspect() const = 0;
    /// The parameter table event conditions are resolved against; null when
    /// there is none (every condition key then has index -1).
    virtual const PRM::Param_Table* param_table() const = 0;
    virtual bool load_lang(const UI_Def& def, const sz::string& lang_folder) = 0;
    virtual bool load_theme_color_map(const UI_Def& def, const sz::string& theme_root) = 0;
    /// Reads the viewsets from `def.viewset_root`; the result is not used.
    virtual bool load_viewset_list(const UI_Def& /*def*/) { return true; }
};

/// Reads the skin folder into the record (emptied first) and the host's
/// tables. True when everything needed loaded; false after the first fatal
/// problem (logged under "skin"), with the record holding what was read.
bool load_ui_definition(UI_Def& def, const sz::string& skin_folder, I_UI_Def_Host& host);

/// Drops the view and template documents and everything pointing into them
/// (view and template roots, view names by file): for once the views are
/// built, which copy all they read. The file lists, names and folders stay.
void release_view_documents(UI_Def& def);

/// The key of a view file that names the page its views belong to (the
/// loader takes no view from a key that begins with "~"). It holds the two
/// view keys `viewset` and `layout/parent`:
///
///     ~page:
///       viewset: "view_page(content)(correct)"
///       layout:
///         parent: page_content_correct
///
/// A view of the file that sets no viewset (itself or through its template)
/// takes the page's, so it shows only with that page; one that sets no
/// parent sits in the page's parent view, the parent view itself excepted.
/// A view that sets its own value keeps it.
inline constexpr std::string_view k_view_page_key = "~page";

/// The viewset text of view `view` of view file `file_key`: its own, else
/// its file's page.
sz::string read_view_viewset(const UI_Def& def, std::string_view file_key, std::string_view view);
/// The parent view name of view `view`: its own, else its file's page parent
/// (empty for the page parent itself).
sz::string read_view_parent(const UI_Def& def, std::string_view file_key, std::string_view view);

/// The ".yaml" files below a folder, as relative names without the
/// extension ("panels/knob") and bare names ("knob"), sorted by relative
/// name. A missing folder gives empty lists and an "attention" line; a file
/// without the ".yaml" extension (a note, an editor's "*.bak") is skipped
/// with a "warning" line; both under `tag`. Returns the number of such lines.
int32_t list_skin_yaml_files(std::string_view tag, const sz::string& folder, const char* what, Str_List& rel,
                             Str_List& bare);

/// A loaded document's status with "parsed but empty" as -1.
int32_t skin_doc_status(const YAML_Text& doc) noexcept;

} // namespace QEV::UI

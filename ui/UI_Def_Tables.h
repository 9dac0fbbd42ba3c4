#pragma once
// The tables a UI definition load fills, gathered in one object that serves
// as the loader's host where no UI window exists (the skin checker, tests,
// benchmarks). The language and theme selections live in list parameters of
// its own unless the caller points the tables at others.

#include "foundation/Param.h"
#include "ui/UI_Def.h"
#include "ui/UI_Lang.h"
#include "ui/UI_Theme.h"
#include "ui/UI_Var_Set.h"
#include "views/UI_State.h"

#include <map>
#include <vector>

namespace QEV::UI {

class UI_View;

/// A named group of alternative views of which one item is shown at a time.
struct Viewset_Record {
    sz::string item;   ///< the item selected last
    Str_List items;    ///< the item names the viewset file declares
    /// Item pattern ("a|b") -> the views shown for those items (not owned).
    std::map<sz::string, std::vector<UI_View*>, Str_Less> entries;
};

class UI_Def_Tables : public I_UI_Def_Host {
public:
    UI_Def_Tables();
    UI_Def_Tables(const UI_Def_Tables&) = delete;
    UI_Def_Tables& operator=(const UI_Def_Tables&) = delete;

    PRM::Param pref_lang;
    PRM::Param pref_fontset;
    PRM::Param pref_theme;
    UI_Var_Set vars;
    UI_Event_Map event_map;
    UI_Lang_Tables langs{pref_lang, pref_fontset};
    UI_Theme_Table theme_table{pref_theme};
    float aspect = 1.6f;
    const PRM::Param_Table* params = nullptr;
    /// Viewset name -> record: first from the viewset file, then from the
    /// views' "/viewset" entries as they load.
    std::map<sz::string, Viewset_Record, Str_Less> viewsets;
    /// UI values ("assign"): name -> current text; emptied when the UI is built.
    Str_Map ui_values;

    UI_Var_Set& var_set() override { return vars; }
    UI_Event_Map& events() override { return event_map; }
    float ui_aspect() const override { return aspect; }
    const PRM::Param_Table* param_table() const override { return params; }
    bool load_lang(const UI_Def& def, const sz::string& folder) override { return langs.load_lang(def, folder); }
    bool load_theme_color_map(const UI_Def& def, const sz::string& root) override {
        return theme_table.load_theme_color_map(def, root);
    }
    /// Rebuilds `viewsets` from the viewset file's root.
    bool load_viewset_list(const UI_Def& def) override;
};

} // namespace QEV::UI

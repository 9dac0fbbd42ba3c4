#pragma once
// Colour themes: one folder per theme under the skin's theme root, naming
// the theme ("info.yaml"), giving colour texts under colour names ("color",
// with ".macro" entries that override colours of the same name in every
// colour file of the theme) and binding drawable elements to paints
// ("paint", the file "shared" read first). The current theme is the
// selected item of the list parameter `ui_pref_theme`. [main-thread]

#include "foundation/Str.h"
#include "ui/UI_Def.h"

#include <cstdint>

namespace QEV::PRM {
class Param;
}

namespace QEV::UI {

struct Theme_Paint {
    sz::string name;
    sz::string code;   ///< the paint program, from the first file that gives one
    Str_List assign;   ///< every element bound to the paint, in reading order
};

struct Theme_Color_Map {
    sz::string id;
    sz::string name;
    sz::string name2;
    Str_Hash_Map<Str_List> colors;       ///< colour name -> colour texts
    Str_Hash_Map<sz::string> assign;     ///< element name -> paint name
    Str_Hash_Map<Theme_Paint> paints;
};

class UI_Theme_Table {
public:
    /// `pref_theme` must outlive the table (the window passes the core's
    /// `ui_sh` member 5).
    explicit UI_Theme_Table(PRM::Param& pref_theme) : pref_theme_(&pref_theme) {}
    /// Points the table at another selection parameter.
    void set_param(PRM::Param& pref_theme) { pref_theme_ = &pref_theme; }

    Str_Hash_Map<Theme_Color_Map> themes;
    /// Problems the last load survived (stray files, missing sub-folders).
    int32_t warnings = 0;

    /// Reads every theme folder of the root (sorted by name) and rebuilds
    /// the items of `ui_pref_theme`, re-selecting the stored text (else item
    /// 0). False at the first file that fails, with a console line.
    bool load_theme_color_map(const UI_Def& def, const sz::string& theme_root);
    /// The selected theme, inserted empty when the table lacks it.
    Theme_Color_Map& get_theme_color_map();

private:
    PRM::Param* pref_theme_;
};

} // namespace QEV::UI

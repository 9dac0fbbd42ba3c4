#include "ui/UI_Def_Tables.h"

namespace QEV::UI {

UI_Def_Tables::UI_Def_Tables() {
    for (PRM::Param* p : {&pref_lang, &pref_fontset, &pref_theme}) {
        p->type = PRM::Param::k_list;
        p->min = -1.0f;
        p->max = 20.0f;
        p->cur.list_index = -1;
    }
    pref_lang.key = "ui_pref_lang";
    pref_fontset.key = "ui_pref_fontset";
    pref_theme.key = "ui_pref_theme";
}

} // namespace QEV::UI

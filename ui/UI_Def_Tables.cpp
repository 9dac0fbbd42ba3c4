/*
 * Gives the three preference parameters their starting values and rebuilds the viewset table from
 * the viewset file's root.
 */
#include "ui/UI_Def_Tables.h"

namespace QEV::UI {

// langs and theme_table are constructed from these parameters before this body runs, so at that
// moment type, range and keys are not yet set.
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

#include "foundation/Debug_Log.h"
#include "ui/Skin_Node.h"

namespace QEV::UI {

bool UI_Def_Tables::load_viewset_list(const UI_Def& def) {
    // Drops whole records, with any view entries in them, so views must add theirs after this
    // call.
    viewsets.clear();
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.LOAD.VIEWSET.LIST", 1);
    if (trace) log.print(0, "UI_Wnd::load_viewset_list()");
    for (const sz::string& n : get_sub_node_list(def, def.viewset_root, "", false)) {
        Viewset_Record& r = viewsets[n];
        // Should a name come up twice, the record starts afresh and the later read stands.
        r = Viewset_Record{};
        if (trace) log.print(1, "[%s]", n.c_str());
        sz::string path = n;
        path += "/item";
        r.items = read_seq<sz::string>(def, def.viewset_root, path);
        if (trace)
            for (const sz::string& item : r.items) log.print(2, "[%s]", item.c_str());
    }
    return true;
}

} // namespace QEV::UI

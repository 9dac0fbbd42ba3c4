// Drawing a view: for each render entry, which render property is active in
// each element slot (matched against the view's state records, or per cell
// of a container), then the view class fills the render view and it draws.

#include "views/UI_View.h"

#include "render/RenderView.h"
#include "views/View_Host.h"

namespace QEV::UI {

// Draws a view's render entries when the view is visible and the pass is its own level. For each
// entry the conditions of its properties are matched first, and the matches fill the element slots
// of a context. The view class then loads that context's data into the render view, which runs at
// once. Entries with item keys repeat this for each container cell with a fresh context, while the
// render view itself is shared by all cells.
bool UI_View::render(int32_t pass_level) {
    if (visible && pass_level == level) {
        on_render_begin();
        if (!render_list.empty()) render_views();
        on_rendered();
    }
    return true;
}

void UI_View::render_views() {
    const View_Frame* frame = wnd ? &wnd->frame() : nullptr;
    for (Render_Entry& e : render_list) {
        RenderView* rv = e.rv.get();
        if (!rv || rv->visible != 1) continue;
        Render_Ctx ctx;
        ctx.frame = frame;
        int32_t hits = 0;
        for (Render_Prop_Entry& p : e.props) {
            if (p.embed < 0 || p.embed >= Render_Ctx::k_slots) continue;
            for (const auto& [key, cond] : p.conditions) {
                const auto st = states.find(key);
                if (st != states.end() && UI_State::match(cond, st->second)) {
                    // When several properties match the same slot, the last one in list order
                    // wins.
                    ctx.elem[static_cast<std::size_t>(p.embed)] = p.prop.get();
                    ++hits;
                }
            }
        }
        // This also gates entries with item keys: without a match against the view's own states,
        // none of their cells are visited.
        if (hits == 0) continue;
        if (e.item_keys.empty()) {
            update_render_view(rv, ctx);
            rv->run(ctx);
            continue;
        }
        bool any_cells = false;
        // Looks at all the view's containers, not just those this entry names.
        for (const auto& [cname, c] : containers) any_cells = any_cells || !c.states.empty();
        if (!any_cells) continue;
        for (const auto& [key, one] : e.item_keys) {
            const auto cit = containers.find(key);
            auto& transitions = rv->cell_transitions[key];
            if (cit == containers.end()) {
                transitions.clear();  // a missing container draws nothing
                continue;
            }
            Render_Item& c = cit->second;
            // Keeps one transition record per cell. The list lives in the render view, so records
            // last between draws while the count is unchanged.
            if (static_cast<int32_t>(transitions.size()) != c.count) transitions.resize(static_cast<std::size_t>(c.count));
            for (int32_t col = 0; col < c.nx; ++col) {
                for (int32_t row = 0; row < c.ny; ++row) {
                    Render_Ctx cell_ctx;
                    cell_ctx.frame = frame;
                    // Cells are stored row by row though visited column by column: with nx 4,
                    // column 1 of row 2 is index 1 + 2 * 4 = 9.
                    cell_ctx.index = col + row * c.nx;
                    // The grid may have more places than there are states; places without a state
                    // are not drawn.
                    if (cell_ctx.index >= static_cast<int32_t>(c.states.size())) continue;
                    const UI_State& cell = c.states[static_cast<std::size_t>(cell_ctx.index)];
                    // Instance states carry the table's name, as do their
                    // conditions; the flags decide.
                    int32_t cell_hits = 0;
                    for (Render_Prop_Entry& p : e.props) {
                        if (p.embed < 0 || p.embed >= Render_Ctx::k_slots) continue;
                        const auto cond = p.conditions.find(key);
                        if (cond == p.conditions.end() || !UI_State::match_values(cond->second, cell)) continue;
                        cell_ctx.col = col;
                        cell_ctx.row = row;
                        cell_ctx.elem[static_cast<std::size_t>(p.embed)] = p.prop.get();
                        cell_ctx.item = &c;
                        ++cell_hits;
                    }
                    if (cell_hits == 0) continue;
                    // The render view still holds the previous cell's data, so it must be filled
                    // again before each run.
                    update_render_view(rv, cell_ctx);
                    rv->run(cell_ctx);
                }
            }
        }
    }
}

} // namespace QEV::UI

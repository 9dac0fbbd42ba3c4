// Construction, votes, layout and lookups of the view base.

#include "views/UI_View.h"

#include "foundation/Debug_Log.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace QEV::UI {

// Defined here because the header only forward-declares `RV_Prop` and `RenderView`, and
// `unique_ptr` needs the complete types to delete them.
Render_Entry::Render_Entry() = default;
Render_Entry::Render_Entry(Render_Entry&&) noexcept = default;
Render_Entry& Render_Entry::operator=(Render_Entry&&) noexcept = default;
Render_Entry::~Render_Entry() = default;

UI_View::UI_View(View_Host* w) : wnd(w) {
    // A standing vote in favour; the view stays visible until some key votes against it.
    visibility.emplace("base", 1);
    // The view's own record exists from the start, so no later thread ever
    // inserts it while the UI thread reads the map.
    UI_State& own = states["view"];
    own.clear_flags();
    own.name = "view";
    own.label = name;
}

UI_View::~UI_View() { release(); }

// Leaves `capture_on` as it was.
void UI_View::enable_all_mouse_events() { mouse_on = motion_on = click_on = wheel_on = hover_on = true; }

void UI_View::release() {
    auto& log = dlog();
    if (log.is_enabled("UI.VIEW.RELEASE", 1)) {
        log.print(0, "UI_View::release()");
        log.print(1, "[%s]", name.c_str());
        log.print(1, "num render views = %d", static_cast<int>(render_list.size()));
    }
    const bool trace2 = log.is_enabled("UI.VIEW.RELEASE", 2);
    const bool trace3 = log.is_enabled("UI.VIEW.RELEASE", 3);
    for (Render_Entry& e : render_list) {
        if (trace2 && e.rv) log.print(1, "rv_obj[%s]", e.rv->name.c_str());
        for (Render_Prop_Entry& p : e.props) {
            if (trace3) log.print(2, "rv_prop[%s]", p.name.c_str());
            // Properties go first, while the render view their entries point to still exists.
            p.prop.reset();
        }
        e.rv.reset();
    }
    render_list.clear();
}

namespace {

template <class F>
void each_render_prop(std::vector<Render_Entry>& render_list, F&& f) {
    for (Render_Entry& e : render_list)
        for (Render_Prop_Entry& p : e.props)
            if (p.prop) f(*p.prop);
}

} // namespace

namespace {

// Rounds away from the rectangle's inside, so partly covered pixels count: 10.2 to 19.5 becomes 10
// to 20.
Pixel_Rect outward(float x0, float y0, float x1, float y1) {
    // Converting a float outside the 32-bit range to an integer is undefined, so values are
    // clamped first; with this limit even the width of the result fits.
    static constexpr float k_limit = 1e8f;
    const auto lo = [](float v) { return static_cast<int32_t>(std::floor(std::clamp(v, -k_limit, k_limit))); };
    const auto hi = [](float v) { return static_cast<int32_t>(std::ceil(std::clamp(v, -k_limit, k_limit))); };
    // Written as negated comparisons so that a NaN coordinate also ends in the empty rectangle.
    if (!(x1 >= x0) || !(y1 >= y0)) return {};
    return {lo(x0), lo(y0), hi(x1), hi(y1)};
}

} // namespace

Pixel_Rect UI_View::pixel_rect() const {
    const float s = wnd ? wnd->get_ui_scale(0) : 1.0f;
    return outward(pos[0] * s, pos[1] * s, (pos[0] + size[0]) * s, (pos[1] + size[1]) * s);
}

Pixel_Rect UI_View::picture_bounds() const {
    // `drawn_px` keeps the place of the last drawing in the bounds, even if the view has since
    // moved or shrunk.
    Pixel_Rect r = pixel_rect().united(drawn_px);
    for (const Render_Entry& e : render_list)
        for (const Render_Prop_Entry& p : e.props) {
            if (!p.prop) continue;
            // A box's quad reaches past its element by its soft edge and
            // outline (as the shader library draws it).
            const RV_Prop& q = *p.prop;
            const auto& o = q.overlap;
            // With all overlaps 0 this gives 2 + 1 = 3 pixels; with o[0] = 4, o[1] = 1 and o[3] =
            // 2 it gives 9. Negative overlaps never shrink the area.
            const float grow = 2.0f + std::max(o[0], 1.0f) + std::max(o[1], 0.0f) + std::max(o[3], 0.0f);
            // Both sides must be zero to skip: an element 50 wide and 0 high still counts, since
            // `grow` gives it height.
            if (q.rect.w <= 0.0f && q.rect.h <= 0.0f) continue;  // not laid out, or nothing to show
            // `rect` goes in without the UI scale, unlike the view's own rectangle, so it has to
            // be in window pixels already.
            r = r.united(outward(q.rect.x - grow, q.rect.y - grow, q.rect.x + q.rect.w + grow, q.rect.y + q.rect.h + grow));
        }
    // Adding the margin to an empty rectangle would turn {0, 0, 0, 0} into a 4 x 4 area that
    // nothing covers.
    if (r.empty()) return r;
    constexpr int32_t m = k_picture_margin_px;
    return {r.x0 - m, r.y0 - m, r.x1 + m, r.y1 + m};
}

void UI_View::mark_picture_changed() {
    if (wnd) wnd->mark_region_changed(picture_bounds());
}

void UI_View::resolve_render_fonts(Render_Host& w) {
    each_render_prop(render_list, [&](RV_Prop& p) { p.resolve_text(w, *this); });
}

void UI_View::parse_render_paints(Render_Host& w) {
    each_render_prop(render_list, [&](RV_Prop& p) {
        p.paint.clear();
        p.parse_paint(w, *this);
    });
}

void UI_View::parse_render_colors(Render_Host& w) {
    each_render_prop(render_list, [&](RV_Prop& p) { p.parse_color(w, *this); });
}

void UI_View::adjust_render_colors(float a, float b, float c, const float* group_hue, const float* group_sat,
                                   const float* group_light, int32_t groups) {
    each_render_prop(render_list,
                     [&](RV_Prop& p) { p.apply_color_adjust(a, b, c, group_hue, group_sat, group_light, groups); });
}

// ---- votes ---------------------------------------------------------------

namespace {

// "modal" with sub "dlg" gives "modal(dlg)"; an empty sub gives plain "modal". Different subs
// therefore vote separately under one key.
sz::string vote_key(std::string_view key, std::string_view sub) {
    sz::string k(key);
    if (!sub.empty()) {
        k += "(";
        k += sub;
        k += ")";
    }
    return k;
}

// Both 1 and -1 count as agreement and every other value is a veto. An empty map agrees, which is
// why a view without enable votes stays enabled.
bool all_votes(const std::map<sz::string, int32_t, Str_Less>& votes) {
    for (const auto& [k, v] : votes)
        if (v != -1 && v != 1) return false;
    return true;
}

} // namespace

void UI_View::set_visible(int32_t vote, std::string_view key, std::string_view sub) {
    const sz::string entry = vote_key(key, sub);
    // A vote stays until the same key and sub vote again, so a caller that hides a view must use
    // the same pair to show it.
    visibility[entry] = vote;
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.VIEW.UPDATE.VISIBILITY", 1);
    if (trace) log.print(0, "[%s] visibility", name.c_str());
    if (log.is_enabled("UI.VIEW.UPDATE.VISIBILITY", 2))
        for (const auto& [k, v] : visibility) log.print(1, "[%s] visible = %d", k.c_str(), v);
    visible = all_votes(visibility);
    if (trace) log.print(0, "[%s]", visible ? "X" : " ");
    // Runs on every vote, even when `visible` did not change or became true, so an override has to
    // cope with repeated calls.
    on_focus_lost();
    mouse_live = visible && enabled;
    if (log.is_enabled("UI.VIEW.SET.VISIBLE", 1)) {
        log.print(0, "UI_View::set_visible()");
        log.print(1, "[%s] (%d)", name.c_str(), vote);
        log.print(1, "[%s] = [%.*s][%.*s]", entry.c_str(), static_cast<int>(key.size()), key.data(),
                  static_cast<int>(sub.size()), sub.data());
        log.print(1, "all visible = %d", visible ? 1 : 0);
    }
}

void UI_View::set_enabled(int32_t vote, std::string_view key, std::string_view sub) {
    enables[vote_key(key, sub)] = vote;
    enabled = all_votes(enables);
    // Mirrors the result into the "view" state record, where conditions on that state can test it.
    set_view_state(UI_State::enabled, enabled ? 1 : 0);
    mouse_live = visible && enabled;
}

void UI_View::set_modal_visible(int32_t on) {
    std::vector<const UI_View*> seen;
    set_modal_visible_from(on, str_id, seen);
}

void UI_View::set_modal_visible_from(int32_t on, std::string_view, std::vector<const UI_View*>& seen) {
    // Each view is visited once per call: an owner chain that leads back to
    // a visited view (a view naming itself, two naming each other) ends.
    if (std::find(seen.begin(), seen.end(), this) != seen.end()) return;
    seen.push_back(this);
    // Each view records the vote in its own map under its own `str_id`, so it stays apart from
    // votes under other keys: a view hidden for another reason remains hidden when the modal vote
    // turns to 1.
    set_visible(on, "modal", str_id);
    if (!wnd) return;
    for (UI_View* v : wnd->get_views())
        if (!v->modal_owner.empty() && v->modal_owner == name) v->set_modal_visible_from(on, v->str_id, seen);
}

void UI_View::on_ui_built() {
    if (modal == 1) set_modal_visible(0);
}


// Gives -1 when the selected slot does not exist, which includes a view with no bound parameters.
int32_t UI_View::get_slot_param_id() const {
    if (param_slot < 0 || param_slot >= static_cast<int32_t>(param_ids.size())) return -1;
    return param_ids[static_cast<std::size_t>(param_slot)];
}

// ---- layout ----------------------------------------------------------------

void UI_View::update_layout_ref_views() {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.VIEW.UPDATE.LAYOUT.REF.VIEW", 1);
    if (trace) {
        log.print(0, "UI_View::update_layout_ref_views()");
        log.print(1, "[%s]", name.c_str());
    }
    if (!parent_name.empty()) {
        // Has to come before the alignment loop, where the reference name "parent" stands for the
        // pointer found here. With an empty `parent_name` the pointer is left unchanged.
        parent = wnd ? wnd->find_view(parent_name) : nullptr;
        if (trace) log.print(1, "parent[%s] = %p", parent_name.c_str(), static_cast<void*>(parent));
    }
    for (int32_t i = 0; i < 2; ++i) {
        const sz::string& n = align_ref_name[static_cast<std::size_t>(i)];
        align_ref[static_cast<std::size_t>(i)] = n == "parent" ? parent : (wnd ? wnd->find_view(n) : nullptr);
        if (trace && !n.empty())
            log.print(1, "align_ref_view[%d][%s] = %p", i, n.c_str(),
                      static_cast<void*>(align_ref[static_cast<std::size_t>(i)]));
    }
}

void UI_View::update_layout(int32_t depth) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.VIEW.UPDATE.LAYOUT", 1);
    if (trace) {
        log.print(depth, "UI_View::update_layout()");
        log.print(depth + 1, "[%s]", name.c_str());
    }
    // Raised before any dependency is entered, so that a chain leading back here is noticed.
    layout_busy_ = true;
    // Dependencies first. A dependency whose own layout is still running
    // refers back to this view: the cycle is cut there.
    auto lay_out_dependency = [&](UI_View* dep) {
        // A finished dependency is not computed again, so a new layout pass needs `layout_done`
        // back at 0 on the views involved. The view `update_layout` is called on is always
        // recomputed.
        if (dep->layout_done != 0) return;
        if (dep->layout_busy_) {
            log.print_tag("skin", 0, "error: layout reference cycle");
            log.print_tag("skin", 1, "[%s] -> [%s]", name.c_str(), dep->name.c_str());
            return;
        }
        dep->update_layout(depth + 1);
    };
    if (parent) {
        if (trace && parent->layout_done == 0) log.print(depth + 1, "update parent");
        lay_out_dependency(parent);
    }
    for (int32_t i = 0; i < 2; ++i) {
        UI_View* ref = align_ref[static_cast<std::size_t>(i)];
        // The parent was handled above, and following a reference to the view itself would be
        // reported as a cycle.
        if (!ref || ref == this || ref == parent) continue;
        if (trace) {
            log.print(depth + 1, "update ref view [%d][%s]", i, align_ref_name[static_cast<std::size_t>(i)].c_str());
            log.print(depth + 2, "align[%d] status = %d", align_mode[static_cast<std::size_t>(i)], ref->layout_done);
        }
        lay_out_dependency(ref);
    }
    layout_done = 1;
    // Comes before the computation, so an override can still change the sizes and positions read
    // below.
    on_layout_begin();
    for (std::size_t i = 0; i < 2; ++i) {
        // A positive override wins, then any nonzero layout size, then the full 1000 units.
        const float own = size_override[i] > 0.0f ? size_override[i] : (layout_size[i] != 0.0f ? layout_size[i] : 1000.0f);
        size[i] = own;
        float p = (parent ? parent->pos[i] : 0.0f) + layout_pos[i];
        const float ref = align_ref[i] ? align_ref[i]->size[i] : 0.0f;
        // With parent position 100, layout position 10, own size 200 and reference size 600, mode
        // 0 gives 110, mode 1 gives 110 - 200 + 600 = 510 and mode 2 gives 110 + 200 = 310. Only
        // the reference's size enters, not its position; a missing reference counts as size 0.
        if (align_mode[i] == 1) p = (p - own) + ref;
        else if (align_mode[i] == 2) p = static_cast<float>(static_cast<double>(p) + static_cast<double>(ref - own) * 0.5);
        pos[i] = p;
    }
    if (log.is_enabled("UI.VIEW.UPDATE.LAYOUT", 2)) {
        log.print(depth + 1, "base(pos) = [%g, %g]", static_cast<double>(layout_pos[0]), static_cast<double>(layout_pos[1]));
        log.print(depth + 1, "pos  = [%g, %g]", static_cast<double>(pos[0]), static_cast<double>(pos[1]));
        log.print(depth + 1, "size = [%g, %g]", static_cast<double>(size[0]), static_cast<double>(size[1]));
        log.print(depth + 1, "ref size = [%g, %g]", align_ref[0] ? static_cast<double>(align_ref[0]->size[0]) : 0.0,
                  align_ref[1] ? static_cast<double>(align_ref[1]->size[1]) : 0.0);
    }
    layout_busy_ = false;
    // Position and size are final here; the view's own hook runs before the window is told.
    on_layout_done();
    if (wnd) wnd->on_view_layout(str_id);
}

// ---- lookups -----------------------------------------------------------------

RenderView* UI_View::find_render_view(std::string_view n) const {
    // The first entry of that name wins. The list keeps ownership, so the pointer dies with
    // `release`.
    for (const Render_Entry& e : render_list)
        if (e.rv && ::as_view(e.rv->name) == n) return e.rv.get();
    return nullptr;
}

void UI_View::set_render_views_visible_by_tag(std::string_view text, bool flag) {
    // A substring test: "bar" also hits a tag "sidebar", and an empty text hits every render view.
    for (Render_Entry& e : render_list)
        if (e.rv && std::string_view(e.rv->tag).find(text) != std::string_view::npos) e.rv->visible = flag ? 1 : 0;
}

UI_State* UI_View::get_cell_state(std::string_view n, int32_t col, int32_t row) {
    const auto it = containers.find(n);
    return it == containers.end() ? nullptr : it->second.at(col, row);
}

Render_Item& UI_View::add_container(std::string_view n, int32_t cols, int32_t rows) {
    Render_Item& c = containers[sz::string(n)];
    // Replacing a table in place also returns its modes to 0 and drops its states, so pointers
    // from an earlier `get_cell_state` on it become invalid.
    c.move_assign(Render_Item{});
    c.name = sz::string(n);
    // Follows the naming, because the resize inside copies the table's name into each state.
    c.set_size(cols, rows);
    return c;
}

// ---- state ---------------------------------------------------------------------

UI_State& UI_View::state(std::string_view key) {
    auto it = states.find(key);
    if (it == states.end()) {
        it = states.emplace(sz::string(key), UI_State{}).first;
        it->second.clear_flags();
    }
    // The reference survives later insertions, since `std::map` does not move its elements.
    return it->second;
}

int32_t UI_View::get_view_state(int32_t index) { return state("view").get(index); }

bool UI_View::set_view_state(int32_t index, int32_t value) {
    auto& log = dlog();
    if (log.is_enabled("UI.STATE.SET", 1)) {
        log.print(0, "set_view_state(%s)", name.c_str());
        log.print(1, "[%d][%s] = %d", index, UI_State::flag_name(index), value);
    }
    // `set_state` traces under the same key, so one change shows up twice in the log; the lines
    // above add which view it was. An index out of range changes nothing and gives false.
    return state("view").set_state(index, value);
}

bool UI_View::toggle_param_lock() {
    if (param_ids.empty()) return false;
    const int32_t id = get_slot_param_id();
    // False here means nothing was toggled: no valid slot, an id of -1, or no window. Otherwise
    // the result is the window's own answer.
    if (id == -1 || !wnd) return false;
    return wnd->toggle_param_locked(id);
}

} // namespace QEV::UI

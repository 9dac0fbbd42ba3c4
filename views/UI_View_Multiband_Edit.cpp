// The band editor: band list setters for the product UI, band and split
// cells, drawing support, loading, and the mouse rules (hit test, hover,
// split, level, edge and band drags, double clicks adding or removing
// splits, the wheel).

#include "views/UI_View_Multiband_Edit.h"

#include "foundation/Debug_Log.h"
#include "foundation/Text.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {

namespace {

const char* k_tag = "UI.VIEW.MBE";
// The last band has no split on its right, so on_num_bands_locked pins its edge to this value. The
// search in add_split relies on it as the upper end of the list.
constexpr float k_last_edge = 24000.0f;
// Pixels of vertical travel that cover the full 0 to 1 range in drag_edge_value: the first entry
// applies normally, the second while Shift is held, which makes the drag ten times finer.
constexpr float k_vdrag_div[2] = {200.0f, 2000.0f};

bool log_on(int32_t level) { return dlog().is_enabled(k_tag, level); }

// Accepts null, so the result of band_state or split_state can be passed straight in, even for an
// index without a cell.
void set_flag(UI_State* st, int32_t flag) {
    if (st) st->flags[flag] = 1;
}

/// The first of a container's cells whose state has `flag` set; -1 for none.
int32_t first_flagged(const Render_Item& c, int32_t flag) {
    for (int32_t i = 0; i < c.count && i < static_cast<int32_t>(c.states.size()); ++i)
        if (c.states[static_cast<std::size_t>(i)].flags[flag]) return i;
    return -1;
}

/// Width of the zone at each edge of a band (left and right positions) that
/// grips the edge's value instead of the band.
float edge_grip(float left, float right) { return std::clamp(0.25f * std::max(0.0f, right - left), 0.03f, 0.14f); }

} // namespace

// Locks the axis for this one conversion. Callers that work on the bands already hold bands_lock_,
// so the order is bands first, then axis; taking them the other way round could deadlock.
float UI_View_Multiband_Edit::to_pos(Axis_Record* a, float v) {
    if (!a) return 0.0f;
    std::lock_guard<std::mutex> g(a->lock);
    return static_cast<float>(a->value_to_pos(v));
}

float UI_View_Multiband_Edit::to_val(Axis_Record* a, float p) {
    if (!a) return 0.0f;
    std::lock_guard<std::mutex> g(a->lock);
    return static_cast<float>(a->pos_to_value(p));
}

// capture_on makes a left press register this view as pointer holder in process_mouse, so the
// drags below keep getting events from there until the release.
UI_View_Multiband_Edit::UI_View_Multiband_Edit(View_Host* w) : UI_View_Dataset(w) {
    type_id = k_view_multiband;
    enable_all_mouse_events();
    capture_on = true;
}

UI_View_Multiband_Edit::~UI_View_Multiband_Edit() = default;

// ---- product UI ------------------------------------------------------------------

void UI_View_Multiband_Edit::set_num_bands(int32_t n) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    // Replaces the whole list: the old edges and values are gone, not carried over to the new
    // bands. The cells follow later, through the dirty flag.
    bands.clear();
    bands.resize(static_cast<std::size_t>(std::clamp(n, 0, Render_Item::k_max_count)));
    on_num_bands_locked();
}

// Here i is a split number, 0 to NB - 2; the last band's pinned edge can't be changed this way.
// The value is stored as given, without sorting, so callers keep the edges ascending.
void UI_View_Multiband_Edit::set_freq_val(int32_t i, float f) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    if (log_on(2)) {
        dlog().print(0, "UI_View_Multiband_Edit::set_freq_val()");
        dlog().print(1, "[%d] FQ = %g", i, static_cast<double>(f));
        dlog().print(1, "NB = %d, NS = %d", NB, NS);
    }
    if (i >= 0 && i < NB - 1 && i < static_cast<int32_t>(bands.size())) bands[static_cast<std::size_t>(i)].edge_freq = f;
}

// P[0] is the band's level; P[1] and P[2] are the values dragged at its left and right edge.
// Indices out of range are ignored.
void UI_View_Multiband_Edit::set_band_param(int32_t i, int32_t k, float v) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    if (i >= 0 && i < NB && i < static_cast<int32_t>(bands.size()) && k >= 0 && k <= 2)
        bands[static_cast<std::size_t>(i)].P[k] = v;
}

// Returns 0 for an index without a split, which a caller can't tell from a stored 0.
float UI_View_Multiband_Edit::get_freq_val(int32_t i) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    return i >= 0 && i < NB - 1 && i < static_cast<int32_t>(bands.size()) ? bands[static_cast<std::size_t>(i)].edge_freq
                                                                          : 0.0f;
}

float UI_View_Multiband_Edit::get_band_param(int32_t i, int32_t k) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    return i >= 0 && i < NB && i < static_cast<int32_t>(bands.size()) && k >= 0 && k <= 2
               ? bands[static_cast<std::size_t>(i)].P[k]
               : 0.0f;
}

int32_t UI_View_Multiband_Edit::band_count() {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    return static_cast<int32_t>(bands.size());
}

// Hands out a copy taken under the lock, so the caller can read it without holding bands_lock_.
std::vector<MBE_Band> UI_View_Multiband_Edit::get_bands() {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    return {bands.begin(), bands.end()};
}

void UI_View_Multiband_Edit::on_num_bands() {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    on_num_bands_locked();
}

// The caller must hold bands_lock_. Has to run after each change of the list's length, because NB
// and NS are cached counts that the setters and the drawing code use as bounds.
void UI_View_Multiband_Edit::on_num_bands_locked() {
    NB = static_cast<int32_t>(bands.size());
    NS = std::max(NB - 1, 0);
    if (log_on(1)) {
        dlog().print(0, "UI_View_Multiband_Edit::on_num_bands()");
        dlog().print(1, "NB = %d, NS = %d", NB, NS);
    }
    // After a split is added or removed another band may be last, so the pinned edge is written
    // again.
    if (NB > 0) bands.back().edge_freq = k_last_edge;
    // Only marks the cells as out of date; the containers are reshaped by the next
    // apply_band_cells, on the rendering or mouse path, not by the code that changed the list.
    cells_dirty_.store(true, std::memory_order_release);
}

void UI_View_Multiband_Edit::apply_band_cells() {
    // The flag is cleared before the rebuild, so a change that arrives meanwhile sets it again and
    // the next call rebuilds once more. Clearing it afterwards could lose that change.
    if (cells_dirty_.exchange(false, std::memory_order_acq_rel)) rebuild_cells();
}

void UI_View_Multiband_Edit::rebuild_cells() {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    // Creates the container on first use and gives it one column per band or split, in a single
    // row.
    auto reshape = [&](const char* name, int32_t n) -> Render_Item& {
        Render_Item& c = containers[name];
        if (c.name.empty()) c.name = name;
        c.set_size(n, 1);
        return c;
    };
    Render_Item& b = reshape("item_band", NB);
    Render_Item& s = reshape("item_split", NS);
    // With no bands both containers have just been sized to zero, so there are no states to fill.
    if (NB <= 0) return;
    // After a change of the list a cell number may stand for a different band, so old hover,
    // tracking and selection marks must not carry over.
    auto reset = [](UI_State& st) {
        for (int32_t f : {UI_State::mouseover, UI_State::tracking, UI_State::editbox, UI_State::clicked,
                          UI_State::selected})
            st.flags[f] = 0;
        st.flags[UI_State::enabled] = 1;
    };
    for (int32_t i = 0; i < b.count; ++i) {
        b.states[static_cast<std::size_t>(i)].flags[UI_State::band] = i;
        reset(b.states[static_cast<std::size_t>(i)]);
    }
    for (int32_t i = 0; i < s.count; ++i) {
        UI_State& st = s.states[static_cast<std::size_t>(i)];
        st.flags[UI_State::band] = 0;
        st.flags[UI_State::split] = i;
        reset(st);
    }
}

void UI_View_Multiband_Edit::on_render_begin() {
    // The cells are brought in line with the band list before the frame's cells are drawn.
    UI_View_Dataset::on_render_begin();
    apply_band_cells();
}

// Null for an index without a cell, including the -1 that hit tests use for no hit. The pointer
// goes into the container's states, so don't keep it across a rebuild.
UI_State* UI_View_Multiband_Edit::band_state(int32_t i) {
    Render_Item& c = containers["item_band"];
    return i >= 0 && i < c.count && i < static_cast<int32_t>(c.states.size()) ? &c.states[static_cast<std::size_t>(i)]
                                                                              : nullptr;
}

UI_State* UI_View_Multiband_Edit::split_state(int32_t i) {
    Render_Item& c = containers["item_split"];
    return i >= 0 && i < c.count && i < static_cast<int32_t>(c.states.size()) ? &c.states[static_cast<std::size_t>(i)]
                                                                              : nullptr;
}

// ---- geometry -----------------------------------------------------------------------

float UI_View_Multiband_Edit::band_left_pos(int32_t i) {
    Axis_Record* x = get_current_axis(0);
    if (!x) return 0.0f;
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    // A band stores only its right edge, so its left one is the edge of the band before. Band 0
    // gets 0, which the next line raises to the axis minimum, so it starts where the axis does.
    const float e = i <= 0 || i > static_cast<int32_t>(bands.size()) ? 0.0f : bands[static_cast<std::size_t>(i - 1)].edge_freq;
    return std::max(0.0f, to_pos(x, std::max(static_cast<float>(x->min), e)));
}

float UI_View_Multiband_Edit::band_right_pos(int32_t i) {
    Axis_Record* x = get_current_axis(0);
    if (!x) return 0.0f;
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    const int32_t n = static_cast<int32_t>(bands.size());
    const float mx = static_cast<float>(x->max);
    // The last band, and an index out of range, run to the axis maximum; other edges are cut
    // there, so a split beyond the visible range doesn't push the position past the plot.
    const float e = i == n - 1 || i < 0 || i >= n ? mx : std::min(bands[static_cast<std::size_t>(i)].edge_freq, mx);
    return std::min(1.0f, to_pos(x, e));
}

void UI_View_Multiband_Edit::update_band_item(int32_t i) {
    const auto it = containers.find("item_band");
    Axis_Record* x = get_current_axis(0);
    if (it == containers.end() || !x) return;
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    const int32_t n = static_cast<int32_t>(bands.size());
    Render_Item& c = it->second;
    if (i < 0 || i >= n || i >= c.count) return;
    // Half the split line is taken off each inner side, so the box meets the line without
    // overlapping it. With a width of 0.01 and splits at 0.3 and 0.6, the box runs from 0.305 to
    // 0.595; the outer sides stay at 0 and 1.
    const float h = split_line_width * 0.5f;
    const float left = i == 0 ? 0.0f : h + to_pos(x, bands[static_cast<std::size_t>(i - 1)].edge_freq);
    const float right = i == n - 1 ? 1.0f : to_pos(x, bands[static_cast<std::size_t>(i)].edge_freq) - h;
    const float px = std::max(0.0f, left);
    // The instance arrays may be shorter than the cell count or empty, hence the size checks
    // before each write.
    if (c.inst_x.size() > static_cast<std::size_t>(i)) c.inst_x[static_cast<std::size_t>(i)] = px;
    if (c.inst_w.size() > static_cast<std::size_t>(i)) c.inst_w[static_cast<std::size_t>(i)] = std::min(right, 1.0f) - px;
}

void UI_View_Multiband_Edit::update_split_item(int32_t i) {
    const auto it = containers.find("item_split");
    Axis_Record* x = get_current_axis(0);
    if (it == containers.end() || !x) return;
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    Render_Item& c = it->second;
    if (i < 0 || i >= static_cast<int32_t>(bands.size()) - 1 || i >= c.count) return;
    // The line is centred on its edge: at position 0.3 with a width of 0.01 it starts at 0.295.
    if (c.inst_x.size() > static_cast<std::size_t>(i))
        c.inst_x[static_cast<std::size_t>(i)] = to_pos(x, bands[static_cast<std::size_t>(i)].edge_freq) - split_line_width * 0.5f;
}

// Puts the label on its designed side of the line, or left of the line when it would run past the
// plot's right end. Needs bands_lock_ held and a valid split number i.
void UI_View_Multiband_Edit::place_split_text(RenderView& rv, RV_Prop_Text& p, int32_t i, Axis_Record* x) {
    if (!x || !wnd) return;
    // The prop's position, alignment and anchor are overwritten below, so the designed values are
    // saved the first time a prop is seen. Later calls start from that record; reading them back
    // from the prop would make a flipped label stay flipped.
    auto it = std::find_if(split_text_place_.begin(), split_text_place_.end(),
                           [&](const Split_Text_Place& k) { return k.prop == &p; });
    if (it == split_text_place_.end())
        it = split_text_place_.insert(split_text_place_.end(), {&p, p.pos[0], p.text_align[0], p.text_anchor[0]});
    // In pixels across the plot: the line's left side, the label's gap to
    // it and the label's width.
    const float s = wnd->get_ui_scale(0);
    const float plot_w = rv.get_size(0) * s;
    const float line_x = (to_pos(x, bands[static_cast<std::size_t>(i)].edge_freq) - split_line_width * 0.5f) * plot_w;
    const float gap = std::fabs(it->dx) * s;
    float w = 0.0f, h = 0.0f;
    p.measure_text(*wnd, p.apply_text_ops(p.text), w, h);
    // Flips only if the label doesn't fit on the right and does on the left. In a 400 px plot with
    // the line at 350, a gap of 5 and a label of 60: 415 is over 400 and 285 is not negative, so
    // it goes left. If neither side fits, it keeps its design.
    const bool left = line_x + gap + w > plot_w && line_x - gap - w >= 0.0f;
    // Left of the line: the text ends the same gap before it.
    p.pos[0] = left ? -std::fabs(it->dx) : it->dx;
    p.text_align[0] = left ? 1 : it->align;
    p.text_anchor[0] = left ? 0 : it->anchor;
}

void UI_View_Multiband_Edit::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    UI_View_DataBase::update_render_view(rv, ctx);
    Axis_Record* y = get_current_axis(1);
    if (!rv || !y || !ctx.item) return;
    // Held for the whole cell, so the list can't change between the bounds checks and the reads
    // that follow.
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    if (bands.empty()) return;
    // The containers have one row, so the column is the band or split number; the render view's
    // name decides which.
    const int32_t i = ctx.col;
    for (RV_Prop* prop : ctx.elem) {
        if (!prop) continue;
        if (rv->name == "band_box") {
            if (i >= 0 && i < NB && i < static_cast<int32_t>(bands.size())) {
                prop->values[0] = to_pos(y, bands[static_cast<std::size_t>(i)].P[0]);
                update_band_item(i);
            }
        } else if (rv->name == "split_line") {
            if (i >= 0 && i < NB - 1) update_split_item(i);
        } else if (rv->name == "split_value_text") {
            if (i >= 0 && i < NB - 1 && i < static_cast<int32_t>(bands.size()) && !split_text_fmt.empty() &&
                rv->type_id == RenderView::k_text) {
                // The cast relies on the type_id check in the condition above; a render view of
                // another type with this name is skipped.
                auto* t = static_cast<RV_Prop_Text*>(prop);
                t->text = split_text_fmt.format(bands[static_cast<std::size_t>(i)].edge_freq);
                place_split_text(*rv, *t, i, get_current_axis(0));
            }
        }
    }
}

bool UI_View_Multiband_Edit::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    // The base has to load first; if it fails, none of the band settings are read.
    if (!UI_View_Dataset::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    edit_num_bands = read_val1_def<int32_t>(def, root, node_path(node, "/edit_num_bands"), 0) == 1;
    edit_mode = 0;
    // The mode is the token's place in the list: "cv" gives 0, "filter" gives 1. A missing key
    // leaves 0. Mode 1 makes the mouse edit the splits' own values.
    if (const sz::string m = read_val1<sz::string>(def, root, node_path(node, "/edit_mode")); !m.empty())
        edit_mode = find_token_index(m, "cv|filter", sz::byteset{'|'});
    // A list with fewer than two numbers is ignored and the limits keep their earlier values. The
    // limits count bands, not splits.
    if (const auto l = read_seq<int32_t>(def, root, node_path(node, "/band_num_limit")); l.size() >= 2) {
        band_num_limit[0] = l[0];
        band_num_limit[1] = l[1];
    }
    if (const int32_t n = read_val1_def<int32_t>(def, root, node_path(node, "/init_band_num"), 0); n > 0) {
        set_num_bands(n);
        // Builds the cells at once, so they match the new bands when load returns instead of
        // waiting for the first frame.
        apply_band_cells();
    }
    if (const auto l = read_seq<float>(def, root, node_path(node, "/freq_limit")); l.size() >= 2) {
        // Sorted on reading, because std::clamp, which is called with this pair in several places,
        // needs its lower bound not to exceed the upper one.
        freq_limit = {std::min(l[0], l[1]), std::max(l[0], l[1])};
    }
    // Read as text, not as a number, so that it can be resolved against the host's variable table.
    if (const auto l = read_seq<sz::string>(def, root, node_path(node, "/split_line_width")); !l.empty())
        split_line_width = parse_var_float(wnd->def_tables().vars, l[0]);
    if (const sz::string f = read_val1<sz::string>(def, root, node_path(node, "/split_line(text.format)")); !f.empty())
        split_text_fmt.parse(f);
    return true;
}

// ---- mouse rules ------------------------------------------------------------------------

void UI_View_Multiband_Edit::push_undo_step() {
    if (wnd) wnd->push_undo(-1);
}

void UI_View_Multiband_Edit::notify() {
    // The callers release their hold on bands_lock_ before this, so the host's handler doesn't run
    // under the lock. Keep it that way in new callers.
    if (wnd) wnd->on_view_data_changed(this, sz::string());
}

void UI_View_Multiband_Edit::set_cursor(int32_t id) {
    if (wnd) wnd->set_cursor(id);
}

// True within 0.12 of the band's level line. Pointer heights count from the top and levels from
// the bottom, so the line lies at 1 - p: for p = 0.7 the range is 0.18 to 0.42. The caller holds
// the lock and passes a valid band.
bool UI_View_Multiband_Edit::level_band(Axis_Record* y, int32_t b, float py) const {
    const float p = to_pos(y, bands[static_cast<std::size_t>(b)].P[0]);
    return 0.88f - p <= py && py <= 1.12f - p;
}

// Takes a point normalised to the band area, y downwards. Split and band are found independently:
// close to a line both iS and iB are set, and callers decide which one counts.
MBE_Hit UI_View_Multiband_Edit::hit_test_bands(float x, float y) {
    MBE_Hit h;
    Axis_Record* xa = get_current_axis(0);
    Axis_Record* ya = get_current_axis(1);
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    const int32_t n = static_cast<int32_t>(bands.size());
    if (!xa || !ya || n == 0) return h;
    for (int32_t s = 0; n >= 2 && s <= n - 2; ++s) {
        const float p = to_pos(xa, bands[static_cast<std::size_t>(s)].edge_freq);
        // Reach of 0.005 on either side; if two lines are that close together, the lower-numbered
        // split wins.
        if (p - 0.005f <= x && x <= p + 0.005f) {
            h.iS = s;
            break;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const float l = band_left_pos(i), r = band_right_pos(i);
        // Both ends count, so a point exactly on a shared edge belongs to the band on its left,
        // which is met first.
        if (l <= x && x <= r) {
            h.iB = i;
            // Tells which half of the band was hit, the midpoint counting as right. Drags and the
            // wheel use it to choose the split or edge value to change.
            h.iB_S = x >= l + (r - l) / 2.0f ? 1 : 0;
            const float lv = 1.0f - to_pos(ya, bands[static_cast<std::size_t>(i)].P[0]);
            h.b_bn_drag = y - 0.025f <= lv && lv < y + 0.025f;
            break;
        }
    }
    return h;
}

// Tests its targets in the same order as press_once, so that cursor and highlight announce what a
// press would grab. Change the two together.
void UI_View_Multiband_Edit::update_hover(int32_t iS, int32_t iB, bool b_bn_drag) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    set_cursor(0);
    // All marks are cleared first; every path below marks at most one cell, so a single band or
    // split is highlighted at a time.
    for (auto* name : {"item_band", "item_split"})
        for (UI_State& st : containers[name].states) st.flags[UI_State::mouseover] = 0;
    Axis_Record* xa = get_current_axis(0);
    Axis_Record* ya = get_current_axis(1);
    const Mouse_Area& a = band_area();
    const float px = a.local_norm[0], py = a.local_norm[1];
    const int32_t n = static_cast<int32_t>(bands.size());
    auto mark = [](UI_State* st) { set_flag(st, UI_State::mouseover); };
    if (edit_mode == 1 && iS >= 0 && iS < n - 1 && ya) {
        // Near a split, the level line of either neighbouring band offers the split's value for
        // dragging.
        if (level_band(ya, iS, py) || (iS + 1 < n && level_band(ya, iS + 1, py))) {
            set_cursor(8);
            mark(split_state(iS));
            return;
        }
    }
    if (iB >= 0 && iB < n && (band_param_mode || edit_mode == 1) && xa && ya) {
        const float L = band_left_pos(iB), R = band_right_pos(iB);
        // The grip is a quarter of the band's width within limits: a width of 0.4 gives 0.1, 0.05
        // gives the minimum 0.03, and 0.8 gives the maximum 0.14.
        const float z = edge_grip(L, R);
        if (level_band(ya, iB, py)) {
            bool lower = px <= L + z, upper = px >= R - z;
            // In this mode an edge stands for the split beside it. The first band has none on its
            // left and the last none on its right, so those edges offer no grip.
            if (edit_mode == 1 && n >= 2) {
                if (iB == 0) lower = false;
                if (iB == n - 1) upper = false;
            }
            if (lower || upper) {
                set_cursor(8);
                mark(band_state(iB));
                return;
            }
        }
    }
    if (iB != -1 && iS == -1) {
        mark(band_state(iB));
        set_cursor(b_bn_drag ? 6 : 3);
        return;
    }
    if (iS != -1) {
        set_cursor(5);
        mark(split_state(iS));
    }
}

// Divides the band that contains f. With edges 200, 2000, 24000 and f = 1000, a copy of the second
// band goes in before it, giving 200, 1000, 2000, 24000; both parts start with the same values.
void UI_View_Multiband_Edit::add_split(float f) {
    {
        std::lock_guard<std::recursive_mutex> g(bands_lock_);
        const auto it = std::find_if(bands.begin(), bands.end(), [&](const MBE_Band& b) { return b.edge_freq > f; });
        if (it == bands.end()) return;  // nothing inserted: no undo step, no notice
        MBE_Band copy = *it;
        copy.edge_freq = f;
        bands.insert(it, copy);
        push_undo_step();
        on_num_bands_locked();
    }
    // Runs at once, so that cells and bands agree again before the host is told.
    apply_band_cells();
    notify();
}

void UI_View_Multiband_Edit::remove_split(int32_t s) {
    {
        std::lock_guard<std::recursive_mutex> g(bands_lock_);
        if (s < 0 || s >= static_cast<int32_t>(bands.size())) return;
        // Drops the band left of the split; the band on its right widens to take the space and
        // keeps its own values. Removing split 0 from edges 200, 2000, 24000 leaves 2000, 24000.
        bands.erase(bands.begin() + s);
        push_undo_step();
        on_num_bands_locked();
    }
    apply_band_cells();
    notify();
}

void UI_View_Multiband_Edit::onMouseClickedDown(int32_t count) {
    // A press sets marks on cells, so these must match the current bands first; a rebuild
    // afterwards would wipe the marks.
    apply_band_cells();
    if (!wnd || !edit_enabled || wnd->mouse_event().pressed != 1) return;
    std::unique_lock<std::recursive_mutex> g(bands_lock_);
    const int32_t n = static_cast<int32_t>(bands.size());
    if (n == 0) return;
    const Mouse_Area& a = band_area();
    const float x = a.local_norm[0], y = a.local_norm[1];
    const MBE_Hit h = hit_test_bands(x, y);
    if (log_on(1)) {
        dlog().print(0, "UI_View_Multiband_Edit::onMouseClickedDown()");
        dlog().print(1, "num click = %d", count);
        dlog().print(1, "hit test: iS = %d, iB = %d, iB_S = %d, b_bn_drag = %d", h.iS, h.iB, h.iB_S, h.b_bn_drag ? 1 : 0);
    }
    Axis_Record* xa = get_current_axis(0);
    Axis_Record* ya = get_current_axis(1);
    if (count == 1) {
        press_once(h, x, y, xa, ya);
        return;
    }
    // A left double click removes the split at (or near) the pointer, or
    // else adds one there.
    if (count != 2 || wnd->mouse_event().button != UI_Mouse_Event::k_left_button || !a.inside) return;
    // hit_test_bands reaches just 0.005; nearest_split looks further, so a double click slightly
    // off a line removes it rather than adding another right beside it.
    const int32_t s = h.iS != -1 ? h.iS : nearest_split(x, xa);
    // add_split and remove_split lock for themselves and then notify. The mutex is recursive, so
    // without this unlock it would still be held during the notice.
    g.unlock();
    if (s != -1) {
        // With a lower limit of 2, a double click on the split between two bands does nothing.
        if (n > band_num_limit[0]) remove_split(s);
    } else if (xa && edit_num_bands) {
        const float f = to_val(xa, std::clamp(x, 0.0f, 1.0f));
        if (n < band_num_limit[1]) add_split(std::clamp(f, freq_limit[0], freq_limit[1]));
    }
}

// Tries the targets from specific to general: a split's value, a band's edge value, then level
// line or band body, then the split itself. Runs under the lock taken by onMouseClickedDown.
void UI_View_Multiband_Edit::press_once(const MBE_Hit& h, float x, float y, Axis_Record* xa, Axis_Record* ya) {
    const int32_t n = static_cast<int32_t>(bands.size());
    update_hover(h.iS, h.iB, h.b_bn_drag);
    // The undo step is pushed at the press, not during motion, so a whole drag is undone in one
    // go.
    if (press_split_level(h, y, ya)) return;
    if (h.iB == -1) return;
    if ((band_param_mode || edit_mode == 1) && xa && ya && level_band(ya, h.iB, y) && press_band_edge(h, x)) return;
    if (h.iS == -1) {
        const Mouse_Area& a = band_area();
        // On the level line the band is tracked and its level jumps to the pointer's height;
        // elsewhere in the band a relative drag starts, moving level and nearest split together.
        if (h.b_bn_drag) {
            push_undo_step();
            set_flag(band_state(h.iB), UI_State::tracking);
        } else if (wnd->mouse_event().button <= UI_Mouse_Event::k_right_button && a.inside && xa && ya && h.iB < n) {
            start_band_drag(h, xa, ya);
        }
        return;
    }
    push_undo_step();
    set_flag(split_state(h.iS), UI_State::tracking);
}

bool UI_View_Multiband_Edit::press_split_level(const MBE_Hit& h, float y, Axis_Record* ya) {
    const int32_t n = static_cast<int32_t>(bands.size());
    if (edit_mode != 1 || !ya || h.iS < 0 || h.iS >= n - 1) return false;
    // The level line lies at 1 - p from the top, so this is the pointer's distance from it.
    const float dL = std::fabs(y - 1.0f + to_pos(ya, bands[static_cast<std::size_t>(h.iS)].P[0]));
    const float dR =
        h.iS + 1 < n ? std::fabs(y - 1.0f + to_pos(ya, bands[static_cast<std::size_t>(h.iS + 1)].P[0])) : 1e9f;
    if (!(dL <= 0.12f || dR <= 0.12f)) return false;
    // The nearer level within reach wins and a tie goes left: 0.10 against 0.04 picks the right
    // band, 0.05 against 0.05 the left.
    const bool right = (dR < dL && dR <= 0.12f) || dL > 0.12f;
    const int32_t b = right ? h.iS + 1 : h.iS;
    if (b >= n) return false;
    // Left edge of the right band or right edge of the left band: outside band_param_mode,
    // drag_edge_value resolves both to this same split.
    start_value_drag(b, right ? 0 : 1, bands[static_cast<std::size_t>(h.iS)].split_val);
    return true;
}

// True means the press is used up and press_once must stop, even when no drag was started.
bool UI_View_Multiband_Edit::press_band_edge(const MBE_Hit& h, float x) {
    const int32_t n = static_cast<int32_t>(bands.size());
    const float L = band_left_pos(h.iB), R = band_right_pos(h.iB);
    const float z = edge_grip(L, R);
    int32_t zone = -1;
    // The left zone is tested first. In a band narrower than 0.06 the two zones overlap, and the
    // overlap counts as left.
    if (x <= L + z) zone = 0;
    else if (x >= R - z) zone = 1;
    if (edit_mode == 1 && n >= 2 && ((zone == 0 && h.iB == 0) || (zone == 1 && h.iB == n - 1))) zone = -1;
    if (zone < 0) return false;
    float start = 0.0f;
    if (band_param_mode) {
        start = bands[static_cast<std::size_t>(h.iB)].P[1 + zone];
    } else {
        // The split on that side; without one the press does nothing.
        const int32_t s = zone == 0 ? h.iB - 1 : h.iB;
        if (!(n >= 2 && s >= 0 && s <= n - 2)) return true;
        start = bands[static_cast<std::size_t>(s)].split_val;
    }
    start_value_drag(h.iB, zone, start);
    return true;
}

// Keeps the start value and the press point, and drag_edge_value works out each new value from
// these, so rounding doesn't add up. The dragging flag on the band's cell is how onMouseMotion
// finds the drag.
void UI_View_Multiband_Edit::start_value_drag(int32_t band, int32_t edge, float start_value) {
    push_undo_step();
    set_flag(band_state(band), UI_State::dragging);
    drag_edge = edge;
    drag_start_value = start_value;
    drag_start_px = {wnd->mouse_event().x, wnd->mouse_event().y};
    set_cursor(8);
}

// The split is the one on the pressed side, kept within range: of four bands, band 2 gives split 1
// from its left half and 2 from its right; the left half of band 0 gives -1, clamped to 0. A
// single band has no split and moves its level alone.
void UI_View_Multiband_Edit::start_band_drag(const MBE_Hit& h, Axis_Record* xa, Axis_Record* ya) {
    const int32_t n = static_cast<int32_t>(bands.size());
    // The split the band's side under the pointer moves (left half: its left split).
    const int32_t gs = n < 2 ? -1 : std::clamp(h.iB - (h.iB_S < 1 ? 1 : 0), 0, n - 2);
    push_undo_step();
    band_drag_on = true;
    band_drag_band = h.iB;
    band_drag_split = gs;
    band_drag_start = band_area().local_norm;
    // Start points are kept as axis positions, not values, so equal pointer travel gives equal
    // movement on screen whatever the axis scaling.
    band_drag_level_pos = std::clamp(to_pos(ya, bands[static_cast<std::size_t>(h.iB)].P[0]), 0.0f, 1.0f);
    if (gs != -1)
        band_drag_split_pos = std::clamp(to_pos(xa, bands[static_cast<std::size_t>(gs)].edge_freq), 0.0f, 1.0f);
    set_cursor(3);
}

int32_t UI_View_Multiband_Edit::nearest_split(float x, Axis_Record* xa) {
    const int32_t n = static_cast<int32_t>(bands.size());
    if (!xa || n < 2) return -1;
    float best = 0.0f;
    int32_t bi = -1;
    for (int32_t k = 0; k <= n - 2; ++k) {
        const float dist = std::fabs(std::clamp(x, 0.0f, 1.0f) - to_pos(xa, bands[static_cast<std::size_t>(k)].edge_freq));
        if (bi == -1 || dist < best) {
            best = dist;
            bi = k;
        }
    }
    // Reach is a quarter of the line width, between 0.012 and 0.02: a width of 0.01 gives 0.012,
    // and 0.06 gives 0.015. Beyond that the result is -1 and the double click adds a split
    // instead.
    return bi != -1 && best <= std::clamp(0.25f * split_line_width, 0.012f, 0.02f) ? bi : -1;
}

// Ends all the kinds of drag at once, whichever is running. With `hover` set the highlight goes
// too.
void UI_View_Multiband_Edit::clear_marks(bool hover) {
    std::lock_guard<std::recursive_mutex> g(bands_lock_);
    band_drag_on = false;
    for (auto* name : {"item_band", "item_split"}) {
        for (UI_State& st : containers[name].states) {
            st.flags[UI_State::tracking] = 0;
            st.flags[UI_State::dragging] = 0;
            if (hover) st.flags[UI_State::mouseover] = 0;
        }
    }
}

void UI_View_Multiband_Edit::onMouseClickedUp() {
    if (log_on(1)) dlog().print(0, "UI_View_Multiband_Edit::onMouseClickedUp()");
    if (band_count() == 0) return;
    // The pointer may still be over the band, so the highlight stays.
    clear_marks(false);
    set_cursor(0);
}

// process_mouse sends the exit to the pointer holder as well, so a drag ends when the pointer
// leaves the view, even with the button still down.
void UI_View_Multiband_Edit::onMouseExit() {
    if (log_on(1)) dlog().print(0, "UI_View_Multiband_Edit::onMouseExit()");
    set_cursor(0);
    if (band_count() == 0) return;
    clear_marks(true);
}

void UI_View_Multiband_Edit::onMouseMotion() {
    apply_band_cells();
    if (!wnd || !edit_enabled) return;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> g(bands_lock_);
        if (bands.empty()) return;
        const UI_Mouse_Event& m = wnd->mouse_event();
        if (log_on(2)) {
            dlog().print(0, "UI_View_Multiband_Edit::onMouseMotion()");
            dlog().print(1, "mx[%g, %g]", static_cast<double>(m.x), static_cast<double>(m.y));
        }
        Axis_Record* xa = get_current_axis(0);
        Axis_Record* ya = get_current_axis(1);
        const Mouse_Area& a = band_area();
        // The order matters: a band drag comes first, then an edge value drag, and only without
        // either does the pointer track or hover. Hover marks therefore stay put during the first
        // two.
        if (band_drag_on) {
            changed = drag_band(a, xa, ya);
        } else {
            const int32_t dg = first_flagged(containers["item_band"], UI_State::dragging);
            if (log_on(2)) dlog().print(1, "iDG_B = %d", dg);
            if (dg != -1 && (band_param_mode || edit_mode == 1)) changed = drag_edge_value(dg);
            else if (dg == -1) changed = track_pointer(a, xa, ya);
        }
    }
    // Sent after the lock's scope has closed, and once per motion event at most.
    if (changed) notify();
}

bool UI_View_Multiband_Edit::drag_band(const Mouse_Area& a, Axis_Record* xa, Axis_Record* ya) {
    const int32_t n = static_cast<int32_t>(bands.size());
    if (!xa || !ya || band_drag_band < 0 || band_drag_band >= n) return false;
    const UI_Mouse_Event& m = wnd->mouse_event();
    bool changed = false;
    const float x = std::clamp(a.local_norm[0], 0.0f, 1.0f), y = std::clamp(a.local_norm[1], 0.0f, 1.0f);
    // Shift cuts travel to a quarter, so 0.2 moves by 0.05; Ctrl holds the level and Super holds
    // the split. Travel is measured from the press, so pressing Shift midway rescales the whole
    // movement, not just what follows.
    const float f = m.shift ? 0.25f : 1.0f;
    const float dy = m.ctrl ? 0.0f : (y - band_drag_start[1]) * f;
    const float dx = m.super ? 0.0f : (x - band_drag_start[0]) * f;
    MBE_Band& b = bands[static_cast<std::size_t>(band_drag_band)];
    // Pointer y grows downwards while levels grow upwards, hence the minus: from 0.5, moving up by
    // 0.1 makes dy -0.1 and the position 0.6.
    const float lv = to_val(ya, std::clamp(band_drag_level_pos - dy, 0.0f, 1.0f));
    if (lv != b.P[0]) {
        b.P[0] = lv;
        changed = true;
    }
    const int32_t s = band_drag_split;
    if (n >= 2 && s >= 0 && s <= n - 2) {
        // The split stays a line's width inside its neighbours and the axis.
        const float lo_f = s == 0 ? freq_limit[0] : bands[static_cast<std::size_t>(s - 1)].edge_freq;
        const float hi_f = s == n - 2 ? freq_limit[1] : bands[static_cast<std::size_t>(s + 1)].edge_freq;
        const float pa = to_pos(xa, std::max(lo_f, static_cast<float>(xa->min)));
        const float pb = to_pos(xa, std::min(hi_f, static_cast<float>(xa->max)));
        const float h = split_line_width / 2.0f;
        const float hi = std::clamp(std::max(pa, pb) - h, 0.0f, 1.0f);
        const float lo = std::clamp(std::min(pa, pb) + h, 0.0f, 1.0f);
        // Neighbours closer than a line's width give lo above hi, and std::clamp needs ordered
        // bounds. With neighbours at 0.40 and 0.405 and a width of 0.01, hi is 0.40 and lo 0.405,
        // so the split rests at 0.405.
        const float target = std::clamp(band_drag_split_pos + dx, lo, std::max(hi, lo));
        const float nf = std::clamp(to_val(xa, target), freq_limit[0], freq_limit[1]);
        if (nf != bands[static_cast<std::size_t>(s)].edge_freq) {
            bands[static_cast<std::size_t>(s)].edge_freq = nf;
            changed = true;
        }
    }
    return changed;
}

bool UI_View_Multiband_Edit::drag_edge_value(int32_t band) {
    const int32_t n = static_cast<int32_t>(bands.size());
    if (band >= n) return false;
    const UI_Mouse_Event& m = wnd->mouse_event();
    // Moving down raises the value: 100 px from a start of 0.2 gives 0.7, or 0.25 with Shift.
    const float py = (m.y - drag_start_px[1]) / k_vdrag_div[m.shift ? 1 : 0];
    const float v = std::clamp(drag_start_value + py, 0.0f, 1.0f);
    float* target = nullptr;
    if (band_param_mode) {
        target = &bands[static_cast<std::size_t>(band)].P[drag_edge > 0 ? 2 : 1];
    } else {
        // A left edge belongs to the split before the band, a right edge to the split with the
        // band's own number. At the outer edges there is none, so target stays null and nothing
        // changes.
        const int32_t s = drag_edge < 1 ? band - 1 : band;
        if (n >= 2 && s >= 0 && s <= n - 2) target = &bands[static_cast<std::size_t>(s)].split_val;
    }
    if (log_on(2)) {
        dlog().print(1, "PY = %g", static_cast<double>(py));
        dlog().print(1, "v = %g | entry = %g", static_cast<double>(v), static_cast<double>(drag_start_value));
    }
    if (!target || *target == v) return false;
    *target = v;
    return true;
}

// Handles tracked splits, tracked levels and plain hovering; true means band data was written. The
// caller holds the lock.
bool UI_View_Multiband_Edit::track_pointer(const Mouse_Area& a, Axis_Record* xa, Axis_Record* ya) {
    const int32_t n = static_cast<int32_t>(bands.size());
    Render_Item& sc = containers["item_split"];
    int32_t t = first_flagged(sc, UI_State::tracking);
    MBE_Hit h;
    // A tracked split is kept without a new hit test, so it follows the pointer even when that
    // leaves the line or the area. Outside the area with nothing tracked, no cell is highlighted.
    if (t == -1 && a.inside) {
        h = hit_test_bands(a.local_norm[0], a.local_norm[1]);
        t = h.iS;
    } else if (t != -1) {
        h.iS = t;
    }
    const bool tracking_split = t != -1 && sc.count > t && sc.states[static_cast<std::size_t>(t)].flags[UI_State::tracking];
    update_hover(t, tracking_split ? -1 : h.iB, tracking_split ? false : h.b_bn_drag);
    if (!xa || !ya) return false;
    if (tracking_split) {
        move_tracked_split(t, a.local_norm[0], xa);
        return true;
    }
    // A tracked band's level follows the pointer's height.
    UI_State* bs = band_state(h.iB);
    // Only the band under the pointer is looked at: the level follows while the pointer is within
    // the tracked band and pauses over another one.
    if (!(h.iB >= 0 && h.iB < n && bs && bs->flags[UI_State::tracking])) return false;
    bands[static_cast<std::size_t>(h.iB)].P[0] = to_val(ya, 1.0f - a.local_norm[1]);
    return true;
}

void UI_View_Multiband_Edit::move_tracked_split(int32_t t, float x, Axis_Record* xa) {
    const int32_t n = static_cast<int32_t>(bands.size());
    Render_Item& sc = containers["item_split"];
    float f = to_val(xa, std::clamp(x, 0.0f, 1.0f));
    if (n >= 2) f = std::clamp(f, freq_limit[0], freq_limit[1]);
    // Past a neighbour's line the two splits swap places and the tracking
    // goes over to the neighbour.
    int32_t nb = -1;
    // With edges 200, 1000, 24000, dragging split 0 to 1500 passes split 1: band 0 takes 1000,
    // band 1 takes 1500 and split 1 is tracked from then on. Only the edges change hands; the
    // other values stay with their bands.
    if (t >= 1 && f < bands[static_cast<std::size_t>(t - 1)].edge_freq) nb = t - 1;
    else if (t < n - 1 && f > bands[static_cast<std::size_t>(t + 1)].edge_freq) nb = t + 1;
    // The last band's edge is pinned and isn't a split, so it can't take part in a swap.
    if (nb != -1 && (nb < n - 1)) {
        sc.states[static_cast<std::size_t>(t)].flags[UI_State::tracking] = 0;
        bands[static_cast<std::size_t>(t)].edge_freq = bands[static_cast<std::size_t>(nb)].edge_freq;
        bands[static_cast<std::size_t>(nb)].edge_freq = f;
        set_flag(split_state(nb), UI_State::tracking);
        const auto less = [](const MBE_Band& p, const MBE_Band& q) { return p.edge_freq < q.edge_freq; };
        // One fast move can pass several splits, but the swap covers just the next one. From 200,
        // 1000, 2000, 24000, moving split 0 to 3000 leaves 1000, 3000, 2000, 24000, so whole bands
        // are sorted to restore the ascending order the hit test and add_split need.
        if (!std::is_sorted(bands.begin(), bands.end(), less)) std::stable_sort(bands.begin(), bands.end(), less);
    } else {
        bands[static_cast<std::size_t>(t)].edge_freq = f;
    }
}

void UI_View_Multiband_Edit::onMouseWheel() {
    UI_View_Dataset::onMouseWheel();
    apply_band_cells();
    if (!wnd || !edit_enabled) return;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> g(bands_lock_);
        const int32_t n = static_cast<int32_t>(bands.size());
        const Mouse_Area& a = band_area();
        if (n == 0 || !a.inside) return;
        const MBE_Hit h = hit_test_bands(a.local_norm[0], a.local_norm[1]);
        if (h.iB == -1) return;
        const UI_Mouse_Event& m = wnd->mouse_event();
        // One wheel unit moves the value by 0.02, or by 0.002 with Shift.
        const float step = m.wheel * (m.shift ? 0.002f : 0.02f);
        auto change = [&](float& v) {
            // At either end of the range the clamped value equals the old one, so further turning
            // sends no notice.
            const float nv = std::clamp(v + step, 0.0f, 1.0f);
            if (nv != v) {
                v = nv;
                changed = true;
            }
        };
        if (edit_mode == 1) {
            if (n < 2) return;
            // Away from a line, the half of the band under the pointer picks the split, by the
            // same rule as in start_band_drag.
            const int32_t s = h.iS != -1 ? h.iS : std::clamp(h.iB - (h.iB_S == 0 ? 1 : 0), 0, n - 2);
            if (s >= 0 && s <= n - 2) change(bands[static_cast<std::size_t>(s)].split_val);
        } else if (h.iS != -1 && m.alt) {
            if (h.iS < n - 1) change(bands[static_cast<std::size_t>(h.iS)].split_val);
        } else if (band_param_mode) {
            // The left half of the band changes P[1], the right half P[2].
            change(bands[static_cast<std::size_t>(h.iB)].P[1 + std::clamp(h.iB_S, 0, 1)]);
        }
    }
    if (changed) notify();
}

} // namespace QEV::UI

// The data display base: axis records read from the view node, run-time
// setters for bounds, grids, labels and warps, the grid containers and the
// fitting of grid labels.

#include "views/UI_View_DataBase.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "views/View_Host.h"

namespace QEV::UI {

// ---- Axis_Map ---------------------------------------------------------------

Axis_Record* Axis_Map::find(std::string_view name) {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

// Returns the existing record for a known name, so reading the same axis twice updates one record
// and keeps its place in the order.
Axis_Record& Axis_Map::get_or_add(std::string_view name) {
    if (Axis_Record* r = find(name)) return *r;
    Named& n = order_.emplace_back();
    n.name = sz::string(name);
    // The index holds the record's address inside order_, so order_ must not move its elements
    // when it grows. The pointers that find hands out rest on the same rule.
    index_[n.name] = &n.rec;
    return n.rec;
}

sz::string Axis_Map::first_name() const { return order_.empty() ? sz::string() : order_.front().name; }

// ---- view -------------------------------------------------------------------

UI_View_DataBase::UI_View_DataBase(View_Host* w) : UI_View(w) {
    enable_all_mouse_events();
    type_id = k_view_data_base;
}

UI_View_DataBase::~UI_View_DataBase() = default;

Axis_Record* UI_View_DataBase::find_axis(std::string_view name, int32_t d) { return axes(d).find(name); }

// Returns a copy made under the lock, so the caller can use the name while another thread changes
// the current axis. d = 0 is x, other values are y.
sz::string UI_View_DataBase::get_current_axis_name(int32_t d) const {
    std::lock_guard<std::mutex> g(names_lock_);
    return d == 0 ? current_x_ : current_y_;
}

Axis_Record* UI_View_DataBase::get_current_axis(int32_t d) {
    // The names lock is released again before the lookup. An empty or unknown name gives null,
    // which callers must test.
    const sz::string n = get_current_axis_name(d);
    return find_axis(n, d);
}

void UI_View_DataBase::set_current_axis(std::string_view name, int32_t d) {
    // n is declared before the guard and so destroyed after it: the old name swapped into n is
    // also freed outside the lock.
    sz::string n(name);  // allocated outside the lock; bad_alloc propagates
    std::lock_guard<std::mutex> g(names_lock_);
    (d == 0 ? current_x_ : current_y_).swap(n);
}

void UI_View_DataBase::set_axis_bounds(std::string_view name, int32_t d, float lo, float hi) {
    Axis_Record* r = find_axis(name, d);
    if (!r) return;
    // Both bounds change under one lock, so a reader holding it does not meet a new minimum with
    // an old maximum.
    std::lock_guard<std::mutex> g(r->lock);
    r->min = lo;
    r->max = hi;
}

void UI_View_DataBase::set_axis_grid_pos(std::string_view name, int32_t d, const std::vector<float>& values) {
    Axis_Record* r = find_axis(name, d);
    if (!r) return;
    {
        // The inner block ends the lock before the labels are rebuilt. update_axis_grid_text takes
        // the same mutex, and locking it twice on one thread would hang.
        std::lock_guard<std::mutex> g(r->lock);
        r->grid_val = values;
    }
    if (!r->grid_text_fmt.empty()) update_axis_grid_text(name, d);
}

void UI_View_DataBase::update_axis_grid_text(std::string_view name, int32_t d) {
    Axis_Record* r = find_axis(name, d);
    if (!r || r->grid_text_fmt.empty()) return;
    std::lock_guard<std::mutex> g(r->lock);
    // One label is made for each grid value, and surplus labels from a longer grid are dropped.
    // Values 10 and 20 leave exactly two texts.
    r->grid_text.resize(r->grid_val.size());
    for (std::size_t i = 0; i < r->grid_val.size(); ++i) r->grid_text[i] = r->grid_text_fmt.format(r->grid_val[i]);
}

void UI_View_DataBase::set_axis_grid_text(std::string_view name, int32_t d, const Str_List& texts) {
    Axis_Record* r = find_axis(name, d);
    if (!r) return;
    std::lock_guard<std::mutex> g(r->lock);
    // On an axis with a label format these texts last until the next set_axis_grid_pos, which
    // formats them anew from the values.
    r->grid_text = texts;
}

void UI_View_DataBase::set_axis_grid_color(std::string_view name, int32_t d, const std::vector<int32_t>& colors) {
    Axis_Record* r = find_axis(name, d);
    if (!r) return;
    std::lock_guard<std::mutex> g(r->lock);
    r->grid_color = colors;
}

void UI_View_DataBase::set_axis_warp(std::string_view name, int32_t d, float w) {
    Axis_Record* r = find_axis(name, d);
    if (!r || r->warp_fixed) return;
    std::lock_guard<std::mutex> g(r->lock);
    // The comparison must come before the assignment. Setting the same warp twice clears the flag
    // on the second call, so it describes the latest call alone.
    r->warp_changed = (w != r->warp);
    r->warp = w;
}

float UI_View_DataBase::get_axis_warp(std::string_view name, int32_t d) {
    Axis_Record* r = find_axis(name, d);
    // An unknown axis reports 1.0.
    if (!r) return 1.0f;
    std::lock_guard<std::mutex> g(r->lock);
    return r->warp;
}

void UI_View_DataBase::update_axis_grid(std::string_view name, int32_t d) {
    Axis_Record* r = find_axis(name, d);
    if (!r) return;
    // The positions are mapped before the record is queued, so that fill_grid finds them ready.
    // The record's lock is not held around this call.
    r->map_values();
    {
        std::lock_guard<std::mutex> g(names_lock_);
        // There is one slot per direction: a second update of the same direction before
        // apply_grid_updates replaces the first.
        pending_grid_[d == 0 ? 0 : 1] = r;
    }
    // The flag is raised after the slot is filled. The other way round, the reader could clear it,
    // find an empty slot and leave the update waiting.
    grid_dirty_.store(true, std::memory_order_release);
}

void UI_View_DataBase::apply_grid_updates() {
    // The flag is cleared before the slots are taken, so an update that arrives meanwhile raises
    // it again and is handled on the next call.
    if (!grid_dirty_.exchange(false, std::memory_order_acq_rel)) return;
    std::array<Axis_Record*, 2> todo{};
    {
        std::lock_guard<std::mutex> g(names_lock_);
        // The slots are copied and emptied under the names lock, and the filling runs after it is
        // released. That keeps the names lock and a record's lock from being held together here.
        todo = pending_grid_;
        pending_grid_ = {};
    }
    for (int32_t d = 0; d < 2; ++d)
        if (todo[static_cast<std::size_t>(d)]) fill_grid(*todo[static_cast<std::size_t>(d)], d);
}

void UI_View_DataBase::fill_grid(Axis_Record& r, int32_t d) {
    const auto it = containers.find(d == 0 ? "item_x_grid" : "item_y_grid");
    if (it == containers.end()) return;
    Render_Item& c = it->second;
    std::lock_guard<std::mutex> g(r.lock);
    const int32_t n = static_cast<int32_t>(r.grid_pos.size());
    // The x grid is a row of n cells and the y grid a column of n cells, one for each line.
    if (d == 0) c.set_size(n, 1);
    else c.set_size(1, n);
    std::vector<float>& pos = d == 0 ? c.inst_x : c.inst_y;
    // A container without per-cell positions keeps its layout; only the
    // line flags are written.
    const bool has_pos = (d == 0 ? c.pos_x_mode : c.pos_y_mode) == 1;
    for (int32_t j = 0; j < n && j < c.count; ++j) {
        const float p = r.grid_pos[static_cast<std::size_t>(j)];
        float v = 0.0f;
        // Positions become fractions of the view. A bipolar x of -1, 0 and 1 gives 0, 0.5 and 1; y
        // runs the other way, so a bipolar 1 gives 0 and a unipolar 0.25 gives 0.75.
        if (d == 0) v = r.bipolar ? 0.5f * p + 0.5f : p;
        else v = r.bipolar ? 0.5f - 0.5f * p : 1.0f - p;
        if (has_pos && static_cast<std::size_t>(j) < pos.size()) pos[static_cast<std::size_t>(j)] = v;
        // Lines at or very near the ends are switched off: 0 and 1 give flag 0, while 0.5 gives 1.
        c.states[static_cast<std::size_t>(j)].flags[UI_State::grid_line_on] = (v > 0.005f && v < 0.995f) ? 1 : 0;
    }
}

void UI_View_DataBase::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    if (!rv || !ctx.item) return;
    for (RV_Prop* prop : ctx.elem) {
        if (!prop) continue;
        int32_t d = -1;
        if (rv->tag == "grid_value_text_x") d = 0;
        else if (rv->tag == "grid_value_text_y") d = 1;
        if (d < 0) return;
        Axis_Record* r = get_current_axis(d);
        if (!r) return;
        const int32_t a = d == 0 ? ctx.col : ctx.row;
        // A y label takes the first cell of its row: row 2 in a grid of 3 columns is cell 6.
        const int32_t cell = d == 0 ? a : a * ctx.item->nx;
        // Colours, positions and texts are read under one lock, held to the end of this pass.
        // get_current_axis has already released the names lock by then.
        std::lock_guard<std::mutex> g(r->lock);
        // The colour list may be shorter than the grid; cells beyond it keep their present colour
        // flag.
        if (a >= 0 && a < static_cast<int32_t>(r->grid_color.size()) && cell >= 0 &&
            cell < static_cast<int32_t>(ctx.item->states.size()))
            ctx.item->states[static_cast<std::size_t>(cell)].flags[UI_State::color] =
                r->grid_color[static_cast<std::size_t>(a)];
        // The colour above applies to other view types too. The cast to RV_Prop_Text below relies
        // on this type test.
        if (rv->type_id != RenderView::k_text || !wnd) continue;
        if (a < 0 || a >= static_cast<int32_t>(r->grid_pos.size())) {
            dlog().print_error(0, "iE >= axp->grid_pos.size() iE = %d size = %d", a,
                               static_cast<int32_t>(r->grid_pos.size()));
            return;
        }
        auto* tp = static_cast<RV_Prop_Text*>(prop);
        const float s = wnd->get_ui_scale(1);
        const float pos = r->grid_pos[static_cast<std::size_t>(a)];
        // A line without a text of its own gets an empty label.
        const sz::string label =
            a < static_cast<int32_t>(r->grid_text.size()) ? r->grid_text[static_cast<std::size_t>(a)] : sz::string();
        bool fits = false;
        if (a == 0) {
            // The first label has no label before it to run into: it shows
            // whenever its line lies on the axis. (Measured from position 0,
            // a first line at the axis start - the lowest dB tick - never
            // showed its label.)
            fits = pos >= (r->bipolar ? -1.0f : 0.0f);
        } else {
            float w = 0.0f, h = 0.0f;
            tp->measure_text(*wnd, label, w, h);
            const float prev = r->grid_pos[static_cast<std::size_t>(a - 1)];
            // The distance to the previous line must exceed the label's width on x or its height
            // on y. Positions 0.2 and 0.3 at scale 2, size 300 and factor 1 give 60: a width of 50
            // shows, 70 does not. The previous line counts even if its own label is hidden.
            const float gap = (pos - prev) * s * rv->get_size(d) * r->min_val_text_size;
            fits = gap > (d == 0 ? w : h);
        }
        tp->text = fits ? label : sz::string();
    }
}

bool UI_View_DataBase::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    for (int32_t d = 0; d < 2; ++d) {
        const sz::string section = node_path(node, d == 0 ? "/axis(X)" : "/axis(Y)");
        for (const sz::string& k : get_sub_node_list(def, root, section, false)) {
            Axis_Record& r = axes(d).get_or_add(k);
            const sz::string p = node_path(node_path(section, "/"), k);
            const std::vector<float> bounds = read_seq<float>(def, root, node_path(p, "/bounds"));
            if (bounds.size() >= 2) {
                r.min = bounds[0];
                r.max = bounds[1];
            } else if (bounds.size() == 1) {
                // One number: the lower bound only; the upper one stays.
                r.min = bounds[0];
            }
            const sz::string bip = read_val1<sz::string>(def, root, node_path(p, "/bipolar"));
            // A missing entry keeps the flag as it was; a present one turns it on for "1" and off
            // for other texts.
            if (!bip.empty()) r.bipolar = bip == "1";
            if (r.bipolar) r.bipolar_mid_point = read_val1_def<float>(def, root, node_path(p, "/bipolar_mid_point"), 0.0f);
            const sz::string scale = read_val1<sz::string>(def, root, node_path(p, "/scale"));
            Str_List pieces;
            split_trim(pieces, scale, cs_comma, cs_whitespace);
            // The expression is set when the split by commas leaves exactly one piece. One that
            // does not compile fails the load, as does a bad warp function below.
            if (pieces.size() == 1) {
                r.e_scale.set_text(pieces[0]);
                r.e_scale.set_vars({"x"});
                if (!r.e_scale.compile()) return false;
            }
            const sz::string fn = read_val1<sz::string>(def, root, node_path(p, "/fn_warp"));
            if (!fn.empty()) {
                r.e_fn.set_text(fn);
                r.e_fn.set_vars({"x", "w", "d"});
                if (!r.e_fn.compile()) return false;
            }
            if (is_valid_data_loc(def, root, node_path(p, "/warp(fixed)"))) {
                // The flag makes set_axis_warp ignore later changes, so the value from the skin
                // stays in force.
                r.warp_fixed = true;
                r.warp_fixed_value = read_val1<float>(def, root, node_path(p, "/warp(fixed)"));
                r.warp = r.warp_fixed_value;
            }
            r.min_val_text_size = read_val1_def<float>(def, root, node_path(p, "/grid/min_val_text_size"), 1.0f);
            r.grid_val = read_seq<float>(def, root, node_path(p, "/grid/position"));
            if (is_valid_loc(def, root, node_path(p, "/grid/position(text)")))
                r.grid_text = read_seq<sz::string>(def, root, node_path(p, "/grid/position(text)"));
            const sz::string fmt = read_val1<sz::string>(def, root, node_path(p, "/grid/position(text.format)"));
            if (!fmt.empty()) {
                set_format_rule_text(r.grid_text_fmt, fmt);
                // Texts given in the skin win over the format while loading. The positions must
                // already be read, since the labels are built from grid_val.
                if (r.grid_text.empty()) update_axis_grid_text(k, d);
            }
            if (is_valid_loc(def, root, node_path(p, "/grid/position(color)")))
                r.grid_color = read_seq<int32_t>(def, root, node_path(p, "/grid/position(color)"));
            if (is_valid_loc(def, root, node_path(p, "/grid/partition.step")))
                r.partition_step = read_seq<float>(def, root, node_path(p, "/grid/partition.step"));
            if (is_valid_data_loc(def, root, node_path(p, "/grid/partition.num")))
                r.partition_num = static_cast<int32_t>(read_val1<float>(def, root, node_path(p, "/grid/partition.num")));
        }
        // The first axis in reading order becomes the current one. A direction without axes gets
        // an empty name.
        set_current_axis(axes(d).first_name(), d);
    }
    return true;
}

} // namespace QEV::UI

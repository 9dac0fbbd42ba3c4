// The render view base: definition keys, per-draw placement of the
// elements, dispatch to the drawing paths and colour transitions.

#include "render/RenderView.h"

#include "foundation/Debug_Log.h"
#include "render/RV_Paint.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QEV::UI {

RenderView::RenderView() = default;

// ---- colour transitions ------------------------------------------------------

void Color_Transition::init() noexcept {
    // A start_time of -1 means that no fade is running, and started stays false until the first
    // colours arrive.
    count = 0;
    for (auto* set : {&target, &current, &start})
        for (Color4& c : *set) c = {1.0f, 0.0f, 0.0f, 0.0f};
    start_time = -1.0;
    started = false;
}

// Call once per draw with the wanted colours. A change starts a fade from what is on screen, and
// later calls with the same colours move it along until the duration has passed; get_color then
// gives the value to draw.
void Color_Transition::update(double now, double duration, float curve, const Color_List& colors) noexcept {
    const int32_t n = std::clamp(colors.count, 0, Color_List::k_max);
    count = n;
    const auto un = static_cast<std::size_t>(n);
    bool same = true;
    // Compares the bytes of the colours in use only, so the slightest change of a component counts
    // as a new target.
    for (std::size_t i = 0; i < un && same; ++i) same = std::memcmp(&colors.adj[i], &target[i], sizeof(Color4)) == 0;
    if (!same) {
        for (std::size_t i = 0; i < un; ++i) {
            // A fade interrupted halfway goes on from its current colour, and a finished one from
            // its old target, so nothing jumps. The very first colours start from themselves and
            // so appear without a visible fade.
            if (started) start[i] = start_time != -1.0 ? current[i] : target[i];
            else start[i] = colors.adj[i];
        }
        started = true;
        // The targets are replaced only after the start colours were taken, since a finished fade
        // starts from the old target.
        for (std::size_t i = 0; i < un; ++i) target[i] = colors.adj[i];
        start_time = now;
    }
    if (start_time == -1.0) return;
    const auto t = static_cast<float>(now - start_time);
    // A duration of zero or less ends the fade at once and shows the target. The negated test also
    // catches a duration that is not a number.
    if (!(duration > 0.0) || static_cast<double>(t) > duration) {
        start_time = -1.0;
        return;
    }
    // The curve bends the progress: halfway through, curve 1 gives 0.5 and curve 2 gives 0.25, a
    // slower start.
    const float f = std::pow(t / static_cast<float>(duration), curve);
    for (std::size_t i = 0; i < un; ++i)
        for (std::size_t k = 0; k < 4; ++k) current[i][k] = (target[i][k] - start[i][k]) * f + start[i][k];
}

// Outside a fade the current colours are out of date, so the target is returned instead. An index
// out of range is clamped to the nearest slot.
const Color4& Color_Transition::get_color(int32_t i) const noexcept {
    const auto k = static_cast<std::size_t>(std::clamp(i, 0, Color_List::k_max - 1));
    return start_time != -1.0 ? current[k] : target[k];
}

// ---- loading -----------------------------------------------------------------

namespace {

float parse_num(Render_Host* wnd, std::string_view text) {
    // Numbers are read with the variables of the host; without a host an empty set takes their
    // place.
    if (wnd) return parse_var_float(wnd->def_tables().vars, text);
    UI_Var_Set none;
    return parse_var_float(none, text);
}

} // namespace

// Reads the keys of the render view itself; absent keys keep the present values, and the result is
// true in every case.
bool RenderView::load(const UI_Def& def, std::string_view file_key, std::string_view path) {
    const Skin_Node root = def.view_root(file_key);
    auto str = [&](const char* key) { return read_val1<sz::string>(def, root, node_path(path, key)); };
    if (sz::string t = str("/text"); !t.empty()) {
        text_src = std::move(t);
    } else if (sz::string c = str("/text(codepoint)"); !c.empty()) {
        text_src = std::move(c);
        text_src_is_key = false;
    }
    if (const sz::string a = str("/color.alpha"); !a.empty()) alpha = parse_num(wnd_, a);
    // The key is in milliseconds and the field in seconds: 250 becomes 0.25.
    if (const sz::string t = str("/color.transition/time"); !t.empty())
        transition_time = static_cast<double>(parse_num(wnd_, t) * 0.001f);
    if (const sz::string c = str("/color.transition/curve"); !c.empty()) transition_curve = parse_num(wnd_, c);
    if (sz::string c = str("/container"); !c.empty()) container = std::move(c);
    if (sz::string t = str("/tag"); !t.empty()) tag = std::move(t);
    // The level changes only when the key exists, so a level set earlier is not reset to -1 by a
    // definition without one.
    if (const sz::string at = node_path(path, "/level"); is_valid_data_loc(def, root, at))
        level = read_val1_def<int32_t>(def, root, at, -1);
    for (const auto& [key, out] : {std::pair{"/pos", &pos}, std::pair{"/size", &size}}) {
        const std::vector<sz::string> l = read_seq<sz::string>(def, root, node_path(path, key));
        // Each axis is set on its own: a list of one number changes x or width and leaves the
        // other, and entries past the second are ignored.
        for (std::size_t i = 0; i < 2 && i < l.size(); ++i) (*out)[i] = parse_num(wnd_, l[i]);
    }
    return true;
}

// ---- layout and dispatch -------------------------------------------------------

float RenderView::get_size(int32_t axis) const {
    // A positive size is taken as it is; zero or less is relative to the view. In a view 300 wide,
    // 0 gives 300 and -20 gives 280.
    const std::size_t a = axis == 0 ? 0 : 1;
    if (size[a] > 0.0f) return size[a];
    return (view_ ? view_->size[a] : 0.0f) + size[a];
}

RV_Prop* RenderView::first_prop(const Render_Ctx& ctx) noexcept {
    for (int32_t i = 0; i < k_elems; ++i)
        if (ctx.elem[static_cast<std::size_t>(i)]) return ctx.elem[static_cast<std::size_t>(i)];
    return nullptr;
}

// Turns the units of the definition into pixels and sets the rectangle of every filled slot, along
// with view_bounds. For an item it places the single cell given by the index, column and row in
// ctx. Without a view nothing changes.
void RenderView::layout(Render_Ctx& ctx) {
    if (!view_) return;
    const float s = frame_of(ctx).px_per_unit;
    const float x0 = (pos[0] + view_->pos[0]) * s;
    const float y0 = (pos[1] + view_->pos[1]) * s;
    const float vw = view_->size[0] * s;
    const float vh = view_->size[1] * s;
    const float rw = get_size(0) * s;
    const float rh = get_size(1) * s;
    const Render_Item* item = ctx.item;
    // A missing or zero cell count is taken as one, which avoids a division by zero and makes the
    // cell as large as the render view.
    const float cols = item && item->nx > 0 ? static_cast<float>(item->nx) : 1.0f;
    const float rows = item && item->ny > 0 ? static_cast<float>(item->ny) : 1.0f;
    const float cw = rw / cols;
    const float ch = rh / rows;
    // Holds the largest width and height and the smallest x and y over the slots, so the first two
    // start low and the last two high.
    view_bounds = {0.0f, 0.0f, 10000.0f, 10000.0f};
    // A cell without an entry in the list gets 0 instead of a read out of range.
    auto inst = [&](const std::vector<float>& list, int32_t k) {
        return k >= 0 && static_cast<std::size_t>(k) < list.size() ? list[static_cast<std::size_t>(k)] : 0.0f;
    };
    // Alignment counts only for anchor 2: a 40 wide element centred in a view of 100 starts 30
    // past the origin. The other anchors stay at the origin.
    auto place = [](int32_t anchor, int32_t align, float origin, float view_len, float len) {
        if (anchor != 2) return origin;
        if (align == 1) return origin + (view_len - len);
        if (align == 2) return static_cast<float>(origin + static_cast<double>(view_len - len) * 0.5);
        return origin;
    };
    for (int32_t slot = 0; slot < k_elems; ++slot) {
        RV_Prop* p = ctx.elem[static_cast<std::size_t>(slot)];
        if (!p) continue;
        float ew = p->size[0] != 0.0f ? p->size[0] * s : rw;
        float eh = p->size[1] != 0.0f ? p->size[1] * s : rh;
        float x = place(p->anchor[0], p->align[0], x0, vw, ew);
        float y = place(p->anchor[1], p->align[1], y0, vh, eh);
        if (item) {
            const int32_t k = ctx.index;
            // Sizes are settled before positions, because the grid position multiplies the column
            // or row by the cell size chosen here. A mode without a case keeps the size from
            // above.
            switch (item->size_x_mode) {
            case 0: ew = cw; break;
            case 1: ew = p->elem_size[0] * s; break;
            case 2: ew = inst(item->inst_w, k) * rw; break;
            default: break;
            }
            switch (item->size_y_mode) {
            case 0: eh = ch; break;
            case 1: eh = p->elem_size[1] * s; break;
            case 2: eh = inst(item->inst_h, k) * rh; break;
            default: break;
            }
            if (item->pos_x_mode == 0) x = static_cast<float>(ctx.col) * ew + x0;
            else if (item->pos_x_mode == 1) x = inst(item->inst_x, k) * rw + x0;
            if (item->pos_y_mode == 0) y = static_cast<float>(ctx.row) * eh + y0;
            else if (item->pos_y_mode == 1) y = inst(item->inst_y, k) * rh + y0;
            // The cell offset is added last, so it shifts the cell whichever mode placed it.
            x += p->elem_pos[0] * s;
            y += p->elem_pos[1] * s;
        }
        view_bounds[0] = std::max(view_bounds[0], ew);
        view_bounds[1] = std::max(view_bounds[1], eh);
        view_bounds[2] = std::min(view_bounds[2], x);
        view_bounds[3] = std::min(view_bounds[3], y);
        // A size of the property itself wins over the cell size for the drawn rectangle, while
        // view_bounds above has taken the cell size.
        const float w = p->size[0] != 0.0f ? p->size[0] * s : ew;
        const float h = p->size[1] != 0.0f ? p->size[1] * s : eh;
        // The inset is a fraction of the width or, when that is zero, of the height, and the same
        // amount comes off both dimensions: 0.2 of a height of 20 makes a 100 by 20 box 96 by 16.
        const float d = p->inset[0] != 0.0f ? p->inset[0] * w : p->inset[1] * h;
        const float iw = w - d, ih = h - d;
        float bw = iw, bh = ih, ox = d / 2.0f, oy = d / 2.0f;
        if (p->value_modes[0] == 1) {
            const float v = p->values[0];
            if (view_->bipolar == 1) {
                // The value 0 to 1 becomes -1 to 1 around the middle: 0.75 fills a quarter of the
                // width to the right of the centre, and 0.25 a quarter to the left. Near 0.5 the
                // bar would vanish, so a centred mark of 5 percent is shown instead.
                const auto u = static_cast<float>(2.0 * static_cast<double>(v) - 1.0);
                const float au = std::fabs(u);
                if (au >= 0.05f) {
                    bw = au * iw / 2.0f;
                    ox = u > 0.0f ? iw / 2.0f : iw / 2.0f - au * iw / 2.0f;
                } else {
                    bw = 0.05f * iw;
                    ox = 0.45f * iw;
                }
            } else {
                switch (p->value_modes[1]) {
                case 0:
                    // With an argument: a mark that wide ending at the value
                    // (a peak-hold line), kept inside the track at the low end.
                    if (const float a = p->value_args[0]; a != 0.0f) {
                        // With an argument of 0.1, a value of 0.6 gives a mark from 0.5 to 0.6; a
                        // value of 0.04 narrows it to 0.04.
                        const float m = std::min(a, v);
                        bw = m * iw;
                        ox += (v - m) * iw;
                    } else {
                        bw = v * iw;
                    }
                    break;
                case 1:
                    bw = v * iw;
                    ox = iw - v * iw;
                    break;
                case 2: bh = v * ih; break;
                case 3: {
                    // Without an argument the bar grows up from the bottom. With one it is a mark
                    // of that height centred on the value: 0.1 at value 0.75 spans 0.2 to 0.3 of
                    // the inner height from the top.
                    const float a = p->value_args[0];
                    bh = a == 0.0f ? v * ih : a * ih;
                    oy = a == 0.0f ? (1.0f - v) * ih : (1.0f - v) * ih - 0.5f * a * ih;
                    break;
                }
                default: break;
                }
            }
        }
        p->rect = {bw, bh, x + p->pos[0] * s + ox, y + p->pos[1] * s + oy};
    }
}

bool RenderView::run(Render_Ctx& ctx) {
    // Placement comes first because drawing reads the rectangles it sets. What the drawing call
    // returns is not passed on.
    layout(ctx);
    if (draw_mode == k_draw_vg) render_nvg(ctx);
    else render_shader(ctx);
    return true;
}

Color_Transition& RenderView::select_transition(const Render_Ctx& ctx) {
    if (!ctx.item) return transition;
    // Each cell fades on its own, in a list kept under the item name. An unknown name gets an
    // empty list here, and then the error path uses the shared transition.
    std::vector<Color_Transition>& list = cell_transitions[ctx.item->name];
    if (ctx.index >= 0 && static_cast<std::size_t>(ctx.index) < list.size())
        return list[static_cast<std::size_t>(ctx.index)];
    dlog().print_error(0, "cn[%s] color transition index=%d > size(%d)", ctx.item->name.c_str(), ctx.index,
                       static_cast<int32_t>(list.size()));
    // A cell past the end still draws, but it shares the fade of the first cell.
    return list.empty() ? transition : list.front();
}

Color_Transition& RenderView::update_transition(const Render_Ctx& ctx, const RV_Prop& p) {
    Color_Transition& t = select_transition(ctx);
    const View_Frame& frame = frame_of(ctx);
    const double now = frame.time_s;
    const auto adjust = static_cast<double>(frame.color_fade_adjust);
    // The preference stretches or shortens the fade: 0.4 s with an adjustment of 0.5 lasts 0.6 s,
    // and -1 makes the change immediate.
    t.update(now, (1.0 + adjust) * transition_time, transition_curve, p.colors);
    // Asked after the update, so a fade that has just ended requests no further frame.
    if (t.start_time != -1.0 && wnd_) wnd_->note_animation();
    return t;
}

} // namespace QEV::UI

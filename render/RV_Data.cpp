// Data render views: the data property's keys, the double-buffered series
// table and drawing curves, fills, bars and markers.

#include "render/RV_Text_Util.h"
#include "render/RenderView.h"

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

#include <algorithm>
#include <cstring>

namespace QEV::UI {

// Parses a property's draw text into a list of entries and paints those entries over series of
// floats kept in a two-sided table. The writer sizes the table with resize, then commit copies new
// series to the back side and swaps it to the front. Drawing reads the front side under the lock
// that the swap also takes, so the sides cannot change places in the middle of a frame. Series 0
// holds x, series 1 holds y, and an optional series 2 mixes colours for bars and markers.
bool RV_Prop_Data::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                        Render_Host& wnd) {
    const bool base = RV_Prop::load(def, file_key, path, view, wnd);
    if (!present) return base;
    const Skin_Node root = def.view_root(file_key);
    bipolar = 0;
    if (const auto l = read_seq<int32_t>(def, root, node_path(path, "/bipolar")); !l.empty()) bipolar = l[0] == 1 ? 1 : 0;
    sz::string text = read_val1<sz::string>(def, root, node_path(path, "/draw"));
    // The text may be the name of a skin variable instead of the list itself; it is replaced
    // before the split, so one variable can hold several entries.
    if (wnd.def_tables().vars.vars.contains(text)) text = ui_var_text(wnd.def_tables().vars, text);
    Str_List items;
    split_trim(items, text, cs_semicolon, cs_whitespace);
    for (const sz::string& item : items) {
        // The entry joins the list before its word is checked, so entries read up to a failure
        // stay in the list when load returns false.
        Data_Draw_Entry& e = draw.emplace_back();
        const auto [head, inner] = split_at_brackets(item, "()");
        const std::string_view word = trim_view(head, cs_whitespace);
        if (word == "curve") e.kind = Data_Draw_Entry::k_curve;
        else if (word == "fill") e.kind = Data_Draw_Entry::k_fill;
        else if (word == "bar") e.kind = Data_Draw_Entry::k_bar;
        else if (word == "shape") e.kind = Data_Draw_Entry::k_shape;
        else {
            print_line(0, "unknown data draw entry: %s", item.c_str());
            return false;
        }
        Str_List args;
        split_trim(args, inner, cs_comma, cs_whitespace);
        for (const sz::string& a : args) {
            bool ok = false;
            const float v = parse_c_float(a, &ok);
            if (!ok) {
                // The list ends at an argument that is not a number.
                print_line(0, "data draw argument is not a number: %s [%s]", a.c_str(), item.c_str());
                return false;
            }
            e.args.push_back(v);
        }
    }
    return base;
}

// Returns true only when the size changed; the table is then zeroed, and pointers from
// get_series_buffer must be fetched again. Negative sizes count as 0. Each series takes two
// blocks, one per side: 3 series of 128 points need 3 * 2 * 128 = 768 floats.
bool RV_Data::resize(int32_t series, int32_t points) {
    series = std::max(series, 0);
    points = std::max(points, 0);
    std::lock_guard<std::mutex> g(lock_);
    if (series == series_ && points == points_) return false;
    table_.assign(static_cast<std::size_t>(series) * 2 * static_cast<std::size_t>(points), 0.0f);
    series_ = series;
    points_ = points;
    return true;
}

// Side 0 is the front, the one being drawn, and side 1 the back, whichever block holds them now.
// With front_ at 1, side 1 of series 2 is block 2 * 2 + (1 + 1) % 2 = 4, and side 0 is block 5. A
// pointer keeps to its block, so after a swap it refers to the other side.
float* RV_Data::get_series_buffer(int32_t series, int32_t side) {
    if (series < 0 || series >= series_ || points_ == 0) return nullptr;
    const int32_t f = front_.load(std::memory_order_acquire);
    const int32_t block = series * 2 + ((side + f) % 2);
    return table_.data() + static_cast<std::size_t>(block) * static_cast<std::size_t>(points_);
}

// Takes the lock itself, and the mutex is not recursive, so a caller must not hold it. The swap
// waits for a frame that is being drawn.
void RV_Data::swap_buffers() {
    std::lock_guard<std::mutex> g(lock_);
    front_.store(1 - front_.load(std::memory_order_relaxed), std::memory_order_release);
}

void RV_Data::commit(const float* const* series, int32_t n_series, int32_t points) {
    update_in_progress.store(1, std::memory_order_release);
    // Extra points are dropped. With fewer points than the table has, or a null series, the back
    // side keeps its older floats there, and the swap brings them to the front.
    const int32_t n = std::min(points, points_);
    for (int32_t i = 0; i < n_series; ++i) {
        float* dst = get_series_buffer(i, 1);
        if (dst && series[i] && n > 0) std::memcpy(dst, series[i], static_cast<std::size_t>(n) * sizeof(float));
    }
    swap_buffers();
    update_in_progress.store(0, std::memory_order_release);
}

bool RV_Data::render_nvg(Render_Ctx& ctx) {
    // Drawing reads only the front side, which the writer never touches
    // between swaps, so a frame during a commit still draws (the last data).
    const View_Frame& frame = frame_of(ctx);
    NVGcontext* vg = frame.vg;
    if (!vg) return false;
    std::lock_guard<std::mutex> g(lock_);
    if (series_ < 2 || points_ <= 0 || table_.empty()) return false;
    // The cast is unchecked: the first property of this view has to be an RV_Prop_Data.
    auto* p = static_cast<RV_Prop_Data*>(first_prop(ctx));
    if (!p || !p->present) return false;
    const int32_t f = front_.load(std::memory_order_acquire);
    auto block = [&](int32_t s) {
        return table_.data() + static_cast<std::size_t>(s * 2 + f) * static_cast<std::size_t>(points_);
    };
    const float* xs = block(0);
    const float* ys = block(1);
    const float* gs = series_ >= 3 ? block(2) : nullptr;
    const int32_t n = points_;
    const float s = frame.px_per_unit;
    const float x = p->rect.x, y = p->rect.y, w = p->rect.w, h = p->rect.h;

    const Color_Transition& t = update_transition(ctx, *p);
    const float a0 = alpha * p->alpha * (owner() ? owner()->alpha : 1.0f);
    std::array<NVGcolor, Color_List::k_max> col{};
    for (int32_t i = 0; i < Color_List::k_max; ++i) {
        const Color4& c = t.get_color(i);
        col[static_cast<std::size_t>(i)] = nvgHSL(c[0], c[1], c[2]);
        col[static_cast<std::size_t>(i)].a = a0 * c[3];
    }
    // An argument used as a colour index is cut to a whole number and clamped to the list; a
    // missing one gives colour 0.
    auto color_at = [&](const Data_Draw_Entry& e, std::size_t k) {
        const float v = k < e.args.size() ? e.args[k] : 0.0f;
        return col[static_cast<std::size_t>(std::clamp(static_cast<int32_t>(v), 0, Color_List::k_max - 1))];
    };
    auto arg = [](const Data_Draw_Entry& e, std::size_t k) { return k < e.args.size() ? e.args[k] : 0.0f; };

    // Every early return stands above this line, so the scissor set here is always reset at the
    // end.
    nvgScissor(vg, x, y, w, h);
    const float ys_scale = p->bipolar ? h / 2.0f : h;
    auto px = [&](int32_t i) { return x + xs[i] * w; };
    // y grows downwards, so values are flipped. With h = 100 a value of 0.25 lies 75 below the
    // top; when bipolar the scale is 50, so 1 is the top, 0 the middle and -1 the bottom.
    auto py = [&](int32_t i) { return y + ys_scale - ys_scale * ys[i]; };
    // Mode 1 runs from left to right, any other from bottom to top, from the colour of argument 1
    // to that of argument 2.
    auto gradient = [&](const Data_Draw_Entry& e) {
        const int32_t mode = static_cast<int32_t>(arg(e, 0));
        if (mode == 1) return nvgLinearGradient(vg, x, y, x + w, y, color_at(e, 1), color_at(e, 2));
        return nvgLinearGradient(vg, x, y + h, x, y, color_at(e, 1), color_at(e, 2));
    };
    for (const Data_Draw_Entry& e : p->draw) {
        if (e.args.empty()) {
            print_line(0, "RV_Data::render_nvg() L.arg.empty()");
            print_line(1, "[%s][%s][%s]", owner() ? owner()->name.c_str() : "", p->name.c_str(), name.c_str());
            continue;
        }
        const bool grad = arg(e, 0) > 0.0f;
        switch (e.kind) {
        case Data_Draw_Entry::k_curve:
            nvgBeginPath(vg);
            nvgMoveTo(vg, px(0), py(0));
            for (int32_t i = 1; i < n; ++i) nvgLineTo(vg, px(i), py(i));
            // The width is a fraction of the height: 0.01 at h = 200 strokes 2 wide.
            nvgStrokeWidth(vg, arg(e, 3) * h);
            if (grad) nvgStrokePaint(vg, gradient(e));
            else nvgStrokeColor(vg, col[0]);
            nvgStroke(vg);
            break;
        case Data_Draw_Entry::k_fill:
            nvgBeginPath(vg);
            nvgMoveTo(vg, x, y + h);
            for (int32_t i = 0; i < n; ++i) nvgLineTo(vg, px(i), py(i));
            nvgLineTo(vg, x + w, y + h);
            nvgClosePath(vg);
            if (grad) nvgFillPaint(vg, gradient(e));
            else nvgFillColor(vg, col[1]);
            nvgFill(vg);
            break;
        case Data_Draw_Entry::k_bar: {
            const bool blend = static_cast<int32_t>(arg(e, 0)) == 3;
            const float bw = arg(e, 3) * s * w;
            for (int32_t i = 0; i < n; ++i) {
                // The blend mode mixes by series 2; other modes use the first colour.
                NVGcolor c = color_at(e, 1);
                if (blend) c = nvgLerpRGBA(color_at(e, 1), color_at(e, 2), gs ? std::clamp(gs[i], 0.0f, 1.0f) : 0.0f);
                const float left = px(i) - bw / 2.0f;
                nvgBeginPath(vg);
                nvgFillColor(vg, c);
                // Bipolar bars grow from the middle line. With h = 100, 0.5 covers 25 to 50 below
                // the top and -0.5 covers 50 to 75; the sign is turned so the height stays
                // positive.
                if (p->bipolar && ys[i] >= 0.0f) nvgRect(vg, left, y + h / 2 - ys[i] * h / 2, bw, ys[i] * h / 2);
                else if (p->bipolar) nvgRect(vg, left, y + h / 2, bw, -ys[i] * h / 2);
                else nvgRect(vg, left, y + h - ys[i] * h, bw, ys[i] * h);
                nvgFill(vg);
            }
            break;
        }
        case Data_Draw_Entry::k_shape: {
            const float size = arg(e, 1) * w;
            const int32_t marker = static_cast<int32_t>(arg(e, 0));
            for (int32_t i = 0; i < n; ++i) {
                nvgBeginPath(vg);
                nvgFillColor(vg, nvgLerpRGBA(col[0], col[1], gs ? std::clamp(gs[i], 0.0f, 1.0f) : 0.0f));
                // The size is a radius for the circle but a side length for the square; other
                // marker numbers leave the path empty.
                if (marker == 1) nvgCircle(vg, px(i), py(i), size);
                else if (marker == 0) nvgRoundedRect(vg, px(i) - size / 2, py(i) - size / 2, size, size, 0.5f);
                nvgFill(vg);
            }
            break;
        }
        default: break;
        }
    }
    nvgResetScissor(vg);
    return true;
}

} // namespace QEV::UI

// The dataset view: datasets read from the view node, sized to their render
// views, resampled onto the display points and committed through the data
// render view's double buffer; the wheel step of the x warp.

#include "views/UI_View_Dataset.h"

#include "dsplib/intp_monotone_cubic.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "views/View_Host.h"

#include <cmath>
#include <functional>
#include <thread>

namespace QEV::UI {

namespace {

/// Clears the render view's in-update flag when the commit ends, however it ends.
struct Update_Flag {
    RenderView* rv;
    ~Update_Flag() { rv->update_in_progress.store(0, std::memory_order_release); }
};

} // namespace

UI_View_Dataset::UI_View_Dataset(View_Host* w) : UI_View_DataBase(w) { type_id = k_view_dataset; }

UI_View_Dataset::~UI_View_Dataset() = default;

// The returned pointer stays usable after the lock is released, because appending to a std::list
// does not move its nodes. The lock covers the walk over the list, not the contents of the record.
Dataset_Record* UI_View_Dataset::find_dataset(std::string_view name) {
    std::lock_guard<std::mutex> g(sets_lock_);
    for (auto& [n, d] : datasets_)
        if (::as_view(n) == name) return &d;
    return nullptr;
}

bool UI_View_Dataset::has_dataset(std::string_view name) const {
    std::lock_guard<std::mutex> g(sets_lock_);
    for (const auto& [n, d] : datasets_)
        if (::as_view(n) == name) return true;
    return false;
}

Dataset_Record& UI_View_Dataset::get_or_add(std::string_view name) {
    std::lock_guard<std::mutex> g(sets_lock_);
    for (auto& [n, d] : datasets_)
        if (::as_view(n) == name) return d;
    // Dataset_Record holds an atomic and so can be neither copied nor moved; the piecewise form
    // builds the name and the record in place inside the list node.
    auto& e = datasets_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple());
    return e.second;
}

// Gives null both for an unknown render name and for a render view of another kind, so the cast is
// reached only after type_id has confirmed a data view.
RV_Data* UI_View_Dataset::dataset_view(const Dataset_Record& d) const {
    RenderView* rv = find_render_view(d.render_name);
    return rv && rv->type_id == RenderView::k_data ? static_cast<RV_Data*>(rv) : nullptr;
}

void UI_View_Dataset::show_dataset(std::string_view name, bool on) {
    auto one = [&](Dataset_Record& d) {
        set_current_axis(d.x_axis_name, 0);
        set_current_axis(d.y_axis_name, 1);
        d.pending_visible.store(on ? 1 : 0, std::memory_order_release);
    };
    if (name == "*") {
        // Pointers are gathered under sets_lock_ and visited after it is released, so the axis
        // calls run without this lock held. Visits follow list order, so with "*" the axes of the
        // last dataset end up current.
        std::vector<Dataset_Record*> all;
        {
            std::lock_guard<std::mutex> g(sets_lock_);
            for (auto& [n, d] : datasets_) all.push_back(&d);
        }
        for (Dataset_Record* d : all) one(*d);
    } else {
        one(get_or_add(name));
    }
    // Raised after the requests are stored. on_render_begin lowers the flag before it reads them,
    // so a request arriving during its walk leaves the flag up for the next draw.
    visibility_dirty_.store(true, std::memory_order_release);
}

void UI_View_Dataset::on_render_begin() {
    UI_View_DataBase::on_render_begin();
    if (!visibility_dirty_.exchange(false, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> g(sets_lock_);
    for (auto& [n, d] : datasets_) {
        // Taking a request swaps in -1, so it is applied once and a dataset without a new request
        // keeps the visibility it has.
        const int32_t v = d.pending_visible.exchange(-1, std::memory_order_acq_rel);
        if (v < 0) continue;
        if (RenderView* rv = find_render_view(d.render_name)) rv->visible = static_cast<uint8_t>(v);
    }
}

void UI_View_Dataset::resize_dataset(std::string_view name, int32_t points, int32_t c) {
    Dataset_Record* d = find_dataset(name);
    if (!d) return;
    RV_Data* rv = dataset_view(*d);
    if (!rv) return;
    int32_t n = points;
    if (points == -1) {
        // For -1 the count is the view's width in pixels: a width of 300 at scale 1.5 gives 450
        // points. A width that is not finite or not positive gives 0, since casting NaN or
        // infinity to an integer is undefined.
        const float px = rv->get_size(0) * (wnd ? wnd->get_ui_scale(1) : 1.0f);
        n = std::isfinite(px) && px > 0.0f ? static_cast<int32_t>(px) : 0;
    }
    n = std::clamp(n, 0, Render_Item::k_max_count * 4);
    c = std::max(c, 0);
    // One slot more than the series count, because slot 0 takes the x positions and series i
    // belongs to slot i + 1, the layout commit_dataset writes.
    rv->resize(c + 1, n);
    Series_Table& t = d->series;
    // A change of either size replaces every series with zeros, which drops the samples and
    // invalidates pointers from get_series_data; an unchanged shape keeps both.
    if (t.count() != c || t.points != n) {
        t.series.assign(static_cast<std::size_t>(c), std::vector<float>(static_cast<std::size_t>(n), 0.0f));
        t.points = n;
    }
    Axis_Record* xr = find_axis(d->x_axis_name, 0);
    if (!xr) return;
    std::vector<float>& xt = d->x_table;
    std::lock_guard<std::mutex> g(xr->lock);
    // The axis's change flag serves the first dataset that sees it; the
    // others tell a stale table by the warp and bounds it was sampled at.
    const bool stale = xr->warp_changed || d->x_warp != xr->warp || d->x_min != xr->min || d->x_max != xr->max;
    // A different size forces a refill. With the same size and an unchanged axis the table is left
    // alone, which lets x values written through get_x_table survive repeated resizes.
    if (static_cast<int32_t>(xt.size()) != n) xt.assign(static_cast<std::size_t>(n), 0.0f);
    else if (!stale) return;
    // Point j sits at j / n, so n = 4 samples the positions 0, 0.25, 0.5 and 0.75; the upper end 1
    // is not among them.
    const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (int32_t j = 0; j < n; ++j)
        xt[static_cast<std::size_t>(j)] = static_cast<float>(xr->pos_to_value(step * static_cast<float>(j)));
    xr->warp_changed = false;
    d->x_warp = xr->warp;
    d->x_min = xr->min;
    d->x_max = xr->max;
}

float* UI_View_Dataset::get_x_table(std::string_view name) {
    Dataset_Record* d = find_dataset(name);
    if (!d) return nullptr;
    return d->x_table.empty() ? nullptr : d->x_table.data();
}

int32_t UI_View_Dataset::get_x_table_size(std::string_view name) {
    Dataset_Record* d = find_dataset(name);
    return d ? static_cast<int32_t>(d->x_table.size()) : 0;
}

float* UI_View_Dataset::get_series_data(std::string_view name, int32_t i) {
    Dataset_Record* d = find_dataset(name);
    if (!d || i < 0 || i >= d->series.count() || d->series.points == 0) return nullptr;
    return d->series.series[static_cast<std::size_t>(i)].data();
}

void UI_View_Dataset::set_data_intp(std::string_view name, int32_t i, const float* x, const float* y, int32_t count,
                                    uint32_t mode, uint8_t flag) {
    Dataset_Record* d = find_dataset(name);
    if (!d || !dataset_view(*d)) return;
    if (i < 0 || i >= d->series.count()) return;
    const std::vector<float>& xt = d->x_table;
    std::vector<float>& dst = d->series.series[static_cast<std::size_t>(i)];
    // The interpolator gets a single length for both arrays, so unequal sizes would run past the
    // shorter one. They can differ after a repeated load has cleared the x table and before the
    // next resize_dataset.
    if (xt.size() != dst.size()) {
        print_line(0, "[%s] x table and series differ in size (%d, %d)", d->render_name.c_str(),
                   static_cast<int32_t>(xt.size()), static_cast<int32_t>(dst.size()));
        return;
    }
    vdsp::intp_monotone_cubic(mode, x, y, count, xt.data(), dst.data(), static_cast<int32_t>(dst.size()), flag);
}

bool UI_View_Dataset::commit_dataset(std::string_view name, bool check) {
    Dataset_Record* d = find_dataset(name);
    if (!d) return false;
    RV_Data* rv = dataset_view(*d);
    if (!rv) return false;
    const sz::string nm(name);
    if (rv->update_in_progress.load(std::memory_order_acquire)) print_line(0, "!!! [%s] is in update", nm.c_str());
    rv->update_in_progress.store(1, std::memory_order_release);
    Update_Flag clear{rv};

    Axis_Record* xr = find_axis(d->x_axis_name, 0);
    Axis_Record* yr = find_axis(d->y_axis_name, 1);
    if (!xr || !yr) return false;
    const std::vector<float>& xt = d->x_table;
    const Series_Table& t = d->series;
    const int32_t n = t.points;
    if (n == 0 || t.count() == 0) return false;
    // The loop below indexes the x table, the series and the display buffers with the same k, so
    // all three lengths must agree before it starts.
    if (static_cast<int32_t>(xt.size()) != n || rv->point_count() != n) {
        print_line(0, "[%s] x table, series and display differ in size (%d, %d, %d)", nm.c_str(),
                   static_cast<int32_t>(xt.size()), n, rv->point_count());
        return false;
    }
    float* bx = rv->get_series_buffer(0, 1);
    float* by = rv->get_series_buffer(1, 1);
    float* b2 = t.count() >= 2 ? rv->get_series_buffer(2, 1) : nullptr;
    if (!bx || !by) return false;
    const float* s0 = t.series[0].data();
    const float* s1 = t.count() >= 2 ? t.series[1].data() : nullptr;

    // Both records stay locked, x before y, for the whole loop, so every point of one curve is
    // mapped with the same bounds, warp and scale expression.
    std::lock_guard<std::mutex> gx(xr->lock);
    std::lock_guard<std::mutex> gy(yr->lock);
    const bool scale_x = xr->e_scale.get_status() == Expr_Object<double>::k_compiled;
    const bool scale_y = yr->e_scale.get_status() == Expr_Object<double>::k_compiled;
    float prev = 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        double x = xt[static_cast<std::size_t>(k)];
        double y = s0[k];
        // A NaN ends the commit before swap_buffers, so the partly written back side is not shown
        // and the previous curve stays in front.
        if (std::isnan(x) || std::isnan(y)) return false;
        // The check only logs a falling x; the point is still mapped. Equal neighbours pass, and
        // the comparison uses the table's value before the scale expression.
        if (check && k >= 1 && !(static_cast<float>(x) >= prev)) {
            const auto tid = static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
            print_line(0, "[%s][%d] %X", nm.c_str(), k, tid);
            print_line(0, "! [%s][%d] [%g, %g]", nm.c_str(), k, static_cast<double>(prev), x);
        }
        prev = static_cast<float>(x);
        if (scale_x) x = xr->e_scale.evaluate({{"x", x}});
        if (scale_y) y = yr->e_scale.evaluate({{"x", y}});
        // The clamp works on the scaled value: with bounds -20 to 20, a y of 30 is drawn at 20. A
        // bipolar axis skips it and hands the value to value_to_pos as it is.
        if (!yr->bipolar) {
            if (y < yr->min) y = yr->min;
            if (y > yr->max) y = yr->max;
        }
        bx[k] = static_cast<float>(xr->value_to_pos(x));
        by[k] = static_cast<float>(yr->value_to_pos(y));
        // The second series is copied without scale, clamp or axis mapping, so it must already
        // hold the values to be drawn. Series after the second are not committed.
        if (b2 && s1) b2[k] = s1[k];
    }
    rv->swap_buffers();
    return true;
}

void UI_View_Dataset::onMouseWheel() {
    const auto it = mouse_areas.find("x_axis");
    if (it == mouse_areas.end() || !it->second.inside || !wnd) return;
    Axis_Record* r = get_current_axis(0);
    if (!r) return;
    {
        std::lock_guard<std::mutex> g(r->lock);
        // One wheel unit moves the warp by 0.01, held within -1 to 1: 0.995 plus one unit ends at
        // 1. resize_dataset notices the new warp by comparing it with the one its table was
        // sampled at.
        float w = r->warp + 0.01f * wnd->mouse_event().wheel;
        w = std::max(w, -1.0f);
        w = std::min(w, 1.0f);
        r->warp = w;
    }
    // Sent after the record's lock is released, so that a handler which locks the same record does
    // not deadlock.
    wnd->on_view_data_changed(this, sz::string("@freq_warp"));
}

bool UI_View_Dataset::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View_DataBase::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    const sz::string section = node_path(node, "/dataset");
    for (const sz::string& k : get_sub_node_list(def, root, section, false)) {
        Dataset_Record& d = get_or_add(k);
        const sz::string p = node_path(node_path(section, "/"), k);
        d.render_name = read_val1<sz::string>(def, root, node_path(p, "/render"));
        // A text such as "x=a,y=b" names the axes a and b; a missing key leaves that axis name
        // empty.
        Str_Map kv;
        parse_key_value_list(kv, read_val1<sz::string>(def, root, node_path(p, "/axis")), cs_comma, sz::byteset{'='},
                             cs_whitespace);
        const auto xi = kv.find("x");
        const auto yi = kv.find("y");
        d.x_axis_name = xi == kv.end() ? sz::string() : xi->second;
        d.y_axis_name = yi == kv.end() ? sz::string() : yi->second;
        update_axis_grid(d.x_axis_name, 0);
        update_axis_grid(d.y_axis_name, 1);
    }
    // With the tables empty, the next resize_dataset to a non-zero size samples the newly loaded
    // axes, even if the point count, warp and bounds match the earlier ones.
    for (auto& [n, d] : datasets_) d.x_table.clear();
    return true;
}

} // namespace QEV::UI

// The hearing-correction (HC) and hearing-test (DT) displays and the view
// state of the hearing-test controls.
//
// Each refresh hides every dataset of its display, re-warps the frequency
// axis and runs the builder of the selected curve family; a builder scales
// its own magnitude axis to the curves it shows and draws them (one point
// per display pixel, handed to the render thread by the data render view's
// double buffer).

#include "render/ORVA_UI.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "params/ORVA_Params.h"
#include "product/HC_Target.h"
#include "views/UI_View_Dataset.h"

#include <cmath>
#include <vector>

namespace QEV::UI::IMPL {

namespace N = ORVA_UI_NAMES;
using namespace CORE::IMPL;

namespace {

/// The common two-channel builders, by item of `hc_freq_display_view`.
struct Two_Channel_Builder {
    // Matched against the selected item and also used as the index into k_hc_axes, so the axis
    // names must stay in item order.
    int32_t item;
    int32_t plane;        ///< left plane; right = plane + 1
    // Set only for the loss planes, which hold a left and right pair for each profile; the other
    // rows have a single pair.
    bool per_profile;     ///< plane + 2p
    int32_t dataset;      ///< index of the left dataset in k_hc_datasets; right = + 1
    double min_span;
    // When true, the curve is drawn only if grid_ok() passes; rows with false skip that test.
    bool grid_test;
};

// Items 0 and 7 have no row because update_HC_display() sends them to builders of their own. The
// dataset column counts into k_hc_datasets: 7 is "hl(L)", so the right curve goes to 8, "hl(R)".
constexpr Two_Channel_Builder k_two_channel[] = {
    {1, xs_loss, true, 7, 7.0, true},       // HL
    {2, xs_blend, false, 9, 7.0, false},    // HLX
    {3, xs_stereo, false, 11, 2.0, true},   // ST
    {4, xs_limited, false, 13, 2.0, true},  // TARGET
    {5, xs_corrected, false, 15, 2.0, false}, // RES
    {6, xs_smoothed, false, 17, 2.0, true}, // SMOOTH
};

constexpr int32_t k_item_usr = 0;
constexpr int32_t k_item_flt = 7;
// Positions in k_hc_datasets, to be kept in step with that list. Left-ear values take + e for the
// right ear, so the filter pair is 19 and 20, the last two names.
constexpr int32_t k_ds_ref = 0, k_ds_ref_adj = 1, k_ds_usr = 3, k_ds_usr_int = 5, k_ds_filter = 19;

} // namespace

// Accepts a frequency grid only if it starts at exactly 0 and its second point is not 0, which
// turns down a plane still filled with zeros. The length is tested before x[1] is read, and a
// missing source ends the test at the null x.
bool ORVA_UI::grid_ok() {
    ORVA_UI_Source* src = source();
    const float* x = src ? src->plane(xs_grid) : nullptr;
    return x && src->grid_len() >= 2 && x[0] == 0.0f && x[1] != 0.0f;
}

// Turns on one dataset that begin_display() may have hidden, feeds it the curve and commits it
// last, once the data is set. Callers hold data_mutex_, since x and y point straight into the
// source's buffers.
void ORVA_UI::draw_curve(UI_View_Dataset& v, std::string_view ds, const float* x, const float* y, int32_t n,
                         bool decimate) {
    v.show_dataset(ds, true);
    v.resize_dataset(ds, -1, 1);
    v.set_data_intp(ds, 0, x, y, n, 0, decimate ? 1 : 0);
    v.commit_dataset(ds, false);
}

// Copies the user's own points, not an interpolated curve, into the dataset. Needs a non-null
// source. Returns false if the view offers no tables of the right size, and nothing is copied
// then.
bool ORVA_UI::draw_points(UI_View_Dataset& v, std::string_view ds, int32_t p, int32_t e) {
    const std::span<const float> fq = source()->user_fq(p, e);
    const std::span<const float> mag = source()->user_mag(p, e);
    // Lists of different length are cut to the shorter one: 11 frequencies with 9 levels give 9
    // points.
    const std::size_t n = std::min(fq.size(), mag.size());
    v.show_dataset(ds, true);
    v.resize_dataset(ds, static_cast<int32_t>(n), 1);
    float* xt = v.get_x_table(ds);
    float* y = v.get_series_data(ds, 0);
    // The copies below write n values into each table, so a resize that did not end at exactly n
    // must stop here.
    if (!xt || !y || static_cast<std::size_t>(v.get_x_table_size(ds)) != n) return false;
    std::copy(fq.begin(), fq.begin() + static_cast<std::ptrdiff_t>(n), xt);
    std::copy(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(n), y);
    v.commit_dataset(ds, false);
    return true;
}

// ---- HC display ------------------------------------------------------------------

void ORVA_UI::begin_display(UI_View_Dataset& v, int32_t warp_param) {
    // Builders turn back on only what they draw, so a builder that returns early leaves the
    // display without curves.
    v.show_dataset("*", false);
    v.set_axis_warp(N::k_axis_freq, 0, value_of(grp_ui, warp_param));
    v.update_axis_grid(N::k_axis_freq, 0);
}

void ORVA_UI::update_HC_display() {
    // Held until the builder has finished, because the builders read the source's planes without
    // locking. The mutex is taken before the sync guard, the same order as in the other refresh
    // methods.
    std::lock_guard<std::mutex> lock(data_mutex_);
    UI_View_Dataset* v = hc_view_;
    ORVA_UI_Source* src = source();
    // Tested before anything is hidden, so a refresh without data leaves the previous picture in
    // place. The builders rely on this test and use the view and source unchecked.
    if (!v || !src || src->grid_len() == 0 || src->filter_len() == 0) return;
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "ORVA_UI::update_HC_display()");
    begin_display(*v, hc_freq_display_warp);
    const int32_t item = index_of(grp_ui, hc_freq_display_view);
    if (item == k_item_usr) show_mag_usr();
    else if (item == k_item_flt) show_mag_flt();
    else if (item > 0 && item < k_item_flt) show_two_channel(item);
}

void ORVA_UI::show_two_channel(int32_t item) {
    const Two_Channel_Builder* b = nullptr;
    for (const Two_Channel_Builder& c : k_two_channel)
        if (c.item == item) b = &c;
    if (!b) return;
    UI_View_Dataset& v = *hc_view_;
    ORVA_UI_Source& src = *source();
    if (b->grid_test && !grid_ok()) return;
    const int32_t n = src.grid_len();
    // For item 1 and profile 1 the left curve is xs_loss + 2 and the right xs_loss + 3; for
    // profile 0 they are xs_loss and xs_loss + 1.
    const int32_t base = b->plane + (b->per_profile ? 2 * profile() : 0);
    const float* x = src.plane(xs_grid);
    const float* curve[2] = {src.plane(base), src.plane(base + 1)};
    // 0 shows the left channel, 1 the right and 2 both.
    const int32_t ch = shown_channels();
    std::vector<std::span<const float>> shown;
    // The drawing loop below repeats this condition, so the axis is scaled to the curves that are
    // drawn. A missing plane drops only its own channel.
    for (int32_t e = 0; e < 2; ++e)
        if ((ch == 2 || ch == e) && curve[e]) shown.emplace_back(curve[e], static_cast<std::size_t>(n));
    const std::string_view axis = N::k_hc_axes[static_cast<std::size_t>(item)];
    update_magnitude_axis(v, axis, shown, 1000.0, -200.0, b->min_span, 5);
    auto& log = dlog();
    if (item == 2 && log.is_enabled("ORVA.UI.HC.HLX", 1)) {
        // A trace line on request, never a console line on every refresh.
        double lo = 1000.0, hi = -200.0;
        // The bounds start crossed so that the samples pull them into place: levels of -3 and 4
        // give [-3, 4]. With no finite sample the line shows [1000, -200].
        for (const auto& c : shown)
            for (const float y : c) {
                // One infinite sample would otherwise take over a bound.
                if (!std::isfinite(y)) continue;
                lo = std::min(lo, static_cast<double>(y));
                hi = std::max(hi, static_cast<double>(y));
            }
        log.print(0, "HLX mag = [%g, %g]", lo, hi);
    }
    for (int32_t e = 0; e < 2; ++e)
        if ((ch == 2 || ch == e) && curve[e] && x)
            draw_curve(v, N::k_hc_datasets[static_cast<std::size_t>(b->dataset + e)], x, curve[e], n, false);
}

// Draws the filter response over the designer's own bin frequencies and length, not over the
// xs_grid plane the other builders use.
void ORVA_UI::show_mag_flt() {
    UI_View_Dataset& v = *hc_view_;
    ORVA_UI_Source& src = *source();
    if (!src.has_engine()) return;
    const float* mag[2] = {src.filter_mag(0), src.filter_mag(1)};
    const float* fq = src.filter_fq();
    const int32_t n = src.filter_len();
    // Both channels must be present even if one is shown. Only the first bin is tested for NaN.
    if (!mag[0] || !mag[1] || std::isnan(mag[0][0]) || std::isnan(mag[1][0])) return;
    if (!fq || n < 2 || fq[0] != 0.0f || fq[1] == 0.0f) return;
    const int32_t ch = shown_channels();
    std::vector<std::span<const float>> shown;
    for (int32_t e = 0; e < 2; ++e)
        if (ch == 2 || ch == e) shown.emplace_back(mag[e], static_cast<std::size_t>(n));
    // Unlike in the two-channel builder, an axis that cannot be scaled ends the drawing, and the
    // curves stay hidden.
    if (!update_magnitude_axis(v, N::k_hc_axes[k_item_flt], shown, 1000.0, -200.0, 2.0, 5)) {
        print_line(0, "<error>: no grid");
        return;
    }
    for (int32_t e = 0; e < 2; ++e) {
        const std::string_view ds = N::k_hc_datasets[static_cast<std::size_t>(k_ds_filter + e)];
        // begin_display() has already hidden every dataset, so on this path the hide changes
        // nothing.
        if (ch == 2 || ch == e) draw_curve(v, ds, fq, mag[e], n, false);
        else v.show_dataset(ds, false);
    }
}

void ORVA_UI::show_mag_usr() {
    UI_View_Dataset& v = *hc_view_;
    ORVA_UI_Source& src = *source();
    if (!grid_ok()) return;
    const int32_t u = index_of(grp_ui, hc_freq_display_view_user); // REF, REFA, USER, ALL
    // Item 3 sets all three flags; items 0 to 2 set one each.
    const bool ref = u == 0 || u == 3, refa = u == 1 || u == 3, user = u == 2 || u == 3;
    const int32_t p = profile();
    const int32_t ch = shown_channels();
    const auto n = static_cast<std::size_t>(src.grid_len());
    const float* x = src.plane(xs_grid);
    std::vector<std::span<const float>> curves;
    const auto add = [&](int32_t k) {
        if (const float* c = src.plane(k)) curves.emplace_back(c, n);
    };
    // The reference is one plane shared by both ears and profiles, so it is added once, outside
    // the ear loop.
    if (ref) add(xs_ref);
    for (int32_t e = 0; e < 2; ++e) {
        if (ch != 2 && ch != e) continue;
        // Four planes in the order profile, then ear: profile 1, right ear is offset 2 * 1 + 1 =
        // 3.
        if (refa) add(xs_ref_adj + 2 * p + e);
        if (user) add(xs_user + 2 * p + e);
    }
    // Scaled to the planes alone; the user's raw points drawn below do not widen the axis.
    update_magnitude_axis(v, N::k_hc_axes[k_item_usr], curves, 200.0, -100.0, 2.0, 5);
    if (const float* r = src.plane(xs_ref); ref && r)
        draw_curve(v, N::k_hc_datasets[k_ds_ref], x, r, src.grid_len(), false);
    for (int32_t e = 0; e < 2 && refa; ++e)
        if ((ch == 2 || ch == e) && src.plane(xs_ref_adj + 2 * p + e))
            draw_curve(v, N::k_hc_datasets[static_cast<std::size_t>(k_ds_ref_adj + e)], x,
                       src.plane(xs_ref_adj + 2 * p + e), src.grid_len(), false);
    for (int32_t e = 0; e < 2 && user; ++e) {
        if (ch != 2 && ch != e) continue;
        // The result is ignored here: the interpolated curve is drawn even if the points could not
        // be.
        draw_points(v, N::k_hc_datasets[static_cast<std::size_t>(k_ds_usr + e)], p, e);
        if (const float* c = src.plane(xs_user + 2 * p + e))
            draw_curve(v, N::k_hc_datasets[static_cast<std::size_t>(k_ds_usr_int + e)], x, c, src.grid_len(), false);
    }
}

// ---- DT display ------------------------------------------------------------------

void ORVA_UI::update_DT_display() {
    std::lock_guard<std::mutex> lock(data_mutex_);
    UI_View_Dataset* v = dt_view_;
    ORVA_UI_Source* src = source();
    if (!v || !src || src->grid_len() == 0 || src->filter_len() == 0) return;
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "ORVA_UI::update_DT_display()");
    begin_display(*v, dt_freq_display_warp);
    const int32_t item = index_of(grp_ui, dt_freq_display_view);
    if (item == 0) show_dt_mag_usr();
    else if (item == 1) show_dt_mag_hl();
}

// Shows both ears whatever channel is selected for the HC display. The adjusted reference planes
// take part in scaling the axis but are not drawn.
void ORVA_UI::show_dt_mag_usr() {
    UI_View_Dataset& v = *dt_view_;
    ORVA_UI_Source& src = *source();
    if (!grid_ok()) return;
    const int32_t p = profile();
    const auto n = static_cast<std::size_t>(src.grid_len());
    const float* x = src.plane(xs_grid);
    std::vector<std::span<const float>> curves;
    for (const int32_t k : {static_cast<int32_t>(xs_ref), xs_ref_adj + 2 * p, xs_ref_adj + 2 * p + 1, xs_user + 2 * p,
                            xs_user + 2 * p + 1})
        if (const float* c = src.plane(k)) curves.emplace_back(c, n);
    update_magnitude_axis(v, N::k_dt_axes[0], curves, 200.0, -100.0, 5.0, 10);
    for (std::size_t e = 0; e < 2; ++e) {
        // The tests form a chain for each ear: a skin without "ref_ch1" also gets no user points
        // or interpolated curve for the right ear, while the left is unaffected.
        if (!v.has_dataset(N::k_dt_ref[e])) continue;
        if (const float* r = src.plane(xs_ref)) draw_curve(v, N::k_dt_ref[e], x, r, src.grid_len(), false);
        if (!v.has_dataset(N::k_dt_user[e])) continue;
        // Points that could not be copied also suppress the interpolated curve of that ear.
        if (!draw_points(v, N::k_dt_user[e], p, static_cast<int32_t>(e))) continue;
        if (!v.has_dataset(N::k_dt_user_intp[e])) continue;
        if (const float* c = src.plane(xs_user + 2 * p + static_cast<int32_t>(e)))
            draw_curve(v, N::k_dt_user_intp[e], x, c, src.grid_len(), false);
    }
}

void ORVA_UI::show_dt_mag_hl() {
    UI_View_Dataset& v = *dt_view_;
    ORVA_UI_Source& src = *source();
    if (!grid_ok()) return;
    const int32_t p = profile();
    const auto n = static_cast<std::size_t>(src.grid_len());
    const float* x = src.plane(xs_grid);
    std::vector<std::span<const float>> curves;
    // The profile's left and right loss planes; a null one is left out here and skipped again when
    // drawing.
    for (const int32_t k : {xs_loss + 2 * p, xs_loss + 2 * p + 1})
        if (const float* c = src.plane(k)) curves.emplace_back(c, n);
    update_magnitude_axis(v, N::k_dt_axes[1], curves, 1000.0, -200.0, 5.0, 10);
    for (std::size_t e = 0; e < 2; ++e)
        if (v.has_dataset(N::k_dt_hl[e]))
            if (const float* c = src.plane(xs_loss + 2 * p + static_cast<int32_t>(e)))
                draw_curve(v, N::k_dt_hl[e], x, c, src.grid_len(), false);
}

// ---- view state of the hearing-test controls -----------------------------------------

void ORVA_UI::update_user_view_visibility() {
    // A negative index means the parameter was not found, so there is no view to look up.
    const int32_t f = flat(grp_ui, hc_freq_display_view_user);
    if (f < 0) return;
    UI_View* v = get_param_view(f);
    if (v) v->set_visible(index_of(grp_ui, hc_freq_display_view) == k_item_usr ? 1 : 0, N::k_vote_base, "");
}

// With a single profile, a view still set to the second profile is moved back to index 0 before
// the dual-profile controls are disabled; otherwise it would stay on a profile whose selector can
// no longer be used.
void ORVA_UI::update_dual_profile_controls() {
    const bool dual = index_of(grp_hc, ht_mode) == 1;
    if (!dual && index_of(grp_ui, ht_profile_view) == 1) {
        const int32_t f = flat(grp_ui, ht_profile_view);
        if (f >= 0) set_param_index(f, 0);
    }
    enable_view_component_by_tag(N::k_tag_ht_dual_profile, dual, N::k_vote_mode);
}

// Points the tagged views at the parameter of the selected profile: index 1 binds each to the
// second of its parameters.
void ORVA_UI::update_profile_view_slot() {
    set_view_param_index_by_tag(index_of(grp_ui, ht_profile_view), N::k_tag_ht_profile);
}

void ORVA_UI::update_correct_display() {
    show_view_component_by_tag(N::k_tag_correct_display, N::k_component_data, is_on(grp_module, hc_on));
}

} // namespace QEV::UI::IMPL

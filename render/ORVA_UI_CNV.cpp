// The convolution displays (one spectrum per slot) and the slot controls,
// which follow the slot chosen by `conv_view_slot`.

#include "render/ORVA_UI.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "params/ORVA_Params.h"
#include "views/UI_View_Dataset.h"

#include <cmath>

namespace QEV::UI::IMPL {

namespace N = ORVA_UI_NAMES;
using namespace CORE::IMPL;

namespace {

/// Highest frequency a convolution display draws, Hz.
constexpr double k_cnv_max_fq = 25000.0;
/// Intervals the level axis is divided into at most. With the tick below and
/// the two the axis may be extended by, that is at most seven gaps, each
/// taller than a number: a display hides a number that does not fit below
/// the next, so a finer step (a nearly flat spectrum asked for up to twelve
/// gaps) left a single number on the axis.
constexpr int32_t k_cnv_level_intervals = 5;

} // namespace

void ORVA_UI::update_CNV(int32_t s) {
    if (s < 0 || s >= k_convo_slot_count) return;
    UI_View_Dataset* v = cnv_views_[static_cast<std::size_t>(s)];
    ORVA_UI_Source* src = source();
    if (!v || !src) return;
    std::lock_guard<std::mutex> lock(data_mutex_);
    CNV_Slot_View slot;
    if (!src->cnv_slot(s, slot)) return;
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "ORVA_UI::update_CNV()");
    v->show_dataset("*", false);

    auto& log = dlog();
    const bool trace = log.is_enabled("ORVA.CNV.DISPLAY", 1);
    if (trace) {
        log.print(0, "ORVA_UI::update_CNV(%d)", s);
        log.print(1, "FD_N = %d", slot.fd_n);
        log.print(1, "LEN = %d", slot.len);
        log.print(1, "ON = %d", slot.on);
        log.print(1, "SLOT(ON) = %d", slot.on == 1 && slot.len > 0 ? 1 : 0);
    }
    // A slot that is off but holds data is drawn.
    if (slot.fd_n <= 0 || slot.len == 0 || slot.no_data) return;
    const float* mag = src->cnv_spectrum(s, 1);
    const float* fq = src->cnv_spectrum(s, 0);
    const int32_t n = slot.fd_n;
    if (trace) {
        log.print(1, "M_DB = %p", static_cast<const void*>(mag));
        log.print(1, "FQ = %p", static_cast<const void*>(fq));
        if (mag && fq)
            for (int32_t i = 0; i < std::min(n, 5); ++i)
                log.print(1, "[%d]FQ[%g] = %g", i, static_cast<double>(fq[i]), static_cast<double>(mag[i]));
    }
    if (!mag || !fq || n < 2 || fq[1] == 0.0f || fq[0] != 0.0f) return;

    const double rate = src->sample_rate();
    const double top = rate > 0.0 ? std::min(0.5 * rate, k_cnv_max_fq) : k_cnv_max_fq;
    int32_t g = 0;
    while (g < n && static_cast<double>(fq[g]) <= top) ++g;

    // The axis spans every point, the curve only those up to the top frequency.
    const std::span<const float> all(mag, static_cast<std::size_t>(n));
    if (!update_magnitude_axis(*v, N::k_cnv_axis_mag, std::span(&all, 1), 1000.0, -200.0, 2.0,
                               k_cnv_level_intervals)) {
        print_line(0, "no grid");
        return;
    }
    v->set_axis_warp(N::k_axis_freq, 0, value_of(grp_ui, cnv_freq_display_warp));
    v->update_axis_grid(N::k_axis_freq, 0);
    draw_curve(*v, N::k_cnv_dataset, fq, mag, g, true);
}

void ORVA_UI::update_convo_slot_views() {
    const int32_t s = std::clamp(index_of(grp_ui, conv_view_slot), 0, k_convo_slot_count - 1);
    set_view_param_index_by_tag(s, N::k_tag_convo_slot_param);
    const int32_t tf_param[2] = {cnv_tf0, cnv_tf1};
    const int32_t tf_on[2] = {cnv_tf0_on, cnv_tf1_on};
    for (int32_t t = 0; t < 2; ++t) {
        const int32_t type = std::clamp(index_of(grp_convo_slot, s, tf_param[t]), 0, k_transform_type_count - 1);
        Str_List keys;
        const std::string_view word = N::k_transform_words[static_cast<std::size_t>(type)];
        for (int32_t k = 0; k < k_transform_param_count; ++k)
            keys.push_back(format_str(t == 0 ? "cnv_fx_tf0_p(%d,%.*s,%d)" : "cnv_fx_tf1_p(%d,%.*s,%d)", s,
                                      static_cast<int>(word.size()), word.data(), k));
        set_view_param_by_tag(keys, N::k_tag_convo_slot_set[static_cast<std::size_t>(t)]);
    }
    for (int32_t t = 0; t < 2; ++t)
        enable_view_component_by_tag(N::k_tag_cnv_tf[static_cast<std::size_t>(t)], is_on(grp_convo_slot, s, tf_on[t]),
                                     N::k_vote_cnv_tf[static_cast<std::size_t>(t)]);
}

void ORVA_UI::update_convo_tf_labels(int32_t t) {
    if (t < 0 || t > 1) return;
    const int32_t s = std::clamp(index_of(grp_ui, conv_view_slot), 0, k_convo_slot_count - 1);
    const int32_t c = index_of(grp_convo_slot, s, t == 0 ? cnv_tf0 : cnv_tf1);
    for (const std::string_view tag : N::k_tag_convo_tf_label[static_cast<std::size_t>(t)])
        set_view_lang_index_by_tag(tag, c);
}

} // namespace QEV::UI::IMPL

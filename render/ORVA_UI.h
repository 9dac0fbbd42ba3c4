#pragma once
// The product's UI window: the UI window that knows which views of the UI
// definition show the product's curves.
//
//   - After the window opened it finds its fourteen data views by name (the
//     HC and DT displays, four convolution displays, eight band editors).
//   - Timer 0 refreshes them from the product core through the core's "UI"
//     update procedure (`I_ORVA_UI`); parameter changes mark that procedure
//     through the trigger table (`on_product_param_changed`).
//   - It keeps ordinary views in step with product parameters (which band
//     editor shows, which edit-view items exist, profile and slot controls).
//   - It writes edits made in data views back into parameters: a frequency
//     warp changed with the mouse wheel, and band edits.
//
// Threads:
//   - UI thread: construction, destruction, `find_data_views`,
//     `on_view_data_changed`, and `on_product_param_changed` for UI changes
//     (inside the window's update side of the render/update lock).
//   - Timer 0: the refreshers of `I_ORVA_UI`. Each takes the UI data mutex
//     (so two refreshes never overlap, whichever thread calls them) and the
//     update side of the render/update lock (so no frame draws a view while
//     its axes, bands or datasets change); the curves reach the render
//     thread through the data render views' double buffers. The core's
//     buffers belong to timer 0, so the UI thread never refreshes a display
//     itself: the first refresh and the warp re-draw of the band editors are
//     marks that timer 0 runs on its next tick.

#include "product/I_ORVA_UI.h"
#include "render/ORVA_UI_Names.h"
#include "render/ORVA_UI_Source.h"
#include "render/Render_Wnd.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace QEV::PRM {
class Param;
}

namespace QEV::UI {
class UI_View_DataBase;
class UI_View_Dataset;
class UI_View_Multiband_Edit;

/// Scales the y axis `axis` of `view` to the curves: ticks from
/// `magnitude_axis_ticks`, "%g" labels and zero flags (as the grid colour
/// values), then the grid is rebuilt. False (axis untouched) when no ticks
/// result. [main-thread, timer-thread]
bool update_magnitude_axis(UI_View_DataBase& view, std::string_view axis, std::span<const std::span<const float>> curves,
                           double init_min, double init_max, double min_span, int32_t max_intervals);
} // namespace QEV::UI

namespace QEV::UI::IMPL {

/// Actions of the trigger table, one per row, in row order.
enum Trigger_Action : int32_t {
    trig_slot_views_and_labels = 0, ///< 1: `conv_view_slot`
    trig_convo_slot = 1,            ///< 2: any `convo_slot` parameter
    trig_edit_view = 2,             ///< 3
    trig_mbe_enable = 3,            ///< 4
    trig_correct_display = 4,       ///< 5
    trig_mark_hc = 5,               ///< 6: "DATA DISPLAY" 0
    trig_mark_dt = 6,               ///< 7: "DATA DISPLAY" 1
    trig_mark_cnv = 7,              ///< 8: every "CNV DISPLAY"
    trig_mbe_warp = 8,              ///< 9: every band editor re-warped
    trig_user_view = 9,             ///< 10
    trig_dual_profile = 10,         ///< 11
    trig_profile_slot = 11,         ///< 12
    k_trigger_rows = 12,
};

/// A product parameter by group and member (first group index); member -1
/// stands for any member of the group, group -2 for an unused entry.
struct Trigger_Param {
    int32_t group = -2;
    int32_t index = -1;
};

/// One row: the parameters that fire it (unused entries have group -2).
struct Trigger_Row {
    Trigger_Action action;
    std::array<Trigger_Param, 6> params;
};

/// The trigger table, in the order its rows run.
extern const std::array<Trigger_Row, k_trigger_rows> k_trigger_table;

class ORVA_UI : public Render_Wnd, public I_ORVA_UI {
public:
    ORVA_UI();
    /// Closes the window first, so no other thread is inside a refresher
    /// when the members go.
    ~ORVA_UI() override;

    /// The displays' data; by default the linked product core (made on first
    /// use). Tests give a stand-in. [main-thread & before the window opens]
    void set_source(std::unique_ptr<ORVA_UI_Source> source);

    // ---- window hooks ---------------------------------------------------
    void find_data_views() override;
    /// Marks every function of the core's "UI" update procedure.
    void refresh_all_displays() override;
    void on_view_data_changed(UI_View* view, const sz::string& name) override;
    void on_product_param_changed(int32_t param) override;
    /// The data displays take one point per pixel: a new size re-draws them.
    void on_wnd_resized(bool from_host) override;

    // ---- refreshers: the core's "UI" update procedure --------------------
    // Each holds the UI data mutex and the update side of the render/update
    // lock (going on without the latter when a frame outlasts its time-out:
    // the views hand their data over through their own locks and buffers).
    /// "DATA DISPLAY" 0: hides every dataset, re-warps, runs the builder of
    /// `hc_freq_display_view`. [timer-thread]
    void update_HC_display() override;
    /// "DATA DISPLAY" 1: the same for `dt_freq_display_view`. [timer-thread]
    void update_DT_display() override;
    /// "MBE DISPLAY" n: warp, bands and splits of EQ set n, its band curve. [timer-thread]
    void update_MBE(int32_t n) override;
    /// "CNV DISPLAY" s: slot s's spectrum up to min(rate / 2, 25 kHz). [timer-thread]
    void update_CNV(int32_t s) override;

    // ---- view state [main-thread, timer-thread & update side of the render/update lock]
    void update_user_view_visibility();
    void update_dual_profile_controls();
    void update_profile_view_slot();
    void update_correct_display();
    void update_edit_view();
    void update_mbe_enable();
    void update_convo_slot_views();
    void update_convo_tf_labels(int32_t t);
    /// Band editor n -> the parameters of EQ set n: the band count (at most
    /// 5) and every value that differs (NaN never differs). [main-thread]
    void mbe_changed(int32_t n);

    /// Bit r set for each row r of the trigger table that parameter `flat` fires.
    uint32_t trigger_rows(int32_t flat) const;

    UI_View_Dataset* hc_view() const noexcept { return hc_view_; }
    UI_View_Dataset* dt_view() const noexcept { return dt_view_; }
    UI_View_Dataset* cnv_view(int32_t s) const noexcept { return s >= 0 && s < 4 ? cnv_views_[s] : nullptr; }
    UI_View_Multiband_Edit* band_view(int32_t n) const noexcept {
        return n >= 0 && n < 8 ? band_views_[n] : nullptr;
    }

private:
    // HC display builders, one per item of `hc_freq_display_view`.
    void show_mag_usr();
    void show_two_channel(int32_t item);
    void show_mag_flt();
    void show_dt_mag_usr();
    void show_dt_mag_hl();
    /// Hides every dataset of `v` and re-warps its frequency axis and grid with
    /// the warp parameter `warp_param` of the UI group; the builders then show
    /// their curves. [timer-thread & UI data mutex & update side of the render/update lock]
    void begin_display(UI_View_Dataset& v, int32_t warp_param);
    /// Show, resize to the display's points, resample (monotone cubic), commit.
    void draw_curve(UI_View_Dataset& v, std::string_view dataset, const float* x, const float* y, int32_t n,
                    bool decimate);
    /// Copies the user points of profile p, ear e into `dataset` as they are;
    /// false when the dataset has no x table.
    bool draw_points(UI_View_Dataset& v, std::string_view dataset, int32_t p, int32_t e);
    /// True when plane 0 starts at exactly 0 with a non-zero second value.
    bool grid_ok();
    /// 0 for "L", 1 for "R", 2 for both.
    int32_t shown_channels() const;
    /// Profile offset: `ht_profile_view` with two profiles, else 0.
    int32_t profile() const;

    ORVA_UI_Source* source() const noexcept { return source_.get(); }
    /// The parameter at group indices (null without a core or outside the table).
    PRM::Param* param(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) const;
    int32_t flat(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) const;
    /// A list's selected index (0 for another kind or no parameter).
    int32_t index_of(int32_t group, int32_t i, int32_t j = -1) const;
    float value_of(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) const;
    bool is_on(int32_t group, int32_t i, int32_t j = -1) const;
    /// Sets flag `index` (-1: every index) of "UI" function `fn`.
    void mark_ui(int32_t fn, int32_t index);

    UI_View_Dataset* hc_view_ = nullptr;
    UI_View_Dataset* dt_view_ = nullptr;
    std::array<UI_View_Dataset*, 4> cnv_views_{};
    std::array<UI_View_Multiband_Edit*, 8> band_views_{};
    /// Serialises every refresh of the displays (HC, DT, band editors, spectra).
    std::mutex data_mutex_;
    /// Set on the UI thread before the window opens (or in `find_data_views`).
    std::unique_ptr<ORVA_UI_Source> source_;
};

} // namespace QEV::UI::IMPL

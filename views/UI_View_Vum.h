#pragma once
// The level meter: its ballistics settings from the UI definition, and the
// bar position (0..1) its box render views draw from the last meter report.
// The audio thread never touches this view: the core publishes meter
// snapshots, and the UI window hands the bar report over on the UI thread
// (`on_meter_report`) at the start of a frame. [main-thread]

#include "core/Vum_Ballistics.h"
#include "views/UI_View.h"

#include <array>
#include <string_view>

namespace QEV::UI {

class UI_View_Vum : public UI_View {
public:
    explicit UI_View_Vum(View_Host* w);

    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
    /// Takes the report; true when a bar it draws moved by half a pixel or
    /// more since the last report that moved one (a meter resting below its
    /// range, or a load meter wobbling by a fraction of a pixel, changes
    /// nothing on screen).
    bool on_meter_report(const CORE::Vum_Report& report) override;
    /// The scale, the peak times and the refresh times below.
    bool meter_settings(Meter_View_Settings& out) const override;

    /// Bar position of value v (linear amplitude) on the meter's scale;
    /// 0 for 0 or NaN. A range whose ends are equal is a step at that end.
    float position(double v) const;
    /// The report value a render view tag names ("VALUE", "RMS", "PEAK",
    /// "HOLD"); false for any other tag.
    bool tag_value(std::string_view tag, double& v) const;
    /// Sets the decibel range ("/value_range_db") or, without one, the
    /// linear range ("/value_range"); one number is the minimum.
    void set_ranges(const std::vector<float>& db, const std::vector<float>& lin);
    /// Threshold from "/clip_threshold_db" (decibels) or "/clip_threshold".
    void set_clip_threshold(const std::vector<float>& db, const std::vector<float>& lin);

    float value_decay_s = 0.1f, peak_decay_s = 0.1f, hold_decay_s = 0.1f, clip_decay_s = 0.1f, rms_decay_s = 0.1f;
    float peak_hold_s = 0.1f;
    float clip_threshold = 1000.0f;
    float meter_refresh_s = 0.05f, text_refresh_s = 0.1f;
    int32_t meter_id = 0;
    int32_t perf = 0;
    CORE::Vum_Report meter;
    /// Bar positions (value, RMS, peak, hold) of the last report that moved one.
    std::array<float, 4> shown_positions{};
    int32_t scale_mode = 1;  ///< 1 decibels, 0 linear
    std::array<double, 2> lin_range{0.0, 1.0};
    std::array<double, 2> db_range{-60.0, 0.0};
};

} // namespace QEV::UI

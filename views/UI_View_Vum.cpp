/*
 * Turns meter reports into bar positions from 0 to 1 and hands them to the shape elements of the
 * view. load() reads the scale, the clip threshold and the timing, and meter_settings() passes
 * part of these on. on_meter_report() keeps the newest report and tells whether a position has
 * moved far enough to be worth showing. update_render_view() then computes positions from the
 * stored report, choosing the value by the render view's tag. Both go through position(), so the
 * movement test and the drawing use one scale.
 */
#include "views/UI_View_Vum.h"

#include "foundation/Debug_Log.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "views/View_Host.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {

namespace {

/// The value text at `path` with blanks, tabs and line feeds trimmed; empty
/// when the path does not resolve.
sz::string read_val1_text(const UI_Def& def, const Skin_Node& root, std::string_view path) {
    auto& log = dlog();
    const bool trace = log.is_enabled("SKIN.READ.VAL1", 1);
    const bool valid = is_valid_data_loc(def, root, path);
    // An invalid path is not read at all; it gives an empty text, and the trace can tell it from a
    // valid but empty one.
    sz::string t = valid ? read_val1<sz::string>(def, root, path) : sz::string();
    if (trace) {
        log.print_tag("skin", 0, "read_val1()");
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(path.size()), path.data());
        log.print_tag("skin", 1, "[%s]", valid ? t.c_str() : "<invalid node>");
    }
    std::string_view v = ::as_view(t);
    const auto b = v.find_first_not_of(" \t\n\r");
    if (b == std::string_view::npos) return {};
    const auto e = v.find_last_not_of(" \t\n\r");
    // Two blanks, "perf" and a line feed give b = 2 and e = 5, so four characters are kept.
    return sz::string(v.substr(b, e - b + 1));
}

} // namespace

UI_View_Vum::UI_View_Vum(View_Host* w) : UI_View(w) {
    type_id = k_view_vum;
    enable_all_mouse_events();
}

// The decibel range wins over the linear one and also selects the scale. A missing second value
// defaults to the top of that scale, 0 dB or 1.0, so a lone -60 means -60 to 0 dB. With both lists
// empty the current range stays.
void UI_View_Vum::set_ranges(const std::vector<float>& db, const std::vector<float>& lin) {
    if (!db.empty()) {
        scale_mode = 1;
        db_range = {db[0], db.size() > 1 ? db[1] : 0.0};
    } else if (!lin.empty()) {
        scale_mode = 0;
        lin_range = {lin[0], lin.size() > 1 ? lin[1] : 1.0};
    }
}

void UI_View_Vum::set_clip_threshold(const std::vector<float>& db, const std::vector<float>& lin) {
    // The factor is log2(10) / 20, so this equals 10^(dB / 20): 0 dB gives 1.0 and -6 dB about
    // 0.5. The threshold is kept as a linear value whichever key it came from.
    if (!db.empty()) clip_threshold = std::pow(2.0f, db[0] * 0.1660964f);
    else if (!lin.empty()) clip_threshold = lin[0];
}

bool UI_View_Vum::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    // The keys hold milliseconds and the fields seconds: 300 becomes 0.3.
    auto ms = [&](std::string_view key) { return read_val1<float>(def, root, ::as_view(node_path(node, key))) * 0.001f; };
    value_decay_s = ms("/value_decay_time");
    peak_decay_s = ms("/peak_decay_time");
    hold_decay_s = ms("/hold_decay_time");
    clip_decay_s = ms("/clip_decay_time");
    rms_decay_s = ms("/rms_decay_time");
    peak_hold_s = ms("/peak_hold_time");
    meter_refresh_s = ms("/meter_refresh_time");
    text_refresh_s = ms("/text_refresh_time");
    meter_id = read_val1<int32_t>(def, root, ::as_view(node_path(node, "/vum_id")));
    perf = read_val1_text(def, root, ::as_view(node_path(node, "/data"))) == "perf" ? 1 : 0;
    const auto db = read_seq<float>(def, root, ::as_view(node_path(node, "/value_range_db")));
    // The linear key is read only when the decibel key gives nothing; the clip threshold below
    // works alike.
    set_ranges(db, db.empty() ? read_seq<float>(def, root, ::as_view(node_path(node, "/value_range"))) : std::vector<float>{});
    const auto cdb = read_seq<float>(def, root, ::as_view(node_path(node, "/clip_threshold_db")));
    set_clip_threshold(cdb,
                       cdb.empty() ? read_seq<float>(def, root, ::as_view(node_path(node, "/clip_threshold"))) : std::vector<float>{});
    return true;
}

bool UI_View_Vum::meter_settings(Meter_View_Settings& out) const {
    out.decibels = scale_mode == 1;
    out.peak_decay_s = peak_decay_s;
    out.peak_hold_s = peak_hold_s;
    out.bar_refresh_s = meter_refresh_s;
    out.text_refresh_s = text_refresh_s;
    return true;
}

bool UI_View_Vum::on_meter_report(const CORE::Vum_Report& report) {
    // Stored even when the result is false, so tag_value() answers from the newest report.
    meter = report;
    const std::array<float, 4> now = {position(report.value), position(report.rms), position(report.peak),
                                      position(report.hold)};
    // The bar runs along the longer side of the view.
    const float length_px = std::max(size[0], size[1]) * (wnd ? wnd->get_ui_scale(0) : 1.0f);
    bool moved = false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const float d = std::abs(now[i] - shown_positions[i]);
        // Half a pixel is the smallest step that counts: on a 200 pixel bar a change of 0.002 is
        // 0.4 pixel and ignored, 0.003 is 0.6 and counts. A view without a size has no pixels to
        // measure by, so there any change counts.
        moved = moved || (length_px > 0.0f ? d * length_px >= 0.5f : d > 0.0f);
    }
    // Updated only on a reported move. Small steps are thus measured from the last shown place and
    // add up, instead of being lost one by one.
    if (moved) shown_positions = now;
    return moved;
}

bool UI_View_Vum::tag_value(std::string_view tag, double& v) const {
    if (tag == "RMS") v = meter.rms;
    else if (tag == "PEAK") v = meter.peak;
    else if (tag == "HOLD") v = meter.hold;
    else if (tag == "VALUE") v = meter.value;
    else return false;
    return true;
}

float UI_View_Vum::position(double v) const {
    const float fv = static_cast<float>(v);
    // Zero has no logarithm, and NaN would pass through the clamp below.
    if (fv == 0.0f || std::isnan(fv)) return 0.0f;
    double x = 0.0, lo = 0.0, hi = 0.0;
    if (scale_mode == 1) {
        x = 20.0 * std::log10(static_cast<double>(fv));
        lo = db_range[0];
        hi = db_range[1];
    } else {
        x = static_cast<double>(fv);
        lo = lin_range[0];
        hi = lin_range[1];
    }
    if (std::isnan(x)) return 0.0f;  // a negative value on the decibel scale
    // Equal ends have no span to divide by: full at or above the end, else empty.
    if (hi == lo) return x >= hi ? 1.0f : 0.0f;
    // On a -60 to 0 dB scale a value of 0.5 is about -6.02 dB, and 53.98 / 60 gives 0.9. Values
    // beyond either end are clamped.
    const double p = (x - lo) / (hi - lo);
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

void UI_View_Vum::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    if (!rv || rv->type_id != RenderView::k_shape) return;
    double v = 0.0;
    // A tag that tag_value() does not know gives an empty bar.
    const float p = tag_value(::as_view(rv->tag), v) ? position(v) : 0.0f;
    for (int32_t i = 0; i < 3; ++i)
        if (RV_Prop* e = ctx.elem[static_cast<std::size_t>(i)]) e->values[0] = p;
}

} // namespace QEV::UI

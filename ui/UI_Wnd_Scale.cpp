// Window size and UI scale. One layout unit is d x v pixels: d the display
// scale of the screen, v the window-scale preference ("pref_ui_wnd_scale");
// the layout is 1000 units wide and 1000 x r high (r = 1 / aspect).

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "views/UI_View.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace QEV::UI {

namespace {

// Rounds to a whole pixel count, 2.5 to 3. Non-finite values and values beyond int32_t give 0,
// since converting them directly would be undefined.
int32_t round_size(double x) {
    if (!std::isfinite(x)) return 0;
    const double r = std::round(x);  // halves away from zero
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(r);
}

/// The float nearest to `y` written with two decimals.
float snap_hundredths(float y) {
    if (!std::isfinite(y)) return y;
    char buf[64];
    // The longest finite float needs 43 characters in this form, so the buffer always suffices.
    // Reading the digits back gives the same float as parsing the two-decimal text, without the
    // error left by multiplying by 0.01f.
    const auto w = std::to_chars(buf, buf + sizeof buf, y, std::chars_format::fixed, 2);
    float z = y;
    if (w.ec == std::errc()) std::from_chars(buf, w.ptr, z);
    return z;
}

} // namespace

float UI_Wnd::display_scale() const { return core ? core->display_scale : 1.0f; }

// Height over width. The fallback is 0.625, a layout 625 units high.
float UI_Wnd::layout_ratio() const { return core ? core->ui_aspect_inv : 1.0f / 1.6f; }

// The preference alone, without the display scale. A missing core or preference counts as 1; a
// preference that is neither float nor list gives 0, and with it a window size of 0.
float UI_Wnd::get_ui_scale_param() const {
    if (!core) return 1.0f;
    const PRM::Param* p = core->core_param_ptr(CORE::grp_ui_sh, CORE::pref_ui_wnd_scale);
    if (!p) return 1.0f;
    if (p->type == PRM::Param::k_float || p->type == PRM::Param::k_list) return p->get_plain_value();
    return 0.0f;
}

// Flag 0 includes the display scale, any other flag leaves it out: with a display scale of 2 and a
// preference of 1.25 the results are 2.5 and 1.25.
float UI_Wnd::get_ui_scale(int32_t flag) const {
    const float v = get_ui_scale_param();
    return flag == 0 ? display_scale() * v : v;
}

int32_t UI_Wnd::get_width(int32_t flag) const {
    const float sv = (flag == 0 ? display_scale() : 1.0f) * get_ui_scale_param();
    const int32_t w = round_size(1000.0 * static_cast<double>(sv));
    auto& log = dlog();
    if (log.is_enabled("UI.WND.SIZE", 2)) log.print(0, "UI_Wnd::get_width() = %d (%g)", w, static_cast<double>(sv));
    return w;
}

int32_t UI_Wnd::get_height(int32_t flag) const {
    const float sv = (flag == 0 ? display_scale() : 1.0f) * get_ui_scale_param();
    // Computed from the unrounded scale, not from the rounded width, so only one rounding takes
    // place: 1000 * 2.5 * 0.625 = 1562.5 gives 1563.
    const int32_t h = round_size(1000.0 * static_cast<double>(sv) * static_cast<double>(layout_ratio()));
    auto& log = dlog();
    if (log.is_enabled("UI.WND.SIZE", 2)) log.print(0, "UI_Wnd::get_height() = %d (%g)", h, static_cast<double>(sv));
    return h;
}

// Stores the preference in steps of one hundredth, so 1.237 becomes 1.24. It does not lay out the
// views; the callers follow it with on_wnd_resized().
void UI_Wnd::set_ui_scale_val(float x) {
    const float y = std::round(100.0f * x) * 0.01f;
    const float z = snap_hundredths(y);
    auto& log = dlog();
    if (log.is_enabled("UI.WND.SIZE.SCALE", 1)) {
        log.print(0, "UI_Wnd::set_ui_scale_val()");
        log.print(1, "snap to int value:");
        log.print(1, "SF = [%g -> %g, %g]", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
    }
    if (!core) return;
    const int32_t index = core->core_param(CORE::grp_ui_sh, CORE::pref_ui_wnd_scale);
    if (index < 0) return;
    PRM::Param& p = core->params().at(static_cast<uint32_t>(index));
    if (p.type == PRM::Param::k_float) {
        p.set_value(z);  // clamps into the range (NaN gives the minimum)
    }
    mark_changed();  // the views bound to it show the new value
    core->flush_param_changes(index, CORE::k_src_ui);
}

void UI_Wnd::set_ui_scale(float t, bool from_host) {
    mark_changed();
    const float v = get_ui_scale_param();
    // t includes the display scale, which the preference must not: 2.5 on a display scale of 2
    // stores 1.25.
    const float w = t / display_scale();
    auto& log = dlog();
    if (log.is_enabled("UI.WND.SIZE.SCALE", 1)) {
        log.print(0, "UI_Wnd::set_ui_scale()");
        log.print(1, "SF_P = [%g -> %g] upd = %d", static_cast<double>(v), static_cast<double>(w), w != v ? 1 : 0);
        log.print(1, "from_host = %d", from_host ? 1 : 0);
    }
    // Compared before snapping, so a difference that the snap later removes still leads to a new
    // layout.
    if (w == v) return;
    set_ui_scale_val(w);
    on_wnd_resized(from_host);
}

// Scales by the width alone; the height follows from the layout ratio and is only checked
// afterwards.
void UI_Wnd::set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) {
    mark_changed();
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.WND.SIZE", 1);
    if (trace) {
        log.print(0, "UI_Wnd::set_ui_scale_by_size()");
        log.print(1, "[%d, %d] from_host = %d", width, height, from_host ? 1 : 0);
    }
    // A minimised window reports 0 x 0: that is no size to scale to, and the
    // preference keeps the user's scale.
    if (width <= 0 || height <= 0) {
        if (trace) log.print(1, "[EMPTY SIZE]");
        return;
    }
    // A host that reports back the size it was just given ends here, which keeps the two from
    // resizing each other in a loop.
    if (get_width(0) == width && get_height(0) == height) {
        if (trace) log.print(1, "[SAME SIZE]");
        return;
    }
    set_ui_scale(static_cast<float>(width) * 0.001f, from_host);
    // Snapping can miss the requested size: at display scale 1, a width of 1234 gives 1.23 and
    // thus 1230. The second call passes false so that the host is told the size really used.
    if (get_width(0) != width || get_height(0) != height) on_wnd_resized(false);
}

// Takes the preference value itself, without the display scale, and lays out again even when it is
// unchanged.
void UI_Wnd::set_ui_scale_and_resize(float scale, int32_t from_host) {
    mark_changed();
    set_ui_scale_val(scale);
    on_wnd_resized(from_host != 0);
}

void UI_Wnd::offset_ui_scale(float step) {
    const float v = get_ui_scale_param();
    // The step is relative: 0.1 at a scale of 1.5 gives 1.65. A step of 0 gives back v exactly and
    // ends below.
    const float n = static_cast<float>((static_cast<double>(step) + 1.0) * static_cast<double>(v));
    auto& log = dlog();
    log.print(0, "offset_ui_scale()");
    log.print(1, "SF %g -> %g", static_cast<double>(v), static_cast<double>(n));
    if (n == v) return;
    set_ui_scale_val(n);
    on_wnd_resized(false);
}

void UI_Wnd::on_wnd_resized(bool from_host) {
    mark_changed();
    auto& log = dlog();
    if (log.is_enabled("UI.WND.ON.RESIZE", 1)) {
        log.print(0, "UI_Wnd::on_wnd_resized()");
        log.print(1, "from_host = %d", from_host ? 1 : 0);
    }
    // All flags are cleared before the first layout runs. The test in the second loop then skips a
    // view whose flag was set meanwhile, so it is not laid out twice.
    for (UI_View* v : views) v->layout_done = 0;
    for (UI_View* v : views)
        if (v->layout_done == 0) v->update_layout(0);
    if (host_) {
        // A host that started the resize is not notified of it again, but the closing step runs in
        // both cases.
        if (!from_host) host_->notify_resize(get_width(0), get_height(0));
        on_wnd_resize_done();
    }
}

} // namespace QEV::UI

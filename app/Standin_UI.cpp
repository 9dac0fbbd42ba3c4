/*
 * Draws a plain frame with a title and wrapped message lines, and turns window sizes into a scale
 * preference and back. The scale lives in the core's parameter, not here: get_width and get_height
 * compute pixels from it, and set_ui_scale_by_size inverts that. create_window picks the font path
 * that the first render_ui with a context loads, so it has to run before.
 */
#include "app/Standin_UI.h"

#include "core/Core.h"
#include "core/Startup_Report.h"
#include "foundation/Debug_Log.h"
#include "platform/Platform.h"
#include "vg/nanovg.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace QEV::UI {

// Fills each line greedily, piece by piece. With a width of 5 and 1 per character, "ab cd/ef"
// splits into "ab ", "cd/" and "ef": "ab cd/" measures 6, so "ab" is pushed without its space,
// then "cd/ef" measures 5 and stays whole.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, float max_width,
                                    const std::function<float(std::string_view)>& width_of) {
    std::vector<std::string> out;
    auto fits = [&](std::string_view t) { return width_of(t) <= max_width; };
    auto push = [&](std::string piece) {
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        out.push_back(std::move(piece));
    };
    for (const std::string& line : lines) {
        const std::size_t first = out.size();
        std::string cur;
        std::size_t at = 0;
        while (at < line.size()) {
            // The next piece ends after a space or a slash.
            std::size_t end = line.find_first_of(" /", at);
            end = end == std::string::npos ? line.size() : end + 1;
            std::string_view piece(line.data() + at, end - at);
            at = end;
            if (fits(cur + std::string(piece))) {
                cur.append(piece);
                continue;
            }
            // A cur of spaces alone is dropped rather than pushed as a blank line.
            if (!cur.empty() && cur.find_first_not_of(' ') != std::string::npos) push(std::exchange(cur, {}));
            cur.clear();
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            // Too wide alone: broken between characters.
            while (!piece.empty() && !fits(piece)) {
                // The first character is taken even if it is too wide, so piece shrinks on each
                // pass and the loop ends.
                std::size_t take = 0;
                for (std::size_t next = 0; next < piece.size();) {
                    std::size_t step = 1;
                    // Bytes of the form 10xxxxxx continue a UTF-8 character: for C3 A9, A9 & C0 is
                    // 80, so step becomes 2.
                    while (next + step < piece.size() && (static_cast<unsigned char>(piece[next + step]) & 0xC0) == 0x80)
                        ++step;
                    if (take > 0 && !fits(piece.substr(0, next + step))) break;
                    take = next + step;
                    next += step;
                }
                push(std::string(piece.substr(0, take)));
                piece.remove_prefix(take);
            }
            cur.assign(piece);
        }
        if (!cur.empty() || out.size() == first) push(std::move(cur));
    }
    return out;
}

Standin_UI::Standin_UI(CORE::Core& core) : core_(core) {}

// open_ is cleared first, so is_open already answers false while the core handles the closing; a
// core whose UI window is another object is not told.
Standin_UI::~Standin_UI() {
    open_ = false;
    if (core_.ui_wnd() == this) core_.on_ui_closed();
}

void Standin_UI::create_window() {
    const std::string data = platform::product_data_folder();
    if (!data.empty()) font_path_ = data + "/font/DejaVuSans.ttf";
    // Without the product's data its fonts are missing too.
    struct stat st {};
    if (font_path_.empty() || ::stat(font_path_.c_str(), &st) != 0) font_path_ = platform::system_sans_font();
}

// Zero, negative, infinite or NaN scales count as 1.0, which keeps the division in
// set_ui_scale_by_size valid.
double Standin_UI::screen_scale() const {
    const double s = core_.display_scale;
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

float Standin_UI::get_ui_scale_param() {
    if (const PRM::Param* p = core_.core_param_ptr(CORE::grp_ui_sh, CORE::pref_ui_wnd_scale))
        return static_cast<float>(p->get_plain_value());
    return CORE::UI_Scale::window.load();
}

float Standin_UI::height_ratio() { return core_.ui_aspect_inv; }

// Flag 1 leaves out the screen scale: with a UI scale of 1.2 and a screen scale of 1.5 it gives
// 1200, other flags 1800. A non-finite product gives 0, as lround has no usable result for it.
int32_t Standin_UI::get_width(int32_t flag) {
    const double w = 1000.0 * get_ui_scale_param() * (flag == 1 ? 1.0 : screen_scale());
    return std::isfinite(w) ? static_cast<int32_t>(std::lround(w)) : 0;
}

int32_t Standin_UI::get_height(int32_t flag) {
    const double h = 1000.0 * get_ui_scale_param() * (flag == 1 ? 1.0 : screen_scale()) * height_ratio();
    return std::isfinite(h) ? static_cast<int32_t>(std::lround(h)) : 0;
}

void Standin_UI::set_scale(float scale) {
    const int32_t index = core_.core_param(CORE::grp_ui_sh, CORE::pref_ui_wnd_scale);
    if (index < 0) return;
    PRM::Param& p = core_.params().at(static_cast<uint32_t>(index));
    p.set_value(scale);
    core_.flush_param_changes(index, CORE::k_src_ui);
}

void Standin_UI::set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.WND.SIZE", 1);
    if (trace) {
        log.print(0, "UI_Wnd::set_ui_scale_by_size()");
        log.print(1, "[%d, %d] from_host = %d", width, height, from_host ? 1 : 0);
    }
    if (width == get_width(0) && height == get_height(0)) {
        ++same_size_;
        if (trace) log.print(1, "[SAME SIZE]");
        return;
    }
    // Only the width sets the scale: 1800 pixels at a screen scale of 1.5 give 1.2. The height
    // counts only in the comparison above.
    set_scale(static_cast<float>(width * 0.001 / screen_scale()));
}

void Standin_UI::set_ui_scale_and_resize(float scale, int32_t) {
    const int32_t w = get_width(0), h = get_height(0);
    set_scale(scale);
    // The host is told only when the pixel size really moved, as a small scale change may round to
    // the same size.
    if (host_ && (get_width(0) != w || get_height(0) != h)) host_->notify_resize(get_width(0), get_height(0));
}

bool Standin_UI::needs_render() { return !drawn_; }

double Standin_UI::idle_wait_s() { return drawn_ ? std::numeric_limits<double>::infinity() : 0.0; }

void Standin_UI::render_ui() {
    drawn_ = true;
    if (!vg_) return;
    const float w = static_cast<float>(get_width(0)), h = static_cast<float>(get_height(0));
    nvgBeginPath(vg_);
    nvgRect(vg_, 0, 0, w, h);
    nvgFillColor(vg_, nvgRGBAf(0.11f, 0.13f, 0.16f, 1.0f));
    nvgFill(vg_);
    // One attempt only: after a failure font_ stays -1, and later frames draw the background
    // without text or another log line.
    if (!font_tried_) {
        font_tried_ = true;
        if (!font_path_.empty()) font_ = nvgCreateFont(vg_, "sans", font_path_.c_str());
        if (font_ < 0) dlog().print_tag("glfw", 0, "no UI font found [%s]", font_path_.c_str());
    }
    if (font_ >= 0) {
        nvgFontFaceId(vg_, font_);
        nvgFontSize(vg_, h * 0.08f);
        nvgTextAlign(vg_, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        nvgFillColor(vg_, nvgRGBAf(0.85f, 0.88f, 0.92f, 1.0f));
        // With a message the title moves up: for h = 600 it sits at 120, the lines start at 192
        // and are 27 apart.
        const float title_y = message_.empty() ? h * 0.5f : h * 0.2f;
        nvgText(vg_, w * 0.5f, title_y, "Orva Studio", nullptr);
        const float line_h = h * 0.045f;
        nvgFontSize(vg_, line_h * 0.75f);
        nvgTextAlign(vg_, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        float y = h * 0.32f;
        // Long lines (a reason, a path) wrap inside the frame's margins.
        const float x = w * 0.06f;
        // nvgTextBounds measures with the current font and size, so both must be set before this
        // call.
        const std::vector<std::string> wrapped =
            wrap_lines(message_, w - 2.0f * x, [this](std::string_view t) {
                return nvgTextBounds(vg_, 0.0f, 0.0f, t.data(), t.data() + t.size(), nullptr);
            });
        for (const std::string& line : wrapped) {
            nvgText(vg_, x, y, line.c_str(), nullptr);
            y += line_h;
        }
    }
}

bool Standin_UI::on_key_event(const UI_Key_Event& e) {
    if (e.kind == Key_Kind::key && e.pressed)
        print_line(0, "ui: key press [scancode %d, code point %d]", e.scancode, e.code);
    if (e.kind == Key_Kind::character) print_line(0, "ui: character [%d]", e.code);
    return false;
}

bool Standin_UI::on_mouse_event(const UI_Mouse_Event& e) {
    if (e.type == Mouse_Type::button && e.pressed)
        print_line(0, "ui: button %d press at [%d, %d]", e.button, static_cast<int>(e.x), static_cast<int>(e.y));
    return false;
}

} // namespace QEV::UI

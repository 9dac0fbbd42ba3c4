#pragma once
// The product UI built from the shipped skin as the standalone builds it: a
// product core on throw-away XDG folders, the UI window behind the
// standalone's seam (`App_UI_Wnd`), at the default size, drawing into an
// off-screen GL framebuffer (an Xvfb is started when no display is set).
// Frames are drawn and read back on demand; mouse input goes through the
// seam as the desktop window sends it. Shared by the page tests and the UI
// benchmarks; no test framework inside.

#include "render/App_UI_Wnd.h"
#include "support/GL_Test_Context.h"
#include "render/tools/Product_Skin_Session.h"
#include "vg/Kept_Frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct NVGcontext;

namespace QEV::UI {
class UI_View;
}

namespace uitest {

class Shipped_UI {
public:
    /// Starts the core and builds the UI; `width` > 0 asks for that window
    /// width (the height follows the UI's aspect), else the default size.
    /// Without `shaders` no shader program is built (every box draws its
    /// vector fallback).
    explicit Shipped_UI(int32_t width = 0, bool shaders = true);
    ~Shipped_UI();

    /// Empty when everything started; otherwise why not.
    const std::string& error() const { return error_; }
    QEV::UI::UI_Wnd& wnd() { return ui_->wnd(); }
    QEV::UI::Product_Skin_Session& session() { return session_; }
    NVGcontext* vg() const { return vg_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    /// Runs the core's update procedures and draws one frame.
    void frame();
    /// Draws one frame only (what the standalone's loop does per pass; its
    /// update procedures run on timer 0's thread).
    void draw();
    /// Draws one frame as the hosts that keep their picture draw it: into a
    /// kept framebuffer, only what the window plans (`UI_Wnd::plan_frame`;
    /// all of it at first and when `whole`), then copied to the read-back
    /// framebuffer. Returns the plan.
    QEV::UI::Frame_Plan draw_kept(bool whole = false);
    /// Draws one frame and reads it back (0xAARRGGBB, top row first).
    std::vector<uint32_t> frame_pixels();
    /// Reads back what the last draw left (after drawing of one's own on
    /// `vg()` following `draw()`), without drawing.
    std::vector<uint32_t> read_pixels();
    /// Draws frames until colour fades and other animations have ended (at
    /// most 2 s) and reads the last one back.
    std::vector<uint32_t> settled_frame_pixels();
    /// Draws with `draw_one` while the window asks for frames (waiting out
    /// fades and announced changes), with timer 0's work before each
    /// question, until it rests: nothing asks for a frame and nothing is
    /// due. False when it never rests.
    bool rest(const std::function<void()>& draw_one);
    /// Mouse input at window pixel (x, y): a move, a press, a release.
    void move(float x, float y);
    void press(float x, float y, bool down);
    void click(float x, float y);
    /// A wheel record at (x, y): `amount` notches, positive up.
    void wheel(float x, float y, float amount);
    /// A key press record (`QEV::UI::UI_Key_Event` key codes).
    void key(int32_t code);
    /// Clicks the middle of a view; false when it has no size.
    bool click_view(const QEV::UI::UI_View& v);

private:
    QEV::UI::Product_Skin_Session session_;
    std::unique_ptr<QEV::UI::App_UI_Wnd> ui_;
    std::unique_ptr<testsupport::GL_Test_Context> gl_;
    NVGcontext* vg_ = nullptr;
    vg::Kept_Frame kept_;
    int32_t width_ = 0, height_ = 0;
    int64_t time_ms_ = 1000;
    std::string error_;
};

/// A view is drawn when it and every parent view are visible (a view hidden
/// by its own vote draws nothing; a parent's vote does not reach children,
/// so a child left visible under a hidden parent still draws).
bool shown(const QEV::UI::UI_View& v);

/// Writes pixels (0xAARRGGBB, top row first) as a PNG file; false on failure.
bool write_png(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

} // namespace uitest

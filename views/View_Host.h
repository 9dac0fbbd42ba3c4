#pragma once
// The window as the views it hosts see it: the one seam between views and
// render views and the UI window (ui/UI_Wnd.h), which implements both
// interfaces. Render views draw with what `Render_Host` offers; views use
// `View_Host`: parameters and their edits, input records and the roles the
// pointer and the keyboard give a view, modal views and pages, the UI scale
// and the window's services. Neither shows the rest of the window or the
// core behind it.
//
// Threads: the UI thread. A view refreshed from a parameter on another
// thread (`UI_View::show_param_value`) runs under the update side of the
// window's render/update lock; the calls it may make say so.

#include "foundation/Str.h"
#include "ui/UI_Events.h"
#include "views/Render_Ctx.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace QEV::PRM {
class Param_Table;
}

namespace QEV::UI {

class UI_Def_Tables;
class UI_View;

/// What render views draw with.
class Render_Host {
public:
    virtual ~Render_Host() = default;

    /// The tables the UI definition filled: variables, languages and font
    /// sets, themes, UI values, viewsets.
    /// [main-thread, timer-thread & update side of the render/update lock]
    virtual UI_Def_Tables& def_tables() = 0;
    /// The colour-edit group of a group name of the core's colour map;
    /// false for a name without a group (or without a core). [main-thread]
    virtual bool find_color_group(std::string_view name, int32_t& group_index) const = 0;
    /// Font handle of a font file in the font folder; -1 when none (tried
    /// again at the next use). [main-thread]
    virtual int32_t get_font_id(std::string_view name) = 0;
    /// The values of the frame being drawn; outside a frame (a measurement,
    /// a draw a test makes) taken afresh at each call. Valid until the next
    /// call. [main-thread]
    virtual const View_Frame& frame() = 0;
    /// Called while drawing something that moves with time: the next frame
    /// is drawn. [main-thread]
    virtual void note_animation() noexcept = 0;
    /// Called while drawing something that next changes at a known time (a
    /// cursor's blink): a frame is drawn `seconds` from now. [main-thread]
    virtual void note_change_in(double seconds) noexcept = 0;
};

/// What views use of their window.
class View_Host : public Render_Host {
public:
    // ---- parameters ---------------------------------------------------------
    /// The parameters by index, to read; null without a core. Views change
    /// them only through the edits below.
    /// [main-thread, timer-thread & update side of the render/update lock]
    virtual const PRM::Param_Table* params() const = 0;
    /// Records an undo step before an edit of parameter `id` (-1: of every
    /// parameter); the core keeps only parameters that take part in undo.
    /// Nothing without a core. [main-thread]
    virtual void push_undo(int32_t id) = 0;
    /// The edits; each ends with the core's flush (source UI), none records
    /// an undo step. An index outside the table does nothing. [main-thread]
    virtual void set_param_text(int32_t i, const sz::string& text) = 0;
    virtual void set_param_index(int32_t i, int32_t k) = 0;
    /// Flushes list parameter i as a new choice though its value stays.
    virtual void choose_param_index_again(int32_t i) = 0;
    virtual void set_param_value(int32_t i, float x, bool normalised) = 0;
    virtual void reset_param(int32_t i) = 0;
    /// Puts parameter `id` on the locked list or takes it off; false when
    /// nothing changed. [main-thread]
    virtual bool toggle_param_locked(int32_t id) = 0;
    /// True when the choice just made in list parameter `id` was refused
    /// (the view keeps its page). [main-thread]
    virtual bool choice_refused(int32_t id) = 0;

    // ---- commands ---------------------------------------------------------
    /// Runs a core command (a click event's "cmd" and its arguments). [main-thread]
    virtual void run_core_cmd(const Str_List& args) = 0;
    /// Shows `page` of page group `group`, returning to `return_page`. [main-thread]
    virtual void show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) = 0;
    /// Resets the first meter whose name `text` contains; none: nothing. [main-thread]
    virtual void reset_meter(std::string_view text) = 0;
    /// Shows page `panel` of the "content" page group with browser kind `kind`.
    /// [main-thread]
    virtual void open_browser_panel(std::string_view panel, std::string_view kind) = 0;
    virtual void open_modal(std::string_view str_id) = 0;
    virtual void close_top_modal() = 0;
    /// True while a modal view is open.
    virtual bool modal_open() const = 0;
    /// Runs the "/on_var" bindings for variable `name` (all when empty).
    /// [main-thread, timer-thread & update side of the render/update lock]
    virtual void apply_on_var(std::string_view name) = 0;
    /// [main-thread, timer-thread & update side of the render/update lock]
    virtual void enable_view_by_tag(std::string_view tag, bool on) = 0;
    /// Selects `item` of viewset `name`.
    /// [main-thread, timer-thread & update side of the render/update lock]
    virtual void set_viewset_item(std::string_view name, std::string_view item) = 0;

    // ---- views --------------------------------------------------------------
    virtual UI_View* find_view(std::string_view str_id) const = 0;
    virtual const std::vector<UI_View*>& get_views() const = 0;
    /// A view was laid out (the product window places what depends on it).
    virtual void on_view_layout(const sz::string& str_id) = 0;
    /// A view's data changed through the user (a band edited, a warp moved).
    virtual void on_view_data_changed(UI_View* view, const sz::string& text) = 0;
    /// What a view shows changed inside `area` (window pixels) only: the
    /// next frame is drawn, and a host that keeps its picture between frames
    /// redraws just that part (the views over it, clipped to it). An empty
    /// area (a view not laid out) marks the whole window, as does a change
    /// that may show anywhere. [main-thread]
    virtual void mark_region_changed(const Pixel_Rect& area) = 0;

    // ---- input --------------------------------------------------------------
    /// The mouse record being routed to the views, the one before it, and
    /// the left press before the last one (double clicks). [main-thread]
    virtual const UI_Mouse_Event& mouse_event() const = 0;
    virtual const UI_Mouse_Event& previous_mouse_event() const = 0;
    virtual const UI_Mouse_Event& previous_press() const = 0;
    /// The key record being routed to the view with the edit box (or the
    /// view under the pointer). [main-thread]
    virtual const UI_Key_Event& key_event() const = 0;
    /// The view that holds the pointer through a drag (gets every record
    /// until the release); null when none. [main-thread]
    virtual UI_View* pointer_holder() const = 0;
    virtual void set_pointer_holder(UI_View* view) = 0;
    /// The view whose edit box is open (gets the keys); null when none.
    /// [main-thread]
    virtual UI_View* edit_box_view() const = 0;
    virtual void set_edit_box_view(UI_View* view) = 0;
    virtual void set_cursor(int32_t id) = 0;
    /// The help line shows `text` on behalf of `from`. [main-thread]
    virtual void show_tooltip(const UI_View* from, const sz::string& text) = 0;
    /// The help line ends when it shows `from`'s text. [main-thread]
    virtual void hide_tooltip(const UI_View* from) = 0;
    /// True while the help line shows `view`'s text. [main-thread]
    virtual bool shows_tooltip_of(const UI_View* view) const = 0;

    // ---- scale and size -------------------------------------------------------
    /// Pixels per layout unit (`flag` 0), or the window-scale preference
    /// alone (other flags). [main-thread]
    virtual float get_ui_scale(int32_t flag) const = 0;
    /// The window's size in pixels (`flag` 0), or without the display
    /// scale (other flags). [main-thread]
    virtual int32_t get_width(int32_t flag) const = 0;
    virtual int32_t get_height(int32_t flag) const = 0;
    virtual void set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) = 0;
    virtual void set_ui_scale_and_resize(float scale, int32_t from_host) = 0;
    virtual void offset_ui_scale(float step) = 0;
};

} // namespace QEV::UI

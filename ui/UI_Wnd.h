#pragma once
// The root object of the user interface. It owns every view built from the
// UI definition, keeps them in ten drawing levels, routes mouse and key
// records to them, draws them each frame and carries parameter changes
// between the views and the core.
//
// Life cycle, driven by the host window on the UI thread:
//   create_window (phase 1 -> 2; the UI's size decides the host's)
//   -> the host makes its window and GL/vector-graphics context, sets `vg`
//   -> load_shader_lib -> on_wnd_opened (phase 3 -> 4)
//   -> render_ui per frame, on_mouse_event / on_key_event per record,
//      set_ui_scale_by_size on resizes
//   -> close (phase -1, the core forgets the UI, views deleted, -2), then
//      the destructor.
//
// Threads: everything runs on the UI thread except the parameter-change
// entries of I_UI_Wnd, which the core calls from the thread that changed the
// parameter. A timer thread takes the update side of the render/update lock
// (waiting at most 50 ms for a frame). The audio thread never waits on it:
// its changes are queued in atomic flags that the UI thread drains at the
// start of the next frame. Timer 0's tick (`on_update_tick`) wakes a host
// loop that waits on events when another thread changed the views, queued a
// change or published a meter report. The core fences every other thread out of the
// window (Core::on_ui_closed waits for its UI users) before a view is deleted.

#include "core/UI_Wnd_I.h"
#include "core/Vum_Ballistics.h"
#include "foundation/Str.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Events.h"
#include "ui/UI_Sync.h"
#include "ui/View_Factory.h"
#include "views/View_Host.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

struct NVGcontext;

namespace QEV::CORE {
class Core;
}

namespace QEV::UI {

class SHADER_LIB;
class UI_View;

/// Indices in the core's "ui_sh" group of the UI preferences the window
/// reacts to (the core's own entries are in CORE::UI_SH).
enum UI_Pref : int32_t {
    ui_pref_lang = 2,
    ui_pref_fontset = 3,
    ui_pref_fontset_string = 4,
    ui_pref_theme = 5,
    pref_ui_color_global_lightness_adjust = 6,
    pref_ui_color_global_saturation_adjust = 7,
    pref_ui_color_global_hue_shift = 8,
    pref_ui_color_global_fx_transition_time_adjust = 9,
    pref_ui_font_size_adjust = 10,
    pref_ui_font_spacing = 11,
    color_edit_group_list = 17,
    color_edit_sub_list = 18,
};

class UI_Wnd : public I_UI_Wnd, public View_Host {
public:
    static constexpr int32_t k_levels = 10;

    UI_Wnd();
    /// Runs `close()` when nobody has.
    ~UI_Wnd() override;
    /// Ends the window: phase -1, the core forgets it and waits for the
    /// other threads still inside it, the views are deleted, phase -2. Runs
    /// once. A derived window must call it at the top of its own destructor
    /// (or its owner before deleting it), so no other thread reaches a
    /// derived member that is already gone. [main-thread]
    void close();
    UI_Wnd(const UI_Wnd&) = delete;
    UI_Wnd& operator=(const UI_Wnd&) = delete;

    // ---- hooks (base bodies empty unless said) --------------------------
    virtual void on_clipboard_changed() {}
    /// `opened` = 1, phase 3; the standalone lays the views out again; the
    /// post-open hook; phase 4.
    virtual void on_wnd_opened();
    virtual void find_data_views() {}
    /// Asks for a refresh of every data display (the product's UI).
    virtual void refresh_all_displays() {}
    /// The layout pass; tells the host the new size unless it came from it.
    virtual void on_wnd_resized(bool from_host);
    virtual void on_wnd_resize_done() {}
    void on_view_layout(const sz::string& /*str_id*/) override {}
    void on_view_data_changed(UI_View* /*view*/, const sz::string& /*text*/) override {}
    /// Adds `area` to what the next frame redraws. [main-thread]
    void mark_region_changed(const Pixel_Rect& area) override;
    virtual void on_product_param_changed(int32_t /*index*/) {}
    void set_cursor(int32_t id) override;

    // ---- I_UI_Wnd (the core's side) -------------------------------------
    UI_Wnd_I* host() override { return host_; }
    bool is_open() const override;
    bool shift_down() const override { return mouse.shift != 0; }
    /// Refreshes the views bound to parameter `index` (-1: all) under the
    /// update side (going on without it when it cannot be had). From the
    /// audio thread: queued for the next frame. [any-thread]
    void update_param_views(int32_t index) override;
    /// The update side of the lock around the product's reaction; the work
    /// runs also when the side could not be had. [any-thread]
    void on_param_changed(int32_t index) override;
    void process_param_change_event(int32_t index) override;
    void set_ui_scale_and_resize(float scale, int32_t from_host) override;
    /// "param_locked" is 1 exactly on the views bound to a parameter of the
    /// locked list.
    void update_param_locked_states() override;
    void enable_view_by_param(int32_t index, bool on, std::string_view component) override;
    void show_view_by_tag(std::string_view tag, bool on) override;
    /// One link per core meter: the level meter "<M>(VUM)" and the text
    /// boxes "<M>(VALUE)", "(RMS)", "(PEAK)", "(HOLD)" (null when absent or
    /// of another class).
    void link_meter_views(int32_t meter_count) override;
    /// The linked level meter's peak release and peak hold times (ms);
    /// false when meter `index` has no level meter view.
    bool meter_view_settings(int32_t index, float& release_ms, float& hold_ms) override;
    /// The linked level meter's bar and text refresh times (seconds); false
    /// when meter `index` has no level meter view that tells them.
    bool meter_refresh_times(int32_t index, double& bar_s, double& text_s) override;
    /// Takes the meters' reports the audio thread published and hands them
    /// to the level meters and the texts and "clipped" states of linked
    /// text boxes. The view's refresh times bound how often each takes one:
    /// the newest report not taken yet is held until it is due, and
    /// `idle_wait_s` ends the host's wait then. Runs at the start of every
    /// frame and whenever the host asks whether to draw; without a changed
    /// report and with nothing held due it does nothing. A frame drawn
    /// anyway (`drawing`) takes a held report due within half its refresh
    /// time now (with it) rather than asking for a frame of its own soon
    /// after. [main-thread]
    void update_meter_texts(bool drawing = false);
    /// The texts and "clipped" state of meter k from one text report; true
    /// when a text or state changed.
    bool update_meter_text(int32_t k, const CORE::Vum_Report& report);
    /// The meter text of one level: decibels (20 log10, "%2.0f" from 10 dB
    /// of magnitude up, else "%1.1f") or a percentage ("%3.1f" of 100 x).
    static sz::string format_meter_text(double level, bool decibels);
    struct Meter_Link {
        UI_View* vum = nullptr;
        UI_View* value_text = nullptr;
        UI_View* rms_text = nullptr;
        UI_View* peak_text = nullptr;
        UI_View* hold_text = nullptr;
        bool decibels = true;  ///< the meter view's range: "/value_range_db" (default) or linear
        /// When the bar and the texts last took a report (steady seconds).
        double bar_taken_s = -1.0e9, text_taken_s = -1.0e9;
        /// The newest bar and text reports not taken yet.
        CORE::Vum_Report held_bar{}, held_text{};
        bool bar_held = false, text_held = false;
    };
    std::vector<Meter_Link> meter_links;
    void close_open_edit_box() override;
    /// Shows page `panel` of the "content" page group (returning to the page
    /// shown before) and selects browser kind `kind` ("preset" panel: the
    /// preset browser, else the file browser).
    void open_browser_panel(std::string_view panel, std::string_view kind) override;
    void clear_pending_work() override;
    /// The core's status texts in the current language.
    sz::string get_lang_text(std::string_view key) override { return tables.langs.get_lang_text(key, 0); }

    // ---- parameter setters (each ends with the core's flush, source UI) --
    void set_param_text(int32_t i, const sz::string& text) override;
    void set_param_index(int32_t i, int32_t k) override;
    /// Flushes list parameter i as a new choice though its value stays (the
    /// chosen file of a browser is chosen again and loads again).
    void choose_param_index_again(int32_t i) override;
    void set_param_value(int32_t i, float x, bool normalised) override;
    void reset_param(int32_t i) override;

    // ---- View_Host: the core's side the views use -------------------------
    const PRM::Param_Table* params() const override;
    void push_undo(int32_t id) override;
    bool toggle_param_locked(int32_t id) override;
    bool choice_refused(int32_t id) override;
    void run_core_cmd(const Str_List& args) override;
    void show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) override;
    void reset_meter(std::string_view text) override;
    bool find_color_group(std::string_view name, int32_t& group_index) const override;
    UI_Def_Tables& def_tables() override { return tables; }

    // ---- views bound to parameters ----------------------------------------
    /// Views bound to `i` in view order (a view listing i twice, twice);
    /// i = -1: a copy of every view. `max` other than -1 stops there.
    void get_param_views(int32_t i, std::vector<UI_View*>& out, int32_t max) const;
    UI_View* get_param_view(int32_t i) const;
    /// Runs the "/on_var" bindings for variable `name` (all when empty).
    void apply_on_var(std::string_view name) override;
    /// The current number of parameter i: a continuous value, a list's
    /// selected item value (0 without a selection), else 0.
    float param_number(int32_t i) const;
    /// Flat index of entry k of the "ui_sh" group; -1 without a core.
    int32_t ui_pref_index(int32_t k) const;
    /// Item texts of the current language into the list parameters, then a
    /// refresh of their views. [main-thread]
    void apply_lang();

    // ---- colour editor -----------------------------------------------------
    /// Colour slot of the first colour of the core's table in group `group`
    /// at index `sub` within it; -1 when none.
    int32_t find_color_slot(int32_t group, int32_t sub) const;
    /// One item per colour group of the core's colour table.
    void fill_color_edit_group_list();
    /// The colours of the selected group, ordered by their index in it; the
    /// selection follows the label selected before (else item 0).
    void fill_color_edit_sub_list();
    /// Points the views tagged "color_edit_param" at the selected colour's slot.
    void select_color_edit_param();

    // ---- events, commands and viewsets ------------------------------------
    std::vector<UI_View*> find_views_by_tag(std::string_view tag) const;
    std::vector<UI_View*> find_views_by_param_name(std::string_view key) const;
    void enable_view_by_tag(std::string_view tag, bool on) override;
    void enable_view_component_by_tag(std::string_view tag, bool on, std::string_view component);
    void show_view_component_by_tag(std::string_view tag, std::string_view component, bool on);
    void enable_view_edit_by_tag(std::string_view tag, bool on);
    void set_view_lang_index_by_tag(std::string_view tag, int32_t n);
    void set_view_param_index_by_tag(int32_t k, std::string_view tag);
    void set_view_param_by_tag(const Str_List& keys, std::string_view tag);
    /// Selects `item` of viewset `name`: every entry whose pattern ("a|b")
    /// names the item shows its views, every other entry hides its views.
    void set_viewset_item(std::string_view name, std::string_view item) override;
    /// Runs one command list of an event branch (`key`/`value`: the texts a
    /// "*" condition saved).
    void run_event_cmds(const std::vector<UI_Event_Cmd>& cmds, const sz::string& key, const sz::string& value);

    // ---- links ------------------------------------------------------------
    void set_host(UI_Wnd_I* h) noexcept { host_ = h; }
    void set_core(CORE::Core* c) noexcept { core = c; }

    // ---- build (UI thread, once per window) -----------------------------
    /// Builds the whole UI from the skin folder: definition, views,
    /// registration, first parameter events, layout references. Failures are
    /// logged; a window without views draws nothing.
    void create_window();
    /// True when the definition was read and every view created and loaded.
    bool load_ui_conf_and_skin();
    /// Creates and loads the views of every view file in file order into
    /// `built`; false at the first view that cannot be made (the views made
    /// so far are freed with `built`).
    bool create_views(const UI_Def& def, std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>>& built);
    /// The set-up steps that follow the build (language, theme, colours,
    /// "/on_var"); filled by the parameter-binding code.
    virtual void setup_after_build();

    // ---- views ------------------------------------------------------------
    UI_View* find_view(std::string_view str_id) const override;
    void open_modal(std::string_view str_id) override;
    void close_top_modal() override;
    bool modal_open() const override { return !modal_stack.empty(); }
    /// Takes ownership of built views (node name, view) in build order and
    /// registers them: names, ids, parameter binding, levels, menus,
    /// `on_ui_built`. A repeated node name is logged and the view deleted; a
    /// level outside 0..9 is logged and clamped into it.
    void register_views(std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built);
    /// Resolves every view's parent and alignment references.
    void link_layout_refs();
    void init_param_menus();
    const std::vector<UI_View*>& get_views() const noexcept override { return views; }
    const std::vector<UI_View*>& get_level_views(int32_t level) const { return level_views.at(level); }
    int32_t get_max_level() const noexcept { return max_level; }
    View_Factory& factory() noexcept { return factory_; }

    // ---- frame and input (UI thread) ------------------------------------
    /// Runs the queued changes and takes due meter reports, clears the
    /// changed marks and draws every level: all of the window, or what
    /// `plan_frame` planned for this frame.
    void render_ui();
    /// Plans the next `render_ui` for a host that keeps its picture between
    /// frames (`picture_kept`: the host still holds what the last frame
    /// drew): runs the queued changes and takes due meter reports as
    /// `render_ui` would, then says what the frame draws. Only the part
    /// marked changed (`mark_region_changed`: meters, animations and timed
    /// changes of single views) when that is all that changed and it is at
    /// most half the window; the whole window after any other change (an
    /// input record, an update-side section, `mark_changed`), while a modal
    /// view is open and when the picture was not kept. The host clears what
    /// the plan says, then calls `render_ui`, which draws every view over
    /// the area in level order, clipped to it. Without a plan `render_ui`
    /// draws everything. [main-thread]
    Frame_Plan plan_frame(bool picture_kept);
    /// Frames drawn in part (for tests and benchmarks).
    uint64_t partial_frames() const noexcept { return partial_frames_; }
    /// Whether the next frame must be drawn: the views changed (an
    /// update-side section, an input record, a resize or scale change, a
    /// theme, language or colour change, a modal opened or closed, a change
    /// the audio thread queued, a meter that moved), the last frame ran an
    /// animation (a colour fade, a paint that uses time) or a change a view
    /// announced for a time is due (a blinking cursor's next blink). Takes
    /// the meters' reports first. A false answer lets the host keep the last
    /// frame on screen: an unchanged picture is never drawn again, so every
    /// change of what a view shows must mark the window (`mark_changed`,
    /// an update-side section) or be announced while it draws. What the
    /// window system loses (an expose, a resize) the host redraws on its
    /// own. [main-thread]
    bool needs_render();
    /// How long a host loop may wait for input before asking `needs_render`
    /// again: 0 while something changed or moves, else until the next
    /// announced change or held meter report, infinite when none is due.
    /// What other threads publish meanwhile comes as a wake from timer 0
    /// (`on_update_tick`). [main-thread]
    double idle_wait_s() const;
    /// Wakes the host when the views changed since the last frame, the
    /// audio thread queued a change or a meter report waits. [timer-thread]
    void on_update_tick() override;
    /// Marks the views changed (the next frame is drawn). [any-thread]
    void mark_changed() noexcept { sync.changed.store(true, std::memory_order_release); }
    /// Called by a view while it draws something that moves with time; the
    /// next frame is drawn. [main-thread & inside render_ui]
    /// The moving part is the view being drawn (its picture), else the whole
    /// window.
    void note_animation() noexcept override;
    /// Called by a view while it draws something that next changes at a
    /// known time (a blinking cursor's next blink): a frame is drawn
    /// `seconds` from now, and the window rests until then; that frame
    /// redraws the view being drawn now (else the whole window).
    /// [main-thread & inside render_ui]
    void note_change_in(double seconds) noexcept override;
    /// The values every draw of the frame shares, taken when `render_ui`
    /// begins; outside a frame taken afresh at each call. [main-thread]
    const View_Frame& frame() override;
    /// True when the last frame drew something that moves with time.
    bool animating() const noexcept { return animating_; }
    bool on_mouse_event(const UI_Mouse_Event& e);
    /// The pointer left the window: hover looks and the tooltip they show
    /// end. Not during a drag (the view holding the pointer keeps it).
    void on_pointer_left();
    bool on_key_event(const UI_Key_Event& e);
    /// True while a view's edit box is open (keys go to it).
    bool edit_box_open() const noexcept { return focus_view != nullptr; }
    /// Tells the host window when the edit box state changed since the last
    /// call (`UI_Wnd_I::on_edit_box_open`); runs after every input record
    /// and frame. [main-thread]
    void sync_edit_box_state();
    /// Font handle of a font file in the core's font folder; -1 when none
    /// (tried again at the next use).
    int32_t get_font_id(std::string_view name) override;
    /// Forgets the font handles (language or font set changed).
    void clear_fonts() { fonts.clear(); }
    /// The font folder used when no core is linked (tests).
    sz::string font_dir;

    // ---- theme, language and preferences of the render views -----------
    /// The current theme (selected by `ui_pref_theme`).
    Theme_Color_Map& get_theme_color_map() { return tables.theme_table.get_theme_color_map(); }
    /// The current language's font set (font key -> font file).
    FONT_SET& get_lang_fontset() { return tables.langs.get_lang_fontset(); }
    /// Clears, then parses every render property's paint, then its colours,
    /// then applies the colour preferences.
    void apply_theme();
    /// True for the colour preferences: the global adjusts (6..8) and the
    /// 300 slot parameters of the "ui_sh_clr" group.
    bool is_color_pref(int32_t index) const;
    /// Applies the colour preferences (global 6..8, per group "ui_sh_clr").
    void apply_color_prefs();
    /// Resolves every render property's font (language or font set changed).
    void apply_lang_fonts();

    // ---- scale and size ---------------------------------------------------
    int32_t get_width(int32_t flag) const override;
    int32_t get_height(int32_t flag) const override;
    float get_ui_scale(int32_t flag) const override;
    float get_ui_scale_param() const;
    void set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) override;
    void set_ui_scale(float total, bool from_host);
    void set_ui_scale_val(float scale);
    void offset_ui_scale(float step) override;
    float display_scale() const;
    float layout_ratio() const;

    // ---- GL resources (hooks; UI thread, GL context current) --------------
    /// Readies what the views draw with in the host's GL context: a derived
    /// window's shader library (render/Render_Wnd.h). False leaves the box
    /// views on their vector-graphics fallback. Base: nothing to ready, false.
    virtual bool load_shader_lib() { return false; }
    /// Deletes the GL objects; call while the context still exists. Base: none.
    virtual void release_gl() {}
    /// The shader library the box views draw with once it is ready; null in
    /// a window without one. Owned by the window.
    virtual SHADER_LIB* shader_library() noexcept { return nullptr; }
    /// True after a load that built every program and vertex object.
    virtual bool shader_lib_ready() const noexcept { return false; }
    /// Limits the GL draws of the frame being drawn to `area` (window
    /// pixels); null: no limit. Base: no GL draws of its own, nothing.
    virtual void clip_gl_draws(const Pixel_Rect* /*area*/) {}

    // ---- tooltip ------------------------------------------------------------
    virtual void set_tooltip_text(const sz::string& text);
    virtual void clear_tooltip_text();
    /// The tooltip's text and `tooltip_source` (View_Host).
    void show_tooltip(const UI_View* from, const sz::string& text) override;
    void hide_tooltip(const UI_View* from) override;
    bool shows_tooltip_of(const UI_View* view) const override { return tooltip_source == view; }
    /// Standalone clipboard polling: a new text replaces `clipboard_text` and
    /// runs `on_clipboard_changed`.
    void on_clipboard_text(const char* text);
    sz::string clipboard_text;
    bool clipboard_watch = true;
    float get_font_size_adjust() const { return param_number(ui_pref_index(pref_ui_font_size_adjust)); }
    float get_color_fx_time_adjust() const {
        return param_number(ui_pref_index(pref_ui_color_global_fx_transition_time_adjust));
    }
    float get_font_spacing() const { return param_number(ui_pref_index(pref_ui_font_spacing)); }

    // ---- members (UI thread unless said) ----------------------------------
    NVGcontext* vg = nullptr;
    CORE::Core* core = nullptr;
    double frame_time = 0.0;
    uint64_t frame_count = 0;
    UI_Sync sync;
    UI_View* tracking_view = nullptr;
    UI_View* focus_view = nullptr;
    UI_Mouse_Event mouse, mouse_prev, press, press_prev;
    UI_Key_Event key, key_prev;
    std::vector<UI_View*> modal_stack;
    std::atomic<int32_t> phase{0};
    std::atomic<uint8_t> opened{0};
    sz::string startup_open_panel;
    UI_Def ui_def;
    /// Variable sets, events, languages and themes the definition fills.
    UI_Def_Tables tables;
    /// The skin folder used when no core is linked (tests, tools).
    sz::string skin_folder;
    /// The text box that shows tooltips, null when the skin has none.
    UI_View* tooltip_view = nullptr;
    /// Further help lines of single pages ("TOOLTIP_DISPLAY(<page>)"): the
    /// tooltip shows on them too, so a page without room for the help
    /// line's page can still show the full text of what the pointer is on.
    std::vector<UI_View*> page_tooltip_views;
    /// The view whose tooltip is shown (compared, never followed): a view
    /// the pointer leaves clears only its own tooltip, so moving straight
    /// onto a neighbour keeps the neighbour's, whichever view hears first.
    const UI_View* tooltip_source = nullptr;

    // ---- View_Host: the input records and the views' roles -------------------
    const UI_Mouse_Event& mouse_event() const override { return mouse; }
    const UI_Mouse_Event& previous_mouse_event() const override { return mouse_prev; }
    const UI_Mouse_Event& previous_press() const override { return press_prev; }
    const UI_Key_Event& key_event() const override { return key; }
    UI_View* pointer_holder() const override { return tracking_view; }
    void set_pointer_holder(UI_View* view) override { tracking_view = view; }
    UI_View* edit_box_view() const override { return focus_view; }
    void set_edit_box_view(UI_View* view) override { focus_view = view; }

protected:
    /// Refreshes one view from parameter `index` (filled by the binding
    /// code). [main-thread, timer-thread & update side of the render/update lock]
    virtual void update_param_view(UI_View* view, int32_t index);
    /// Parameter count of the core (0 without a core).
    int32_t param_count() const;
    /// Runs the work the audio thread queued. [main-thread]
    void drain_queued_changes();
    /// Deletes every view and empties the lists (destruction, failed builds).
    void delete_views();
    bool on_ui_thread() const noexcept { return std::this_thread::get_id() == ui_thread_; }
    /// The frame values as they are now (`frame`).
    View_Frame current_frame();


    UI_Wnd_I* host_ = nullptr;
    bool edit_box_told_ = false;
    bool animating_ = false;
    /// When the first held meter report is due (steady seconds; infinite
    /// while none is held).
    double meter_due_s_ = std::numeric_limits<double>::infinity();
    /// When the next timed change of a view is due (`note_change_in`).
    double change_due_s_ = std::numeric_limits<double>::infinity();
    View_Factory factory_;
    std::vector<UI_View*> views;
    std::array<std::vector<UI_View*>, k_levels> level_views;
    int32_t max_level = 0;
    boost::unordered_flat_map<sz::string, int32_t, Str_Hash, Str_Equal> fonts;
    boost::unordered_flat_map<sz::string, UI_View*, Str_Hash, Str_Equal> views_by_name;
    boost::unordered_flat_map<sz::string, UI_View*, Str_Hash, Str_Equal> views_by_id;
    std::thread::id ui_thread_;
    /// The values of the frame being drawn, and whether one is.
    View_Frame frame_;
    bool in_frame_ = false;
    /// What changed since the last frame was planned: `damage_` in window
    /// pixels, or everything. [main-thread]
    Pixel_Rect damage_;
    bool damage_whole_ = false;
    /// What the views that announced a change for `change_due_s_` cover.
    Pixel_Rect timed_damage_;
    bool timed_whole_ = false;

private:
    void update_mouse_state();
    /// The window's rectangle as the frame draws it.
    Pixel_Rect window_rect();
    /// Draws `v` at `level` (clipped to `area` when not `whole`) and takes
    /// what it announced and drew.
    void draw_view(UI_View* v, int32_t level, bool whole, const Pixel_Rect& area);
    /// The plan `plan_frame` made for the next `render_ui`, taken by it.
    Frame_Plan plan_;
    bool planned_ = false;
    bool plan_takes_timed_ = false;
    /// The view being drawn, and what it announced while drawing.
    UI_View* drawing_view_ = nullptr;
    bool drawing_animates_ = false;
    bool drawing_timed_ = false;
    uint64_t partial_frames_ = 0;
    // Audio-thread hand-over: one flag per parameter and a flag for "every
    // parameter", sized when the views are registered; the audio thread only
    // stores into them.
    std::unique_ptr<std::atomic<uint8_t>[]> queued_;
    int32_t queued_size_ = 0;
    std::atomic<bool> queued_any_{false};
    std::atomic<bool> queued_all_{false};
};

} // namespace QEV::UI

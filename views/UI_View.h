#pragma once
// The base of every view the UI definition creates: a rectangle laid out in
// layout units (1000 across) against a parent and alignment references,
// drawn as an ordered render list, fed with the window's mouse records, and
// driven by named visibility/enable votes and state records.
//
// Threads: constructed, laid out, drawn, given input and destroyed on the UI
// thread. Parameter-driven updates from other threads reach a view only
// under the update side of the window's render/update lock.

#include "foundation/Expr_Object.h"
#include "foundation/Str.h"
#include "ui/UI_Def.h"
#include "views/Render_Ctx.h"
#include "views/UI_State.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QEV::PRM {
class Param;
class Param_Table;
}
namespace QEV::CORE {
struct Vum_Report;
}

namespace QEV::UI {

class View_Host;
class Render_Host;
class RenderView;
struct UI_Mouse_Event;
class RV_Prop;
class UI_Var_Set;

/// View class ids; the view factory sets them through each constructor.
enum View_Type : int32_t {
    k_view_plain = -1,
    k_view_knob = 0,
    k_view_button = 1,
    k_view_data_base = 2,
    k_view_dataset = 3,
    k_view_pos_display = 4,
    k_view_vum = 5,
    k_view_box = 6,
    k_view_text_box = 7,
    k_view_multiband = 8,
    k_view_multistep = 9,
    k_view_menu = 10,
};

/// A named hit rectangle of a view, in layout units from the view's corner.
struct Mouse_Area {
    int32_t shape = 0;               ///< 0 "rect"; other shapes are never tested
    std::vector<float> rect;         ///< x, y, w, h; fewer than 4 numbers: never inside
    bool inside = false;
    std::array<float, 2> area_pos_px{};
    std::array<float, 2> area_size_px{};
    std::array<float, 2> local_px{};
    std::array<float, 2> local_norm{};
};

/// The command list of one view event. Events are kept apart by name and
/// qualifier: "val(0)" and "val(1)" are two events, each with its commands.
struct View_Event {
    sz::string name;       ///< the key before its first "("
    sz::string qualifier;  ///< between the first "(" and the last ")"; "" without brackets
    std::vector<UI_Event_Cmd> commands;
};

/// A reaction to one UI variable ("/on_var/<variable>").
struct Var_Binding {
    sz::string variable;
    sz::string compare;    ///< "/val"
    UI_Event_Cmd cmd_t;    ///< run when the variable's text equals `compare` ("" word: none)
    UI_Event_Cmd cmd_f;    ///< run otherwise
};

/// The skin path of `key` under a view's node: `node` + `key` (a key starts
/// with "/", as "/layout/pos" or "/render/" + an entry name).
sz::string node_path(std::string_view node, std::string_view key);

/// A variable's text for a skin value: the computed text of the UI variable
/// named exactly `text` (its raw text until computed), else `text` itself.
sz::string get_ui_var_text(const UI_Var_Set* vars, std::string_view text);

/// Splits at the characters of `delims` that stand outside brackets (`brackets`
/// = opening and closing character; fewer than two: an empty result). Each
/// piece is trimmed of the characters of `trim` and kept when not empty.
Str_List split_top_level(std::string_view text, std::string_view delims, std::string_view brackets,
                         std::string_view trim);

/// Largest number of parameter keys one "make_list(" may produce.
inline constexpr int32_t k_make_list_max = 4096;

/// The parameter keys of a "/param" value: "make_list(fmt, a, b[, c, d])"
/// (the format must hold exactly one, or with five items two, integer
/// conversions and nothing else; others are refused with a "skin" line),
/// "make_list_by_base_id(base[, i0, i1, i2])" (needs `params`), or a comma
/// list. A range of more than `k_make_list_max` keys is refused.
Str_List make_param_names(std::string_view value, const PRM::Param_Table* params);

/// What the window reads of a level meter view to time and format the
/// reports it hands over (`UI_View::meter_settings`).
struct Meter_View_Settings {
    bool decibels = false;       ///< texts in decibels, else in percent
    float peak_decay_s = 0.0f;    ///< peak release time
    float peak_hold_s = 0.0f;     ///< peak hold time
    float bar_refresh_s = 0.0f;   ///< least time between two bar reports
    float text_refresh_s = 0.0f;  ///< least time between two text reports
};

/// One render property of a render entry with its slot and state conditions.
struct Render_Prop_Entry {
    sz::string path;
    sz::string name;
    int32_t embed = 0;  ///< element slot, 0..Render_Ctx::k_slots-1
    std::map<sz::string, UI_State, Str_Less> conditions;
    std::unique_ptr<RV_Prop> prop;
    RenderView* rv = nullptr;  ///< the entry's render view, not owned
};

/// One entry of a view's render list.
struct Render_Entry {
    std::vector<Render_Prop_Entry> props;
    std::unique_ptr<RenderView> rv;
    std::map<sz::string, int32_t, Str_Less> item_keys;
    Render_Entry();
    Render_Entry(Render_Entry&&) noexcept;
    Render_Entry& operator=(Render_Entry&&) noexcept;
    ~Render_Entry();
};

class UI_View {
public:
    explicit UI_View(View_Host* wnd);
    virtual ~UI_View();
    UI_View(const UI_View&) = delete;
    UI_View& operator=(const UI_View&) = delete;

    // ---- virtual operations (base behaviour) ---------------------------
    /// One mouse record (read from the window); true when the pointer is
    /// inside and the record ran to its end.
    virtual bool process_mouse();
    /// A mouse record a view of a higher level consumed: the pointer is not
    /// over this view, so a hover look or an entered state it shows ends.
    void process_mouse_covered();
    virtual void on_tracking_changed() {}
    virtual void on_wheel_gesture() {}
    virtual void on_hover_changed() {}
    /// Runs the view's click commands (count 1 or 2).
    virtual void onMouseClickedDown(int32_t count);
    virtual void onMouseClickedUp() {}
    virtual void onMouseWheel() {}
    virtual void onMouseMotion() {}
    virtual void onMouseEnter() {}
    virtual void onMouseExit() {}
    virtual bool on_key_event() { return false; }
    virtual void on_layout_done() {}
    virtual void on_layout_begin() {}
    virtual bool on_rendered() { return true; }
    /// Called on the UI thread before a visible view draws its render list.
    virtual void on_render_begin() {}
    /// Fills a render view from the view's state before it is drawn.
    virtual void update_render_view(RenderView* /*rv*/, Render_Ctx& /*ctx*/) {}
    virtual UI_View* as_view() { return this; }
    /// Reads the view node `node_name` of view file `file_key`, then its
    /// render list; false (logged under "skin") when the view is unusable.
    virtual bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name);
    virtual void apply_value(int32_t /*param*/, float /*value*/) {}
    virtual void on_value_applied() {}
    virtual void update_text();
    /// A text of the view was drawn cut short (`cut`) or whole: while it is
    /// cut, the tooltip (the help line) shows `full`; once it is whole again
    /// the view's own tooltip comes back. [main-thread]
    void show_cut_text(bool cut, std::string_view full);
    /// Closes an open edit box; mode 2 stores the text, 0 stores it when the
    /// box saves on close, others discard.
    virtual void close_edit_box(int32_t /*mode*/) {}
    virtual void on_focus_lost() {}
    virtual void on_edit_enabled_changed() {}
    virtual void on_component_visibility_changed() {}
    /// Hides a modal view once the window has built every view.
    virtual void on_ui_built();
    virtual void open_edit_box() {}
    /// The level meter's bar report, handed over by the window on the UI
    /// thread at the start of a frame (the level meter view overrides it).
    /// True when what the view draws changed.
    virtual bool on_meter_report(const CORE::Vum_Report& /*report*/) { return false; }
    /// The settings of a level meter view, for the window that feeds it;
    /// false (`out` untouched) for a view that is no level meter.
    virtual bool meter_settings(Meter_View_Settings& /*out*/) const { return false; }

    // ---- what the window asks of a view that shows a text ------------------
    /// True for a view whose text the window may write (meter texts, the
    /// tooltip) and whose edit box a command may open.
    virtual bool takes_text() const { return false; }
    /// Writes the text the view shows; nothing on a view that takes no text.
    virtual void write_text(std::string_view /*t*/) {}
    /// What `write_text` wrote last; empty on a view that takes no text.
    virtual std::string_view shown_text() const { return {}; }
    /// Whether the user may open the view's edit box ("enable_view_edit_box").
    virtual void enable_edit_box(bool /*on*/) {}
    /// Shows the current value of the view's bound parameter `p` (index
    /// `param_id`, `number` its value as a number) in the view's texts and
    /// value; the display text is computed into `p`. Nothing by default.
    virtual void show_param_value(PRM::Param& /*p*/, int32_t /*param_id*/, float /*number*/) {}

    /// Builds the render list from the node's "/render" section. False at
    /// the first error (logged), with what was built kept for `release`.
    bool load_render_list(const UI_Def& def, std::string_view file_key, std::string_view node_name);

    // ---- layout -------------------------------------------------------
    /// Resolves `parent` and `align_ref` by string id through the window.
    void update_layout_ref_views();
    /// Lays the view out, its parent and alignment references first. A
    /// reference cycle is cut: a view met again while its own layout is in
    /// progress is not entered twice (logged under "skin").
    void update_layout(int32_t depth);
    void enable_all_mouse_events();

    // ---- votes ----------------------------------------------------------
    void set_visible(int32_t vote, std::string_view key, std::string_view sub);
    void set_enabled(int32_t vote, std::string_view key, std::string_view sub);
    void set_modal_visible(int32_t on);

    // ---- render ---------------------------------------------------------
    /// Draws the view when it is visible and on `level`; true always.
    bool render(int32_t level);
    void render_views();
    /// Deletes every render view and property and empties the list.
    void release();
    /// Resolves every render property's font through `w`'s language and
    /// font set (language or font set changed). [main-thread]
    void resolve_render_fonts(Render_Host& w);
    /// Parses every render property's paint afresh through `w`'s current
    /// theme: no paint slot of the theme before is kept. [main-thread]
    void parse_render_paints(Render_Host& w);
    /// Resolves every render property's colours through `w`'s current theme.
    /// [main-thread]
    void parse_render_colors(Render_Host& w);
    /// Recomputes every render property's drawn colours from the colour
    /// preferences (arguments as `RV_Prop::apply_color_adjust`). [main-thread]
    void adjust_render_colors(float a, float b, float c, const float* group_hue, const float* group_sat,
                              const float* group_light, int32_t groups);
    RenderView* find_render_view(std::string_view name) const;
    void set_render_views_visible_by_tag(std::string_view text, bool flag);
    /// State of instance (col, row) of instance table `name`; null when the
    /// table is absent or the instance outside it.
    UI_State* get_cell_state(std::string_view name, int32_t col, int32_t row);
    UI_State* get_render_item(std::string_view name, int32_t col, int32_t row) { return get_cell_state(name, col, row); }
    /// Adds an instance table of cols x rows instances (replacing one of that name).
    Render_Item& add_container(std::string_view name, int32_t cols, int32_t rows);

    // ---- picture area ---------------------------------------------------
    /// The view's rectangle in window pixels, rounded outward.
    Pixel_Rect pixel_rect() const;
    /// Where the view's picture may lie: its rectangle, the element
    /// rectangles of its last layout with the soft edge a box grows by, and
    /// `drawn_px`, all with `k_picture_margin_px` around.
    Pixel_Rect picture_bounds() const;
    /// What the view shows changed: marks `picture_bounds` changed through
    /// the window (`View_Host::mark_region_changed`). [main-thread]
    void mark_picture_changed();
    /// Pixels of anti-aliasing allowed around every part of a picture.
    static constexpr int32_t k_picture_margin_px = 2;
    /// What the view's vector drawing covered the last time it drew
    /// (measured by the window); empty before its first draw.
    Pixel_Rect drawn_px;

    // ---- mouse and state ------------------------------------------------
    /// Inclusive rectangle test in window pixels.
    bool hit_test(float x, float y) const;
    int32_t get_view_state(int32_t index);
    bool set_view_state(int32_t index, int32_t value);
    bool toggle_param_lock();
    /// The record under `key`, created (flags cleared) when missing.
    UI_State& state(std::string_view key);
    int32_t get_slot_param_id() const;
    /// Selects slot `i` when 0 <= i < number of bound parameters.
    void set_param_slot(int32_t i);
    /// First slot whose parameter key is `key`, -1 when none.
    int32_t find_param_slot(std::string_view key) const;
    /// Warp expression `index` (0 or 1) at x when compiled; x otherwise.
    float warp_value(float x, int32_t index);

    // ---- events and variable bindings -----------------------------------
    /// The event of that name and qualifier; null when the view has none.
    const View_Event* find_event(std::string_view name, std::string_view qualifier = {}) const;
    /// Runs the bindings of variable `var` (every binding when empty) against
    /// the window's assigned UI values; true always.
    bool on_var_changed(std::string_view var);
    /// Runs the binding's command for `equal` (only "set_visible" acts).
    void exec_on_var_cmd(const Var_Binding& binding, bool equal);
    /// Runs one command list of a click event (see `onMouseClickedDown`).
    void run_click_cmds(const std::vector<UI_Event_Cmd>& commands);

    View_Host* window() const noexcept { return wnd; }

    // ---- fields -----------------------------------------------------------
    int32_t type_id = k_view_plain;
    int32_t param_slot = 0;
    int32_t lang_index = 0;
    std::array<float, 2> pos{};
    std::array<float, 2> size{};
    std::array<float, 2> layout_pos{};
    std::array<float, 2> layout_size{};
    std::array<float, 2> size_override{};
    std::array<int32_t, 2> align_mode{};
    std::array<sz::string, 2> align_ref_name;
    int32_t param_ui = 0;
    float alpha = 1.0f;
    int32_t layout_done = 0;
    sz::string parent_name;
    UI_View* parent = nullptr;
    std::array<UI_View*, 2> align_ref{};
    float view_value = 0.0f;
    int32_t bipolar = 0;
    int32_t modal = 0;
    int32_t level = 0;
    std::vector<int32_t> param_ids;
    Str_List param_names;
    sz::string modal_owner;
    std::map<sz::string, Mouse_Area, Str_Less> mouse_areas;
    std::map<sz::string, UI_State, Str_Less> states;
    std::map<sz::string, Render_Item, Str_Less> containers;
    std::vector<View_Event> events;
    std::map<sz::string, Var_Binding, Str_Less> var_bindings;
    /// "/warp": two expressions over "x" (0 display, 1 drag), uncompiled when absent.
    std::array<Expr_Object<float>, 2> warp;
    std::array<bool, 2> warp_compiled{};
    std::vector<Render_Entry> render_list;
    bool mouse_live = true;
    bool edit_enabled = true;
    std::map<sz::string, int32_t, Str_Less> visibility;
    bool visible = true;
    std::map<sz::string, int32_t, Str_Less> enables;
    bool enabled = true;
    sz::string str_id;
    sz::string name;
    bool mouse_on = false, motion_on = false, click_on = false, wheel_on = false, hover_on = false,
         capture_on = false;
    std::array<float, 2> press_offset{};
    std::array<float, 2> drag_delta{};
    bool hovered = false;
    bool wheel_active = false;
    int64_t last_wheel_ms = 0;
    Str_List tags;
    sz::string tooltip_key;
    sz::string tooltip_text;
    bool tooltip_shows_cut_text = false;  ///< `tooltip_text` is a cut text in full

protected:
    /// The window that hosts the view, seen through what views use of it.
    View_Host* wnd;

private:
    /// Enter/exit hooks when the pointer came in or went out.
    void update_hover(bool inside);
    /// The "mouseover" state and the tooltip on a move (not while a view
    /// tracks the pointer or a modal view is open).
    void update_mouseover(const UI_Mouse_Event& m, bool inside);
    // The steps of `load`, in its order; `Key_Reader` (UI_View_Load.cpp)
    // reads the view's keys under its node.
    struct Key_Reader;
    void read_layout(const Key_Reader& r);
    void read_params_and_tags(const Key_Reader& r);
    bool read_warps(const Key_Reader& r);
    void read_identity(const Key_Reader& r);
    void read_viewsets(const Key_Reader& r);
    void read_level_alpha_mouse(const Key_Reader& r);
    void read_containers(const Key_Reader& r);
    bool read_mouse_areas(const Key_Reader& r);
    // The steps of `load_render_list` for one entry at `path`: its render
    // view read and placed at its level (null after an error), then its
    // properties and each property's state conditions.
    Render_Entry* read_render_view(const UI_Def& def, std::string_view file_key, std::string_view path,
                                   const sz::string& entry, std::string_view type_text, std::vector<bool>& taken,
                                   int32_t& counter);
    bool read_render_props(const UI_Def& def, const Skin_Node& root, std::string_view file_key,
                           std::string_view path, std::string_view type_text, Render_Entry& e);
    int32_t read_prop_conditions(const UI_Def& def, const Skin_Node& root, std::string_view path,
                                 Render_Prop_Entry& pe);
    bool read_events(const UI_Def& def, const Skin_Node& root, std::string_view file_key, std::string_view node);
    bool read_var_bindings(const UI_Def& def, const Skin_Node& root, std::string_view file_key,
                           std::string_view node);
    /// `set_modal_visible` over the owner tree; `seen` ends cycles.
    void set_modal_visible_from(int32_t on, std::string_view key, std::vector<const UI_View*>& seen);
    /// 1 while this view's layout is being computed (cycle guard).
    bool layout_busy_ = false;
};

} // namespace QEV::UI

#pragma once
// The band editor: over a curve display, a frequency range cut into bands by
// movable splits. Each band has a level (P[0], a y-axis value) and two edge
// parameters (P[1], P[2], 0..1); each split a frequency and a split value.
// The product UI fills the band list through the setters and is told of
// every user edit through the window's `on_view_data_changed`.
//
// Threads: the setters run on the product's refresh thread (the update timer
// or the UI thread); drawing and the mouse rules on the UI thread. The band
// list, NB and NS are guarded by `bands_lock_`. The band and split cells are
// reshaped only on the UI thread: a rebuild from another thread marks them
// and the UI thread applies it before the view draws or handles the mouse.

#include "views/UI_View_Dataset.h"

#include <deque>
#include <vector>

namespace QEV::UI {

class RV_Prop_Text;

struct MBE_Band {
    float edge_freq = 0.0f;
    float split_val = 0.0f;
    float unused0 = 0.0f, unused1 = 0.0f, unused2 = 0.0f;
    float P[3] = {0.0f, 0.0f, 0.0f};
    float unused3 = 0.0f;
};

/// Hit-test result of the band editor (-1: none).
struct MBE_Hit {
    int32_t iS = -1;
    int32_t iB = -1;
    int32_t iB_S = -1;
    bool b_bn_drag = false;
};

class UI_View_Multiband_Edit : public UI_View_Dataset {
public:
    explicit UI_View_Multiband_Edit(View_Host* wnd);
    ~UI_View_Multiband_Edit() override;

    // ---- product UI --------------------------------------------------------
    /// Empties the list, appends n zero bands, then `on_num_bands`.
    void set_num_bands(int32_t n);
    void set_freq_val(int32_t i, float f);
    void set_band_param(int32_t i, int32_t k, float v);
    float get_freq_val(int32_t i);
    float get_band_param(int32_t i, int32_t k);
    /// NB and NS from the list, the last edge 24000, and a request to rebuild
    /// the cells (applied on the UI thread).
    void on_num_bands();
    int32_t band_count();
    /// A copy of the band list. [any-thread]
    std::vector<MBE_Band> get_bands();
    /// Rebuilds the band and split cells when a rebuild is pending. [main-thread]
    void apply_band_cells();

    // ---- view overrides --------------------------------------------------------
    void onMouseClickedDown(int32_t count) override;
    void onMouseClickedUp() override;
    void onMouseWheel() override;
    void onMouseMotion() override;
    void onMouseExit() override;
    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    void on_render_begin() override;

    /// Hit test at a position of the "band" area (x from the left, y from the top).
    MBE_Hit hit_test_bands(float x, float y);
    float band_left_pos(int32_t i);
    float band_right_pos(int32_t i);

    int32_t edit_mode = 0;
    int32_t NB = 0;
    int32_t NS = 0;
    std::array<int32_t, 2> band_num_limit{1, 16};
    std::array<float, 2> freq_limit{20.0f, 24000.0f};
    float split_line_width = 0.05f;
    Format_Rule_List split_text_fmt;
    float drag_start_value = 0.0f;
    std::array<float, 2> drag_start_px{};
    int32_t drag_edge = 0;
    bool edit_num_bands = false;
    bool band_param_mode = false;
    bool band_drag_on = false;
    int32_t band_drag_band = -1;
    int32_t band_drag_split = -1;
    std::array<float, 2> band_drag_start{};
    float band_drag_level_pos = 0.0f;
    float band_drag_split_pos = 0.0f;

protected:
    /// Stores the current parameter values as an undo step (the core's ring).
    virtual void push_undo_step();

private:
    UI_State* band_state(int32_t i);
    UI_State* split_state(int32_t i);
    void update_band_item(int32_t i);
    void update_split_item(int32_t i);
    /// Puts split i's frequency label right of its line, or left of it when
    /// the label would run past the plot's right edge. [main-thread]
    void place_split_text(RenderView& rv, RV_Prop_Text& p, int32_t i, Axis_Record* x);
    void update_hover(int32_t iS, int32_t iB, bool b_bn_drag);
    void add_split(float f);
    void remove_split(int32_t s);
    void notify();
    void set_cursor(int32_t id);
    void clear_marks(bool hover);
    Mouse_Area& band_area() { return mouse_areas["band"]; }
    /// x / y position of a value on the current axes (0 without the axis).
    /// Taken under the record's lock, since the refresh thread may move the
    /// bounds or the warp meanwhile.
    static float to_pos(Axis_Record* a, float v);
    static float to_val(Axis_Record* a, float p);
    bool level_band(Axis_Record* y, int32_t b, float py) const;
    void on_num_bands_locked();
    void rebuild_cells();

    // Steps of the mouse rules, called with `bands_lock_` held. The press
    // steps return true when the press was theirs; the motion steps when a
    // band value changed.
    /// A single press takes the first of these it falls on: a split's value
    /// (edit mode 1), a band edge's value, a band's level, the whole band, a
    /// split line.
    void press_once(const MBE_Hit& h, float x, float y, Axis_Record* xa, Axis_Record* ya);
    /// Edit mode 1: a press on the level line of a band beside the split
    /// under the pointer drags that split's value.
    bool press_split_level(const MBE_Hit& h, float y, Axis_Record* ya);
    /// A press on the level line near a band's edge drags the edge's value.
    bool press_band_edge(const MBE_Hit& h, float x);
    void start_value_drag(int32_t band, int32_t edge, float start_value);
    /// The whole band: its level and the split on the pressed side follow the pointer.
    void start_band_drag(const MBE_Hit& h, Axis_Record* xa, Axis_Record* ya);
    /// The split whose line is nearest to x, when close enough; -1 for none.
    int32_t nearest_split(float x, Axis_Record* xa);
    bool drag_band(const Mouse_Area& a, Axis_Record* xa, Axis_Record* ya);
    /// The dragged edge value follows the pointer's vertical travel (Shift finer).
    bool drag_edge_value(int32_t band);
    /// No drag: hover looks, then a tracked band level or split follows the pointer.
    bool track_pointer(const Mouse_Area& a, Axis_Record* xa, Axis_Record* ya);
    /// The tracked split t follows the pointer (x across the band area, 0..1).
    void move_tracked_split(int32_t t, float x, Axis_Record* xa);

    std::recursive_mutex bands_lock_;
    std::deque<MBE_Band> bands;
    std::atomic<bool> cells_dirty_{false};
    /// Each split label element's offset from its line and text alignment
    /// as the skin gave them (the labels are moved per split while drawn).
    struct Split_Text_Place {
        const RV_Prop_Text* prop = nullptr;
        float dx = 0.0f;
        int32_t align = 0;
        int32_t anchor = 0;
    };
    std::vector<Split_Text_Place> split_text_place_;
};

} // namespace QEV::UI

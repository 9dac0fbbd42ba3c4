// The band editor: band lists and cells for 1..5 bands, geometry, loading,
// and scripted mouse sequences per editing gesture, checking the band list,
// the undo steps and the notifications.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Fakes.h"
#include "views/UI_View_Multiband_Edit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace uitest;
using namespace QEV::UI;

// Stands in for the window and records what the editor reports to it. Tests count the notes to see
// whether an edit was announced. The cursor starts at -1, so a later 0 proves that the editor
// really reset it.
class Note_Wnd : public Test_Wnd {
public:
    void on_view_data_changed(UI_View*, const sz::string& text) override { notes.emplace_back(text.c_str()); }
    void set_cursor(int32_t id) override { cursor = id; }
    std::vector<std::string> notes;
    int32_t cursor = -1;
};

// Replaces the undo hook with a counter and does not call the base, so a test sees how often an
// undo step was requested, not what such a step would hold.
class Counted_Editor : public UI_View_Multiband_Edit {
public:
    using UI_View_Multiband_Edit::UI_View_Multiband_Edit;
    int32_t undo = 0;

protected:
    void push_undo_step() override { ++undo; }
};

// The numbers are chosen for mental arithmetic. The area is 1000 by 100 pixels, x runs from 0 to
// 10000 Hz and y from level 1 at the top to 0 at the bottom. A pointer at x 0.3, y 0.6 therefore
// means 3000 Hz and level 0.4.
const char* k_body = R"Y(
  axis(X):
    freq:
      bounds: [0, 10000]
  axis(Y):
    level:
      bounds: [0, 1]
  container:
    item_band: {size: [1, 1], layout: "pos_x=custom, size_x=custom"}
    item_split: {size: [1, 1], layout: "pos_x=custom"}
  mouse_area:
    band: "rect(0, 0, 1000, 100)"
  render:
    band_box:
      type: shape
      prop:
        p0:
          pattern: "view(enabled=1); item_band(enabled=1)"
    split_line:
      type: shape
      prop:
        p0:
          pattern: "view(enabled=1); item_split(enabled=1)"
)Y";

// Loads one editor and drives it by calling its mouse handlers directly. The window must be
// declared before the view, because members are initialised in declaration order and the view is
// given the window's address.
struct Editor {
    Note_Wnd wnd;
    std::unique_ptr<Yaml_Root> yaml;
    UI_Def def;
    Counted_Editor view{&wnd};
    bool ok = false;
    std::string log;

    explicit Editor(const std::string& extra = "") {
        // The extra text lands between the type line and the shared body, so each of its lines
        // needs two spaces of indent and a closing newline to stay valid YAML at that level.
        yaml = std::make_unique<Yaml_Root>("v:\n  type: multiband_edit\n" + extra + k_body);
        def.view_roots["f"] = yaml->root;
        // Capturing starts just before the load, so a failed ASSERT_TRUE(e.ok) can print what the
        // loader logged.
        Log_Capture capture;
        ok = view.load(def, "f", "v");
        log = capture.text();
    }
    /// Bands with splits at the given frequencies and levels.
    void bands(const std::vector<float>& splits, const std::vector<float>& levels) {
        // The count must be set first, since setting it empties the list and would wipe
        // frequencies and levels written earlier. It comes from the levels, so pass one split
        // fewer than levels; the last band keeps its own edge at 24000.
        view.set_num_bands(static_cast<int32_t>(levels.size()));
        for (std::size_t i = 0; i < splits.size(); ++i) view.set_freq_val(static_cast<int32_t>(i), splits[i]);
        for (std::size_t i = 0; i < levels.size(); ++i) view.set_band_param(static_cast<int32_t>(i), 0, levels[i]);
        // Setting the count leaves the drawn cells as they were. Applying them here lets a test
        // press on bands and splits without rendering first.
        view.apply_band_cells();
    }
    // Sets the pointer twice, normalised in the area and in window pixels, because some gestures
    // depend on the pixel position. The factors 1000 and 100 must match the rect in the YAML body.
    void at(float x, float y, bool inside = true) {
        Mouse_Area& a = view.mouse_areas["band"];
        a.local_norm = {x, y};
        a.inside = inside;
        wnd.mouse.x = x * 1000.0f;
        wnd.mouse.y = y * 100.0f;
    }
    // The position is set before the handler runs, since the handler takes no coordinates. The
    // count is the click count, so 2 makes a double click.
    void press(int32_t count, float x, float y) {
        at(x, y);
        wnd.mouse.pressed = 1;
        wnd.mouse.button = 0;
        view.onMouseClickedDown(count);
    }
    void move(float x, float y) {
        at(x, y);
        view.onMouseMotion();
    }
    void release() {
        wnd.mouse.pressed = 0;
        view.onMouseClickedUp();
    }
    // The result includes the last band's edge, which is no split: n bands give n values, ending
    // in 24000 in these tests.
    std::vector<float> edges() {
        std::vector<float> out;
        for (const MBE_Band& b : view.get_bands()) out.push_back(b.edge_freq);
        return out;
    }
    UI_State& cell(const char* c, int32_t i) { return view.containers.at(c).states.at(static_cast<std::size_t>(i)); }
};

// ---- band lists and cells -----------------------------------------------------

class BandList : public testing::TestWithParam<int32_t> {};
TEST_P(BandList, CountsCellsAndLastEdge) {
    const int32_t n = GetParam();
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.view.set_num_bands(n);
    // The 0.5 is a marker: if the second call with the same count kept the old records, the level
    // read below would still be 0.5 and not 0.
    e.view.set_band_param(0, 0, 0.5f);
    e.view.set_num_bands(n);  // the same count still empties the list
    EXPECT_EQ(e.view.NB, n);
    EXPECT_EQ(e.view.NS, n - 1);
    EXPECT_FLOAT_EQ(e.view.get_band_param(0, 0), 0.0f);
    EXPECT_EQ(e.view.containers.at("item_band").count, 1);  // cells change on the UI thread
    e.view.on_render_begin();
    const Render_Item& b = e.view.containers.at("item_band");
    const Render_Item& s = e.view.containers.at("item_split");
    ASSERT_EQ(b.count, n);
    ASSERT_EQ(s.count, n - 1);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(b.states[static_cast<std::size_t>(i)].get(UI_State::band), i);
    for (int32_t i = 0; i < n - 1; ++i) EXPECT_EQ(s.states[static_cast<std::size_t>(i)].get(UI_State::split), i);
    EXPECT_FLOAT_EQ(e.view.get_bands().back().edge_freq, 24000.0f);
    // Requests outside the ranges do nothing or give 0.
    e.view.set_freq_val(n - 1, 5.0f);
    // Index n - 1 names the last band, whose edge is not an editable split. With n = 1 there is no
    // split at all, so even index 0 is refused.
    EXPECT_FLOAT_EQ(e.view.get_bands().back().edge_freq, 24000.0f);
    EXPECT_FLOAT_EQ(e.view.get_freq_val(n - 1), 0.0f);
    e.view.set_band_param(n, 0, 1.0f);
    e.view.set_band_param(0, 3, 1.0f);
    EXPECT_FLOAT_EQ(e.view.get_band_param(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(e.view.get_band_param(n, 0), 0.0f);
    if (n >= 2) {
        e.view.set_freq_val(0, 123.0f);
        EXPECT_FLOAT_EQ(e.view.get_freq_val(0), 123.0f);
    }
}
INSTANTIATE_TEST_SUITE_P(Bands, BandList, testing::Values(1, 2, 3, 4, 5));

TEST(BandEdit, GeometryOfBandBoxesAndSplitLines) {
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({100, 1000, 5000}, {0.1f, 0.2f, 0.3f, 0.4f});
    e.view.render_views();
    const Render_Item& b = e.view.containers.at("item_band");
    const Render_Item& s = e.view.containers.at("item_split");
    // Band 1 runs from 100 to 1000 Hz, 0.01 to 0.1 on the axis. Each side next to a split gives up
    // half a split line, 0.025, so the box starts at 0.035 and is 0.075 - 0.035 = 0.04 wide.
    EXPECT_NEAR(b.inst_x[1], 0.035f, 1e-6);
    EXPECT_NEAR(b.inst_w[1], 0.04f, 1e-6);
    // The outer sides have no split line and so no inset: the first box starts at exactly 0 and
    // the last ends at 1, although its edge of 24000 Hz lies beyond the axis.
    EXPECT_NEAR(b.inst_x[0], 0.0f, 1e-6);
    EXPECT_NEAR(b.inst_x[3] + b.inst_w[3], 1.0f, 1e-6);
    EXPECT_NEAR(s.inst_x[1], 0.075f, 1e-6);
    EXPECT_NEAR(e.view.band_left_pos(1), 0.01f, 1e-6);
    EXPECT_NEAR(e.view.band_right_pos(3), 1.0f, 1e-6);
}

TEST(BandEdit, LoadReadsLimitsAndInitialBands) {
    Editor e("  edit_num_bands: 1\n  edit_mode: filter\n  band_num_limit: [2, 6]\n  init_band_num: 3\n"
             "  freq_limit: [20000, 20]\n  split_line_width: [0.1]\n  split_line(text.format): \"%.0f\"\n");
    ASSERT_TRUE(e.ok) << e.log;
    EXPECT_TRUE(e.view.edit_num_bands);
    EXPECT_EQ(e.view.edit_mode, 1);
    EXPECT_EQ(e.view.band_num_limit, (std::array<int32_t, 2>{2, 6}));
    EXPECT_EQ(e.view.NB, 3);
    // The limits are given high to low in the YAML and must come out in ascending order.
    EXPECT_EQ(e.view.freq_limit, (std::array<float, 2>{20.0f, 20000.0f}));
    EXPECT_FLOAT_EQ(e.view.split_line_width, 0.1f);
    EXPECT_FALSE(e.view.split_text_fmt.empty());
    EXPECT_EQ(e.view.type_id, k_view_multiband);
    Editor other("  edit_mode: eq\n");
    EXPECT_EQ(other.view.edit_mode, -1);
}

// ---- mouse gestures ---------------------------------------------------------------

struct Double_Case {
    const char* name;
    float x;
    int32_t min_bands;
    std::vector<float> expect_edges;
    int32_t undo;
};
class DoubleClick : public testing::TestWithParam<Double_Case> {};
// The first split sits at 0.5. A click at 0.512 still hits and removes it, while 0.513 misses and
// adds one at 5130 Hz. The height 0.9 keeps the click away from the level lines at 0.5.
TEST_P(DoubleClick, AddsOrRemovesASplit) {
    const Double_Case& c = GetParam();
    Editor e("  edit_num_bands: 1\n");
    ASSERT_TRUE(e.ok) << e.log;
    e.view.band_num_limit = {c.min_bands, 4};
    e.bands({5000, 8000}, {0.5f, 0.5f, 0.5f});
    e.press(2, c.x, 0.9f);
    EXPECT_EQ(e.edges(), c.expect_edges);
    EXPECT_EQ(e.view.undo, c.undo);
    // Notices are expected to match undo steps one for one, so a refused edit must produce
    // neither.
    EXPECT_EQ(e.wnd.notes.size(), static_cast<std::size_t>(c.undo));
    EXPECT_EQ(e.view.containers.at("item_band").count, static_cast<int32_t>(c.expect_edges.size()));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleClick,
    testing::Values(Double_Case{"near_split_removes", 0.512f, 1, {8000, 24000}, 1},
                    Double_Case{"just_outside_adds", 0.513f, 1, {5000, 5130, 8000, 24000}, 1},
                    Double_Case{"left_edge_clamped_to_low_limit", 0.0f, 1, {20, 5000, 8000, 24000}, 1},
                    Double_Case{"remove_at_min_does_nothing", 0.5f, 3, {5000, 8000, 24000}, 0}),
    [](const testing::TestParamInfo<Double_Case>& i) { return std::string(i.param.name); });

TEST(BandEdit, AddingAtTheMaximumOrBeyondEveryEdgeChangesNothing) {
    Editor e("  edit_num_bands: 1\n");
    ASSERT_TRUE(e.ok) << e.log;
    e.view.band_num_limit = {1, 3};
    e.bands({5000, 8000}, {0.5f, 0.5f, 0.5f});
    e.press(2, 0.3f, 0.9f);  // three bands: at the maximum
    EXPECT_EQ(e.view.NB, 3);
    // An x axis reaching past the last edge: the split lands above every
    // band edge and nothing is inserted, so no undo step and no notice.
    e.view.band_num_limit = {1, 8};
    e.view.freq_limit = {20.0f, 30000.0f};
    // With the axis stretched to 30000 Hz, a click at 0.9 means 27000 Hz, above the last edge of
    // 24000. The band limit is raised to 8 first, so that the maximum is not what stops the
    // insertion.
    e.view.set_axis_bounds("freq", 0, 0.0f, 30000.0f);
    e.press(2, 0.9f, 0.9f);
    EXPECT_EQ(e.view.NB, 3);
    EXPECT_EQ(e.view.undo, 0);
    EXPECT_TRUE(e.wnd.notes.empty());
}

TEST(BandEdit, SingleBandDoubleClickAddsASplit) {
    Editor e("  edit_num_bands: 1\n");
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({}, {0.5f});
    e.press(2, 0.3f, 0.9f);
    EXPECT_EQ(e.edges(), (std::vector<float>{3000, 24000}));
}

TEST(BandEdit, SplitDragMovesSwapsAndKeepsTheListSorted) {
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({1000, 3000, 6000}, {0.1f, 0.2f, 0.3f, 0.4f});
    e.press(1, 0.6f, 0.5f);  // on split 2
    EXPECT_EQ(e.cell("item_split", 2).get(UI_State::tracking), 1);
    // The undo step is taken at the press, before any movement, and the count is still 1 at the
    // end: one gesture gives one step, however many moves it has.
    EXPECT_EQ(e.view.undo, 1);
    e.move(0.5f, 0.5f);
    EXPECT_EQ(e.edges(), (std::vector<float>{1000, 3000, 5000, 24000}));
    e.move(0.05f, 0.5f);  // past split 1 and split 0 at once: exchanged, then sorted
    // Split 2 goes to 500 Hz and is exchanged with split 1, giving 1000, 500, 3000, which sorting
    // turns into 500, 1000, 3000. Tracking stays on index 1, by then the 1000 Hz edge, so the next
    // move takes that one to 1500.
    EXPECT_EQ(e.edges(), (std::vector<float>{500, 1000, 3000, 24000}));
    EXPECT_EQ(e.cell("item_split", 2).get(UI_State::tracking), 0);
    EXPECT_EQ(e.cell("item_split", 1).get(UI_State::tracking), 1);
    EXPECT_FLOAT_EQ(e.view.get_band_param(0, 0), 0.2f);  // records move with their edges when sorted
    e.move(0.15f, 0.5f);  // the tracked split moves on
    EXPECT_EQ(e.edges(), (std::vector<float>{500, 1500, 3000, 24000}));
    EXPECT_EQ(e.wnd.notes.size(), 3u);
    e.release();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.cell("item_split", i).get(UI_State::tracking), 0);
    EXPECT_EQ(e.wnd.cursor, 0);
    EXPECT_EQ(e.view.undo, 1);
}

TEST(BandEdit, LevelDragFollowsThePointer) {
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({5000}, {0.4f, 0.8f});
    e.press(1, 0.2f, 0.6f);  // on band 0's level line (1 - 0.4)
    EXPECT_EQ(e.cell("item_band", 0).get(UI_State::tracking), 1);
    // The level is one minus the height, so 0.3 gives 0.7. The sideways movement has no effect in
    // this gesture.
    e.move(0.25f, 0.3f);
    EXPECT_NEAR(e.view.get_band_param(0, 0), 0.7f, 1e-6);
    EXPECT_EQ(e.view.undo, 1);
    EXPECT_EQ(e.wnd.notes.size(), 1u);
    // Leaving the area ends the drag just as a release would, and also clears the hover mark.
    e.view.onMouseExit();
    EXPECT_EQ(e.cell("item_band", 0).get(UI_State::tracking), 0);
    EXPECT_EQ(e.cell("item_band", 0).get(UI_State::mouseover), 0);
}

struct Band_Drag_Case {
    const char* name;
    uint8_t shift, ctrl, super;
    float expect_level;
    float expect_split;
};
class BandDrag : public testing::TestWithParam<Band_Drag_Case> {};
TEST_P(BandDrag, MovesLevelAndNearestSplit) {
    const Band_Drag_Case& c = GetParam();
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({4000, 8000}, {0.5f, 0.5f, 0.5f});
    // Band 1 spans 0.4 to 0.8 with its middle at 0.6, so 0.55 picks the split on its left, index
    // 0.
    e.press(1, 0.55f, 0.9f);  // band 1, lower half, away from its level
    ASSERT_TRUE(e.view.band_drag_on);
    EXPECT_EQ(e.view.band_drag_split, 0);
    e.wnd.mouse.shift = c.shift;
    e.wnd.mouse.ctrl = c.ctrl;
    e.wnd.mouse.super = c.super;
    // The drag applies the distance moved, not the pointer's position: 0.08 is 800 Hz, taking 4000
    // to 4800, and 0.2 upwards takes the level from 0.5 to 0.7. Shift quarters both, giving 4200
    // and 0.55.
    e.move(0.63f, 0.7f);  // dx 0.08, dy -0.2
    EXPECT_NEAR(e.view.get_band_param(1, 0), c.expect_level, 1e-5);
    EXPECT_NEAR(e.view.get_freq_val(0), c.expect_split, 0.5);
    EXPECT_EQ(e.view.undo, 1);
    e.release();
    EXPECT_FALSE(e.view.band_drag_on);
}
INSTANTIATE_TEST_SUITE_P(Cases, BandDrag,
                         testing::Values(Band_Drag_Case{"plain", 0, 0, 0, 0.7f, 4800.0f},
                                         Band_Drag_Case{"shift_quarter", 1, 0, 0, 0.55f, 4200.0f},
                                         Band_Drag_Case{"ctrl_freezes_level", 0, 1, 0, 0.5f, 4800.0f},
                                         Band_Drag_Case{"super_freezes_split", 0, 0, 1, 0.7f, 4000.0f}),
                         [](const testing::TestParamInfo<Band_Drag_Case>& i) { return std::string(i.param.name); });

TEST(BandEdit, BandDragSplitStopsBeforeItsNeighbour) {
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({4000, 8000}, {0.5f, 0.5f, 0.5f});
    e.press(1, 0.55f, 0.9f);
    // The distance of 0.45 would carry the split to 8500 Hz, past its neighbour at 8000.
    e.move(1.0f, 0.9f);
    EXPECT_NEAR(e.view.get_freq_val(0), 8000.0f - 250.0f, 0.5);  // half a split line short
}

TEST(BandEdit, VerticalEdgeDragAndWheel) {
    Editor e;
    ASSERT_TRUE(e.ok) << e.log;
    e.view.band_param_mode = true;
    e.bands({4000, 8000}, {0.5f, 0.5f, 0.5f});
    e.press(1, 0.41f, 0.5f);  // band 1's lower zone, on its level
    EXPECT_EQ(e.cell("item_band", 1).get(UI_State::dragging), 1);
    EXPECT_EQ(e.view.drag_edge, 0);
    EXPECT_EQ(e.wnd.cursor, 8);
    // Only the pixel position changes here, as this drag works on the distance from the press at y
    // = 50. 100 pixels add 0.5; with shift, 1000 pixels add the same 0.5, a tenth of the rate. The
    // last move, 900 pixels without shift, would overshoot and is held at 1.
    e.wnd.mouse.y = 50.0f + 100.0f;  // 100 px down
    e.view.onMouseMotion();
    EXPECT_NEAR(e.view.get_band_param(1, 1), 0.5f, 1e-6);
    e.wnd.mouse.shift = 1;
    e.wnd.mouse.y = 50.0f + 1000.0f;
    e.view.onMouseMotion();
    EXPECT_NEAR(e.view.get_band_param(1, 1), 0.5f, 1e-6);
    e.wnd.mouse.shift = 0;
    e.wnd.mouse.y = 50.0f + 900.0f;
    e.view.onMouseMotion();
    EXPECT_FLOAT_EQ(e.view.get_band_param(1, 1), 1.0f);  // stays in 0..1
    e.release();
    EXPECT_EQ(e.view.undo, 1);
    EXPECT_EQ(e.wnd.notes.size(), 2u);  // the shift step left the value as it was: no notice

    // Wheel over band 2's upper half: its upper-edge parameter.
    e.at(0.95f, 0.9f);
    // Each wheel unit adds 0.02, so 2 units give 0.04. With shift a unit counts a tenth, adding
    // 0.004 for 0.044.
    e.wnd.mouse.wheel = 2.0f;
    e.view.onMouseWheel();
    EXPECT_NEAR(e.view.get_band_param(2, 2), 0.04f, 1e-6);
    e.wnd.mouse.shift = 1;
    e.view.onMouseWheel();
    EXPECT_NEAR(e.view.get_band_param(2, 2), 0.044f, 1e-6);
}

TEST(BandEdit, FilterModeWheelEditsTheSplitOnThatSide) {
    Editor e("  edit_mode: filter\n");
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({4000, 8000}, {0.5f, 0.5f, 0.5f});
    e.wnd.mouse.wheel = 1.0f;
    e.at(0.1f, 0.9f);  // lower half of band 0: split 0
    e.view.onMouseWheel();
    e.at(0.95f, 0.9f);  // upper half of the last band: the last split
    e.view.onMouseWheel();
    e.view.onMouseWheel();
    const auto b = e.view.get_bands();
    // A split's value is kept in the band to its left. Band 0 has one wheel unit, 0.02, and band 1
    // has two, 0.04. The last band has no split on its upper side, so its wheel goes to the split
    // below it.
    EXPECT_NEAR(b[0].split_val, 0.02f, 1e-6);
    EXPECT_NEAR(b[1].split_val, 0.04f, 1e-6);
    EXPECT_EQ(e.wnd.notes.size(), 3u);
}

TEST(BandEdit, NothingHappensWithAnEmptyListOrEditingOff) {
    Editor e("  edit_num_bands: 1\n");
    ASSERT_TRUE(e.ok) << e.log;
    // No bands have been set yet, so the double click must not create a first one, even with band
    // editing on.
    e.press(2, 0.3f, 0.5f);
    e.move(0.4f, 0.5f);
    EXPECT_EQ(e.view.band_count(), 0);
    e.bands({5000}, {0.5f, 0.5f});
    e.view.edit_enabled = false;
    e.press(2, 0.3f, 0.5f);
    EXPECT_EQ(e.view.band_count(), 2);
    EXPECT_EQ(e.view.undo, 0);
    EXPECT_TRUE(e.wnd.notes.empty());
}

// The product refresh rebuilding the band list on a timer thread while the
// UI thread draws and handles the mouse; meant to be run under
// ThreadSanitizer.
TEST(BandEdit, TimerRefreshAgainstDrawingAndMouseHasNoRace) {
    Editor e("  edit_num_bands: 1\n");
    ASSERT_TRUE(e.ok) << e.log;
    e.bands({3000, 6000}, {0.5f, 0.5f, 0.5f});
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        for (int it = 0; it < 400; ++it) {
            const int32_t n = 1 + it % 5;
            if (e.view.band_count() != n) e.view.set_num_bands(n);
            // The UI thread may add or remove a band between these calls, so an index can be out
            // of range by the time it is used; such writes are ignored. For the same reason no
            // values are checked.
            for (int32_t i = 0; i < n - 1; ++i) e.view.set_freq_val(i, 1000.0f * static_cast<float>(i + 1));
            for (int32_t i = 0; i < n; ++i) e.view.set_band_param(i, 0, 0.1f * static_cast<float>(i));
            e.view.set_axis_warp("freq", 0, 0.01f * static_cast<float>(it % 30));
            e.view.update_axis_grid("freq", 0);
        }
        stop.store(true);
    });
    int k = 0;
    while (!stop.load()) {
        e.view.on_render_begin();
        e.view.render_views();
        const float x = 0.05f * static_cast<float>(k % 20);
        // Alternates single and double clicks while x sweeps from 0 to 0.95, so that drags and
        // changes of the band count both meet the timer's rebuilds.
        e.press(1 + k % 2, x, 0.5f);
        e.move(x + 0.01f, 0.4f);
        e.release();
        ++k;
    }
    // The thread uses the editor and the flag by reference, so it must finish before they go out
    // of scope; destroying a joinable std::thread would also end the program.
    timer.join();
}

} // namespace

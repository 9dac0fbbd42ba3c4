// Data displays: axis records read from the view node, warp round trip,
// grid thresholds, run-time setters; datasets sized, resampled and
// committed through the data render view's double buffer; the wheel step.

#include "render/ORVA_UI.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Fixture.h"
#include "ui/UI_Fakes.h"
#include "views/UI_View_Dataset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace uitest;
using namespace QEV::UI;

/// The frequency warp the skin uses: a log-like map whose strength grows
/// with w; w = -1 is close to linear. d selects the direction.
const char* k_freq_warp =
    "d > 0.5 ? log(1 + (exp(4*(w+1)) - 0.999)*x) / log(exp(4*(w+1)) + 0.001)"
    " : (exp(x*log(exp(4*(w+1)) + 0.001)) - 1) / (exp(4*(w+1)) - 0.999)";

// Keeps the texts of change notices in arrival order. The wheel test compares the whole list, so
// an extra or missing notice fails it just as a wrong text does.
class Note_Wnd : public Test_Wnd {
public:
    void on_view_data_changed(UI_View* v, const sz::string& text) override {
        notes.emplace_back(text.c_str());
        (void)v;
    }
    std::vector<std::string> notes;
};

// Display puts this after the test's own text, so the leading line break and the two-space keys
// continue the same view node. The widths matter: a resize with -1 takes its point count from the
// 400 of curve. The 1 x 1 grid items are the starting cell counts that the grid tests watch grow.
const char* k_tail = R"Y(
  container:
    item_x_grid: {size: [1, 1], layout: "pos_x=custom"}
    item_y_grid: {size: [1, 1], layout: "pos_y=custom"}
  render:
    curve:
      type: data
      size: [400, 100]
      prop:
        p0:
          pattern: "view(enabled=1)"
    curve2:
      type: data
      size: [200, 100]
      prop:
        p0:
          pattern: "view(enabled=1)"
    xgrid:
      type: shape
      prop:
        p0:
          pattern: "view(enabled=1); item_x_grid(grid_line_on=1)"
)Y";

/// Loads the view "v" (a dataset display) from a one-file definition.
struct Display {
    // Declared before the view because the view is built with its address, and members are
    // destroyed in reverse order, so the window outlives the view.
    Note_Wnd wnd;
    std::unique_ptr<Yaml_Root> yaml;
    UI_Def def;
    UI_View_Dataset view{&wnd};
    bool ok = false;
    std::string log;

    // The body goes directly under the key "v:", so its lines need at least two blanks of indent
    // and a line end of their own. A failed load is only recorded in ok and log, not asserted
    // here, since some tests expect the failure.
    explicit Display(const std::string& body) {
        yaml = std::make_unique<Yaml_Root>("v:\n  type: dataset_display\n" + body + k_tail);
        def.view_roots["f"] = yaml->root;
        // Starts before the load so that log holds what the load printed; the tests add it to
        // their failure message.
        Log_Capture capture;
        ok = view.load(def, "f", "v");
        log = capture.text();
    }
};

// x_extra lands inside freq and y_extra inside mag, so keys of those axes need six blanks. As mag
// comes last, text with four blanks added after the result starts another Y axis, which is how
// "lonely" gets in. freq stands before time because the first listed axis becomes the current one.
std::string axes_yaml(const std::string& x_extra = "", const std::string& y_extra = "") {
    return "  axis(X):\n    freq:\n      bounds: [0, 1000]\n" + x_extra +
           "    time:\n      bounds: [0, 10]\n"
           "  axis(Y):\n    mag:\n      bounds: [-20, 20]\n" +
           y_extra;
}

// ---- axis records ----------------------------------------------------------

TEST(DataBase, AxisRecordsFromTheViewNode) {
    Display d(axes_yaml("      bipolar: \"true\"\n      warp(fixed): 0.25\n"
                        "      grid:\n        position: [100, 500]\n        position(color): [3]\n"
                        "        min_val_text_size: 2\n        partition.num: 4.7\n"
                        "        position(text.format): \"%.0f Hz\"\n",
                        "      bipolar: 1\n      bipolar_mid_point: 0.5\n      scale: \"x*2, x*3\"\n") +
              "    lonely:\n      bounds: [5]\n");
    ASSERT_TRUE(d.ok) << d.log;
    Axis_Record* f = d.view.find_axis("freq", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->max, 1000.0);
    EXPECT_FALSE(f->bipolar);  // only "1" makes an axis bipolar
    EXPECT_TRUE(f->warp_fixed);
    EXPECT_FLOAT_EQ(f->warp, 0.25f);
    EXPECT_EQ(f->grid_val, (std::vector<float>{100, 500}));
    EXPECT_EQ(f->grid_color, (std::vector<int32_t>{3}));
    EXPECT_FLOAT_EQ(f->min_val_text_size, 2.0f);
    // The fraction is dropped, not rounded: 4.7 gives 4, where rounding would give 5.
    EXPECT_EQ(f->partition_num, 4);
    ASSERT_EQ(f->grid_text.size(), 2u);  // formatted because no labels were given
    EXPECT_EQ(f->grid_text[0], "100 Hz");

    Axis_Record* m = d.view.find_axis("mag", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->bipolar);
    EXPECT_FLOAT_EQ(m->bipolar_mid_point, 0.5f);
    EXPECT_EQ(m->e_scale.get_status(), 0);  // two expressions: ignored

    // One number in "/bounds" sets the lower bound and keeps the upper one.
    Axis_Record* l = d.view.find_axis("lonely", 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->min, 5.0);
    EXPECT_EQ(l->max, 1.0);

    EXPECT_EQ(d.view.get_current_axis_name(0), "freq");  // the first listed
    EXPECT_EQ(d.view.get_current_axis_name(1), "mag");
    EXPECT_EQ(d.view.find_axis("freq", 1), nullptr);  // directions are apart
    EXPECT_EQ(d.view.type_id, k_view_dataset);
}

// A view without axes is a valid definition. Lookups then answer with fallbacks: no current axis,
// an empty name, and a warp of 1 for a name that does not exist.
TEST(DataBase, NoAxesLoadsEmpty) {
    Display d("");
    ASSERT_TRUE(d.ok) << d.log;
    EXPECT_TRUE(d.view.x_axes.empty());
    EXPECT_EQ(d.view.get_current_axis(0), nullptr);
    EXPECT_EQ(d.view.get_current_axis_name(1), "");
    EXPECT_FLOAT_EQ(d.view.get_axis_warp("nothing", 0), 1.0f);
}

// An expression that does not compile stops the whole load, for the scale as well as for the warp
// function. This differs from a scale with two expressions, which is ignored while the load
// succeeds.
class BadExpression : public testing::TestWithParam<const char*> {};
TEST_P(BadExpression, FailsTheLoad) {
    Display d(axes_yaml(GetParam()));
    EXPECT_FALSE(d.ok);
}
INSTANTIATE_TEST_SUITE_P(Keys, BadExpression,
                         testing::Values("      scale: \"x*(2\"\n", "      fn_warp: \"x^^w\"\n"));

TEST(DataBase, WarpRoundTripOverTheWholeWarpRange) {
    Display d(axes_yaml(std::string("      fn_warp: \"") + k_freq_warp + "\"\n"));
    ASSERT_TRUE(d.ok) << d.log;
    Axis_Record* r = d.view.find_axis("freq", 0);
    ASSERT_NE(r, nullptr);
    // At w = -1 the term exp(4*(w+1)) is 1, so the divisors shrink to log(1.001) and 0.001 but
    // never reach 0. At x = 1 both branches give exactly 1, because 1 - 0.999 equals the added
    // 0.001; hence the end checks after the inner loop.
    for (int wi = -10; wi <= 10; ++wi) {
        r->warp = 0.1f * static_cast<float>(wi);
        // Below every position, so that the first value, which maps to 0, passes the strict
        // comparison too.
        double prev = -1.0;
        for (int i = 0; i <= 20; ++i) {
            const double v = 50.0 * i;
            const double p = r->value_to_pos(v);
            ASSERT_TRUE(std::isfinite(p)) << "w=" << r->warp << " v=" << v;
            EXPECT_GT(p, prev) << "monotone, w=" << r->warp;
            prev = p;
            // The tolerance is a millionth of the axis range of 1000, that is 0.001 in axis units.
            EXPECT_NEAR(r->pos_to_value(p), v, 1e-6 * 1000) << "w=" << r->warp << " v=" << v;
        }
        EXPECT_NEAR(r->value_to_pos(0.0), 0.0, 1e-9);
        EXPECT_NEAR(r->value_to_pos(1000.0), 1.0, 1e-9);
    }
}

TEST(DataBase, WarpSetterFixedAndChangeFlag) {
    Display d(axes_yaml("", "      warp(fixed): 0.5\n"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.set_axis_warp("freq", 0, 0.3f);
    EXPECT_TRUE(d.view.find_axis("freq", 0)->warp_changed);
    d.view.set_axis_warp("freq", 0, 0.3f);  // the stored value again clears it
    EXPECT_FALSE(d.view.find_axis("freq", 0)->warp_changed);
    // The setter leaves a warp loaded as fixed at 0.5 without an error. Only the warp is locked:
    // the bounds of the same axis can still be changed.
    d.view.set_axis_warp("mag", 1, 0.9f);  // fixed
    EXPECT_FLOAT_EQ(d.view.get_axis_warp("mag", 1), 0.5f);
    d.view.set_axis_bounds("mag", 1, -5, 5);
    EXPECT_EQ(d.view.find_axis("mag", 1)->max, 5.0);
}

// One grid value and the cell expected for it. The value is set as the second of two, after 0.5,
// so the test reads cell 1 and also sees the cell count grow from 1 to 2.
struct Grid_Case {
    const char* name;
    int32_t d;
    bool bipolar;
    float value;      // grid value on an axis with bounds [0, 1]
    // Runs from 0 to 1 across the axis. On Y it is flipped, as cells count from the top: 0.25 on
    // bounds [0, 1] is expected at 1 - 0.25 = 0.75.
    float expect_pos; // cell position
    int32_t on;
};
// Lets the test framework print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Grid_Case& c) { return o << c.name; }

class GridLine : public testing::TestWithParam<Grid_Case> {};
TEST_P(GridLine, PositionAndLineFlag) {
    const Grid_Case& c = GetParam();
    const std::string b = c.bipolar ? "      bipolar: 1\n" : "";
    // Both directions get an axis of the same name "a", so only the direction index tells the two
    // apart.
    Display d("  axis(X):\n    a:\n      bounds: [0, 1]\n" + b + "  axis(Y):\n    a:\n      bounds: [0, 1]\n" + b);
    ASSERT_TRUE(d.ok) << d.log;
    d.view.set_axis_grid_pos("a", c.d, {0.5f, c.value});
    d.view.update_axis_grid("a", c.d);
    // Held by reference, so the same item shows the old cells before on_render_begin and the new
    // ones after it.
    const Render_Item& item = d.view.containers.at(c.d == 0 ? "item_x_grid" : "item_y_grid");
    EXPECT_EQ(item.count, 1);  // the cells change only on the UI thread
    d.view.on_render_begin();
    ASSERT_EQ(item.count, 2);
    EXPECT_EQ(c.d == 0 ? item.nx : item.ny, 2);
    const std::vector<float>& pos = c.d == 0 ? item.inst_x : item.inst_y;
    EXPECT_NEAR(pos[1], c.expect_pos, 1e-6);
    EXPECT_EQ(item.states[1].get(UI_State::grid_line_on), c.on);
}
// A line too close to an end of the axis is switched off: 0.005 is still off, 0.006 is on. A value
// outside keeps its true position, 1.5, with the line off. A bipolar axis spans -1 to 1 here, so
// -0.5 falls at (-0.5 + 1) / 2 = 0.25 and 0 in the middle, where its line shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridLine,
    testing::Values(Grid_Case{"x_min_off", 0, false, 0.0f, 0.0f, 0}, Grid_Case{"x_0005_off", 0, false, 0.005f, 0.005f, 0},
                    Grid_Case{"x_0006_on", 0, false, 0.006f, 0.006f, 1}, Grid_Case{"x_max_off", 0, false, 1.0f, 1.0f, 0},
                    Grid_Case{"x_outside_kept", 0, false, 1.5f, 1.5f, 0},
                    Grid_Case{"x_bipolar_zero_mid", 0, true, 0.0f, 0.5f, 1},
                    Grid_Case{"x_bipolar_neg", 0, true, -0.5f, 0.25f, 1},
                    Grid_Case{"y_min_bottom_off", 1, false, 0.0f, 1.0f, 0},
                    Grid_Case{"y_quarter", 1, false, 0.25f, 0.75f, 1},
                    Grid_Case{"y_bipolar_max_top", 1, true, 1.0f, 0.0f, 0}),
    [](const testing::TestParamInfo<Grid_Case>& i) { return std::string(i.param.name); });

TEST(DataBase, GridPosReformatsLabelsWhenARuleExists) {
    Display d(axes_yaml("      grid:\n        position: [1]\n        position(text): [one]\n"
                        "        position(text.format): \"%.1f\"\n"));
    ASSERT_TRUE(d.ok) << d.log;
    Axis_Record* r = d.view.find_axis("freq", 0);
    ASSERT_EQ(r->grid_text.size(), 1u);
    EXPECT_EQ(r->grid_text[0], "one");  // given labels stay after the load
    // New positions make the old labels useless, so the format rule now replaces even labels that
    // were given by hand: two values yield two labels, and 3 becomes "3.0".
    d.view.set_axis_grid_pos("freq", 0, {2.0f, 3.0f});
    ASSERT_EQ(r->grid_text.size(), 2u);
    EXPECT_EQ(r->grid_text[1], "3.0");
}

TEST(DataBase, MagnitudeAxisFollowsTheCurves) {
    Display d(axes_yaml());
    ASSERT_TRUE(d.ok) << d.log;
    const float a[] = {-12.3f, 1.0f, std::nanf("")};
    const float b[] = {7.9f};
    const std::span<const float> curves[] = {a, b, {}};
    // The NaN sample and the empty curve are skipped. The finite extremes -12.3 and 7.9 widen
    // outwards to multiples of 5, giving -15 and 10, and the grid gets a line at every multiple
    // between them.
    ASSERT_TRUE(update_magnitude_axis(d.view, "mag", curves, 1000, -200, 2, 5));
    Axis_Record* m = d.view.find_axis("mag", 1);
    EXPECT_EQ(m->min, -15.0);
    EXPECT_EQ(m->max, 10.0);
    EXPECT_EQ(m->grid_val, (std::vector<float>{-15, -10, -5, 0, 5, 10}));
    EXPECT_EQ(m->grid_text[0], "-15");
    // Only the line at 0 dB, index 3 in the list, gets color 1.
    EXPECT_EQ(m->grid_color, (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(m->grid_pos.size(), 6u);
    // No finite extremes: the axis stays as it was.
    const float inf[] = {std::numeric_limits<float>::infinity()};
    const std::span<const float> none[] = {inf};
    EXPECT_FALSE(update_magnitude_axis(d.view, "mag", none, std::nan(""), std::nan(""), 2, 5));
    EXPECT_EQ(m->min, -15.0);
}

// Label fitting on a dB axis scaled to its curves (ticks -15 .. 10, the
// lowest on the axis start). Without a font every label measures 0 x 0, so a
// label shows exactly when its line lies above the one before it; the first
// one, with no label before it, shows when its line lies on the axis.
TEST(DataBase, GridLabelsFitAgainstThePreviousLineAndTheFirstShows) {
    Display d(axes_yaml());
    ASSERT_TRUE(d.ok) << d.log;
    const float curve[] = {-12.3f, 7.9f};
    const std::span<const float> curves[] = {curve};
    ASSERT_TRUE(update_magnitude_axis(d.view, "mag", curves, 1000, -200, 2, 5));
    Axis_Record* m = d.view.find_axis("mag", 1);
    // The lowest tick must lie exactly on the axis start, or the first label would not show and
    // the checks below would test something else.
    ASSERT_FLOAT_EQ(m->grid_pos.front(), 0.0f);
    Render_Item cells;
    cells.set_size(1, 6);
    RV_Text text;
    text.tag = "grid_value_text_y";
    text.size = {36.0f, 160.0f};
    RV_Prop_Text prop;
    Render_Ctx ctx;
    ctx.item = &cells;
    ctx.elem[0] = &prop;
    // Draws the label of one row. The text is preset to "stale" so that an empty result proves the
    // update cleared it, rather than left it alone.
    auto label = [&](int32_t row) {
        ctx.row = row;
        prop.text = "stale";
        d.view.update_render_view(&text, ctx);
        return std::string(prop.text.c_str());
    };
    EXPECT_EQ(label(0), "-15");
    EXPECT_EQ(label(3), "0");
    EXPECT_EQ(label(5), "10");
    // A line on the one before it has no room; a first line below the axis start does not show.
    d.view.set_axis_grid_pos("mag", 1, {-20.0f, -20.0f, 0.0f});
    d.view.set_axis_grid_text("mag", 1, {"-20", "-20", "0"});
    d.view.set_axis_bounds("mag", 1, -15.0f, 10.0f);
    // Positions depend on the bounds, so they are computed again after the last change. On -15 ..
    // 10 the value -20 lies at -5 / 25 = -0.2, before the start, and 0 lies at 15 / 25 = 0.6,
    // above both earlier lines.
    d.view.update_axis_grid("mag", 1);
    EXPECT_EQ(label(0), "");
    EXPECT_EQ(label(1), "");
    EXPECT_EQ(label(2), "0");
}

// ---- datasets ------------------------------------------------------------------

std::string dataset_yaml(const std::string& axis_text, const std::string& extra = "") {
    // extra follows the "main" entry, so further datasets are written with four blanks of indent
    // to become its siblings.
    return axes_yaml() + "  dataset:\n    main:\n      render: curve\n      axis: \"" + axis_text + "\"\n" + extra;
}

struct Axis_Text_Case {
    const char* name;
    const char* text;
    const char* x;
    const char* y;
};
class DatasetAxisText : public testing::TestWithParam<Axis_Text_Case> {};
TEST_P(DatasetAxisText, NamesTheAxes) {
    Display d(dataset_yaml(GetParam().text));
    ASSERT_TRUE(d.ok) << d.log;
    Dataset_Record* r = d.view.find_dataset("main");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x_axis_name, GetParam().x);
    EXPECT_EQ(r->y_axis_name, GetParam().y);
}
// Order and a blank after the comma do not matter, but blanks around "=" leave both names empty. A
// missing or unread name does not fail the load.
INSTANTIATE_TEST_SUITE_P(Cases, DatasetAxisText,
                         testing::Values(Axis_Text_Case{"plain", "x=freq,y=mag", "freq", "mag"},
                                         Axis_Text_Case{"reversed_blanks", "y=mag,  x=freq", "freq", "mag"},
                                         Axis_Text_Case{"blank_around_equals", "x = freq", "", ""},
                                         Axis_Text_Case{"no_x", "y=mag", "", "mag"}),
                         [](const testing::TestParamInfo<Axis_Text_Case>& i) { return std::string(i.param.name); });

// The cast is unchecked, so pass only names of render views with type data, here curve and curve2.
RV_Data* data_rv(UI_View& v, const char* name) { return static_cast<RV_Data*>(v.find_render_view(name)); }

TEST(Dataset, ResizeFillsTheXTableOncePerWarpOrSize) {
    Display d(dataset_yaml("x=freq,y=mag", "    second:\n      render: curve2\n      axis: \"x=freq,y=mag\"\n"));
    ASSERT_TRUE(d.ok) << d.log;
    // -1: the render view's width at the UI scale (1 without a core).
    d.view.resize_dataset("main", -1, 1);
    ASSERT_EQ(d.view.get_x_table_size("main"), 400);
    // The render view holds one series more than the dataset asked for: series 0 carries the x
    // positions and the dataset's series follow from 1.
    EXPECT_EQ(data_rv(d.view, "curve")->series_count(), 2);
    EXPECT_EQ(data_rv(d.view, "curve")->point_count(), 400);
    const float* xt = d.view.get_x_table("main");
    EXPECT_FLOAT_EQ(xt[0], 0.0f);
    // Point i lies at i / n, not i / (n - 1), so the last of 400 points is at 997.5 and the axis
    // end itself is not reached.
    EXPECT_FLOAT_EQ(xt[399], 1000.0f * 399.0f / 400.0f);

    // A warp change: the first resize refills and clears the flag.
    Axis_Record* f = d.view.find_axis("freq", 0);
    f->e_fn.set_text("d > 0.5 ? x^2 : sqrt(x)");
    f->e_fn.set_vars({"x", "w", "d"});
    ASSERT_TRUE(f->e_fn.compile());
    // The formula ignores w, yet the call is needed: the size stays at 400, so the raised change
    // flag is what makes the resize refill. The table uses the branch for small d, position to
    // value: point 100 is at 0.25, and sqrt gives 0.5, or 500.
    d.view.set_axis_warp("freq", 0, 0.1f);
    d.view.resize_dataset("main", 400, 1);
    EXPECT_FALSE(f->warp_changed);
    EXPECT_NEAR(d.view.get_x_table("main")[100], 1000.0 * std::sqrt(0.25), 1e-3);
    EXPECT_EQ(d.view.get_series_data("main", 1), nullptr);
    EXPECT_NE(d.view.get_series_data("main", 0), nullptr);
    EXPECT_EQ(d.view.get_series_data("nothing", 0), nullptr);
}

TEST(Dataset, ResampledCurveCommitsMappedPositions) {
    Display d(dataset_yaml("x=freq,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.resize_dataset("main", 10, 1);
    const float sx[] = {0.0f, 500.0f, 1000.0f};
    const float sy[] = {-40.0f, 0.0f, 40.0f};
    // Ten points lie 100 apart from 0 to 900, so point 5 meets the source's middle sample. Point
    // 9, at 900, already exceeds the axis maximum of 20, which the clamp check below relies on.
    d.view.set_data_intp("main", 0, sx, sy, 3, 0, 0);
    const float* s = d.view.get_series_data("main", 0);
    EXPECT_NEAR(s[5], 0.0f, 1e-4);  // point 5 lies at x = 500
    ASSERT_TRUE(d.view.commit_dataset("main", true));
    RV_Data* rv = data_rv(d.view, "curve");
    EXPECT_EQ(rv->update_in_progress.load(), 0);
    const float* px = rv->get_series_buffer(0, 0);
    const float* py = rv->get_series_buffer(1, 0);
    EXPECT_NEAR(px[5], 0.5f, 1e-6);
    // Curve positions are not flipped like grid cells: the axis minimum maps to 0 and the maximum
    // to 1, so 0 on -20 .. 20 gives 0.5.
    EXPECT_NEAR(py[5], 0.5f, 1e-4);
    EXPECT_NEAR(py[0], 0.0f, 1e-6);  // -40 clamped to the axis min
    EXPECT_NEAR(py[9], 1.0f, 1e-6);  // clamped to max
}

struct Commit_Case {
    const char* name;
    int32_t points;
    float bad;          // written at point 2 (NaN or a value)
    bool x_mismatch;    // the x table sized by another request
    bool swaps;
};
class DatasetCommit : public testing::TestWithParam<Commit_Case> {};
TEST_P(DatasetCommit, EndsWithTheFlagClear) {
    const Commit_Case& c = GetParam();
    Display d(dataset_yaml("x=freq,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.resize_dataset("main", c.points, 1);
    RV_Data* rv = data_rv(d.view, "curve");
    // With no points there is no sample to write, and point 2 needs a size of at least 3.
    if (c.points > 0) {
        float* s = d.view.get_series_data("main", 0);
        for (int i = 0; i < c.points; ++i) s[i] = 5.0f;
        s[2] = c.bad;
    }
    // The series count stays right and only the points differ, 8 against 5, so the commit stops on
    // the point count alone.
    if (c.x_mismatch) rv->resize(2, c.points + 3);  // the display changed size under us
    Log_Capture cap;
    EXPECT_EQ(d.view.commit_dataset("main", false), c.swaps);
    EXPECT_EQ(rv->update_in_progress.load(), 0) << "a stopped commit must not freeze the display";
    // A following complete commit does not report a commit in progress.
    EXPECT_EQ(cap.text().find("is in update"), std::string::npos);
}
// One NaN point stops the whole commit, not just that point. A commit that returns false must
// still lower the in-progress flag, or later ones would be turned away.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetCommit,
    testing::Values(Commit_Case{"complete", 5, 1.0f, false, true},
                    Commit_Case{"nan_point", 5, std::numeric_limits<float>::quiet_NaN(), false, false},
                    Commit_Case{"no_points", 0, 0.0f, false, false},
                    Commit_Case{"sizes_differ", 5, 1.0f, true, false}),
    [](const testing::TestParamInfo<Commit_Case>& i) { return std::string(i.param.name); });

TEST(Dataset, NanCommitKeepsTheFrontSide) {
    Display d(dataset_yaml("x=freq,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.resize_dataset("main", 4, 1);
    float* s = d.view.get_series_data("main", 0);
    for (int i = 0; i < 4; ++i) s[i] = 0.0f;
    // A complete commit first, so the front side holds known data to compare with.
    ASSERT_TRUE(d.view.commit_dataset("main", false));
    RV_Data* rv = data_rv(d.view, "curve");
    const float before = rv->get_series_buffer(1, 0)[1];
    s[0] = 20.0f;
    s[2] = std::nanf("");
    EXPECT_FALSE(d.view.commit_dataset("main", false));
    EXPECT_FLOAT_EQ(rv->get_series_buffer(1, 0)[1], before);
}

// Datasets of one x axis keep their own x values: another dataset's resize
// (to another size, or to the same size with x values of its own, as the
// user's points beside the per-pixel curves) never moves a dataset's points.
TEST(Dataset, EachDatasetKeepsItsOwnXTable) {
    Display d(dataset_yaml("x=freq,y=mag", "    second:\n      render: curve2\n      axis: \"x=freq,y=mag\"\n"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.resize_dataset("main", 8, 1);
    d.view.resize_dataset("second", 6, 1);
    ASSERT_EQ(d.view.get_x_table_size("main"), 8);
    float* s = d.view.get_series_data("main", 0);
    const float sx[] = {0.0f, 1000.0f};
    const float sy[] = {1.0f, 1.0f};
    d.view.set_data_intp("main", 0, sx, sy, 2, 0, 0);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s[i], 1.0f);
    EXPECT_TRUE(d.view.commit_dataset("main", false));

    // Points with their own x values, as many as the curve has pixels.
    d.view.resize_dataset("main", -1, 1);
    d.view.resize_dataset("second", 400, 1);
    float* own = d.view.get_x_table("second");
    ASSERT_NE(own, nullptr);
    // These values lie 5 apart, while 400 points over 0 .. 1000 lie 2.5 apart. If the two datasets
    // shared a table, main's point 1 would read 5 instead of 2.5.
    for (int i = 0; i < 400; ++i) own[i] = 5.0f * static_cast<float>(i);
    d.view.resize_dataset("main", -1, 1);  // same size, same warp
    const float* xt = d.view.get_x_table("main");
    EXPECT_FLOAT_EQ(xt[1], 1000.0f / 400.0f);
    EXPECT_FLOAT_EQ(xt[399], 1000.0f * 399.0f / 400.0f);

    // A warp change reaches every dataset's table, not only the first one
    // resized (which clears the axis's change flag).
    Axis_Record* f = d.view.find_axis("freq", 0);
    f->e_fn.set_text("d > 0.5 ? x / w : x * w");
    f->e_fn.set_vars({"x", "w", "d"});
    ASSERT_TRUE(f->e_fn.compile());
    d.view.set_axis_warp("freq", 0, 0.1f);
    d.view.resize_dataset("second", 8, 1);
    // The resize of second has already cleared the axis flag, so main has to notice the new warp
    // by other means. Point 4 of 8 is at 0.5, and x * w gives 0.05, or 50; with w = 0.2 it becomes
    // 100.
    d.view.resize_dataset("main", 8, 1);
    EXPECT_NEAR(d.view.get_x_table("main")[4], 50.0f, 1e-3);
    d.view.set_axis_warp("freq", 0, 0.2f);
    d.view.resize_dataset("second", 8, 1);
    EXPECT_FALSE(f->warp_changed);
    d.view.resize_dataset("main", 8, 1);
    EXPECT_NEAR(d.view.get_x_table("main")[4], 100.0f, 1e-3);
}

TEST(Dataset, OrderCheckReportsEachDecreasingPoint) {
    Display d(dataset_yaml("x=time,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.resize_dataset("main", 3, 2);
    // Write the x table directly, as the product's direct writers do.
    float* xt = d.view.get_x_table("main");
    xt[0] = 1;
    xt[1] = 2;
    xt[2] = 1.5f;
    float* s1 = d.view.get_series_data("main", 1);
    s1[0] = 11;
    s1[1] = 12;
    s1[2] = 13;
    float* s0 = d.view.get_series_data("main", 0);
    s0[0] = s0[1] = s0[2] = 0;
    Log_Capture cap;
    // The order check only reports: the commit still succeeds and swaps. The line names the
    // dataset, the point, and the previous and current x, so 2 followed by 1.5 appears at point 2.
    ASSERT_TRUE(d.view.commit_dataset("main", true));
    const std::string log = cap.text();
    EXPECT_NE(log.find("! [main][2] [2, 1.5]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[main][1]"), std::string::npos) << log;
    RV_Data* rv = data_rv(d.view, "curve");
    // Only series 0 is mapped to the Y axis. Mapped as well, 13 on -20 .. 20 would have become
    // 0.825.
    EXPECT_FLOAT_EQ(rv->get_series_buffer(2, 0)[2], 13.0f);  // series 1 passes unchanged
}

TEST(Dataset, ShowDatasetAppliesOnTheUiThreadAndSetsCurrentAxes) {
    Display d(dataset_yaml("x=time,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    RenderView* rv = d.view.find_render_view("curve");
    // "*" addresses every dataset. Even a hiding call makes the dataset's axes current, and does
    // so at once, while the visibility waits for on_render_begin.
    d.view.show_dataset("*", false);
    EXPECT_EQ(d.view.get_current_axis_name(0), "time");
    EXPECT_EQ(rv->visible, 1);  // not before the view draws
    d.view.on_render_begin();
    EXPECT_EQ(rv->visible, 0);
    d.view.show_dataset("main", true);
    d.view.on_render_begin();
    EXPECT_EQ(rv->visible, 1);
    // An unknown name creates a record instead of being refused. It has no axis names, so the
    // current X name becomes empty, and the following on_render_begin must cope with a record that
    // names no render view.
    d.view.show_dataset("unknown", true);
    EXPECT_TRUE(d.view.has_dataset("unknown"));
    EXPECT_EQ(d.view.get_current_axis_name(0), "");
    d.view.on_render_begin();
}

TEST(Dataset, WheelStepsTheCurrentXWarpAndNotifies) {
    Display d(dataset_yaml("x=freq,y=mag"));
    ASSERT_TRUE(d.ok) << d.log;
    d.view.mouse_areas["x_axis"].inside = true;
    d.wnd.mouse.wheel = 30.0f;
    Axis_Record* f = d.view.find_axis("freq", 0);
    f->warp_fixed = true;  // the wheel moves even a fixed warp
    for (int i = 0; i < 3; ++i) d.view.onMouseWheel();
    EXPECT_FLOAT_EQ(f->warp, 1.0f);
    EXPECT_FALSE(f->warp_changed);
    // Each step sends one notice built from the axis name. Once the pointer is outside the axis
    // area, the wheel sends nothing.
    EXPECT_EQ(d.wnd.notes, (std::vector<std::string>{"@freq_warp", "@freq_warp", "@freq_warp"}));
    d.view.mouse_areas["x_axis"].inside = false;
    d.view.onMouseWheel();
    EXPECT_EQ(d.wnd.notes.size(), 3u);
}

// Timer-thread refreshes against UI-thread drawing, wheel steps and grid
// application; meant to be run under ThreadSanitizer.
TEST(Dataset, TimerRefreshAgainstDrawingHasNoRace) {
    Display d(dataset_yaml("x=freq,y=mag") + "    second:\n      render: curve2\n      axis: \"x=freq,y=mag\"\n");
    ASSERT_TRUE(d.ok) << d.log;
    d.view.mouse_areas["x_axis"].inside = true;
    d.wnd.mouse.wheel = 1.0f;
    // Set by the timer thread when its rounds are done, so drawing goes on for as long as the
    // refreshes do.
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        const float sx[] = {0.0f, 400.0f, 1000.0f};
        const float sy[] = {-10.0f, 5.0f, 10.0f};
        for (int it = 0; it < 300; ++it) {
            d.view.show_dataset("*", false);
            d.view.set_axis_warp("freq", 0, 0.01f * static_cast<float>(it % 50));
            // The number of grid values cycles through 1 to 7, so the cells grow and shrink while
            // the other thread applies them.
            d.view.set_axis_grid_pos("freq", 0, std::vector<float>(static_cast<std::size_t>(1 + it % 7), 100.0f));
            d.view.update_axis_grid("freq", 0);
            d.view.set_axis_bounds("mag", 1, -20.0f - static_cast<float>(it % 3), 20.0f);
            for (const char* n : {"main", "second"}) {
                d.view.show_dataset(n, true);
                // Sizes from 16 to 20 change each round, so tables and buffers are resized between
                // draws instead of settling at one size.
                d.view.resize_dataset(n, 16 + it % 5, 1);
                d.view.set_data_intp(n, 0, sx, sy, 3, 0, 0);
                d.view.commit_dataset(n, true);
            }
        }
        stop.store(true);
    });
    Log_Capture cap;  // the order checks may print
    while (!stop.load()) {
        d.view.on_render_begin();
        d.view.render_views();
        d.view.onMouseWheel();
        (void)d.view.get_current_axis(0);
    }
    // The thread uses d and stop by reference, so it must end before they go out of scope. Do not
    // add a check that returns early above this line: destroying a thread that was not joined ends
    // the process.
    timer.join();
}

} // namespace

// The product UI window: finding its views, the trigger table, the HC and DT
// builders, the band editors in both directions, the edit-view rules, the
// convolution displays and slot controls, and one run over a real core.

#include "render/ORVA_UI_Fixture.h"

#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "foundation/Axis_Record.h"
#include "platform/Platform.h"
#include "render/RenderView.h"
#include "views/UI_View_Dataset.h"
#include "views/UI_View_Multiband_Edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <thread>
#include <atomic>
#include <chrono>

namespace {

using namespace orvauitest;
namespace N = ORVA_UI_NAMES;

/// Both bounds of a y axis.
std::pair<double, double> bounds(UI_View_Dataset& v, std::string_view axis) {
    // A missing axis yields NaN for both bounds, and as comparisons with NaN are false, the checks
    // on the bounds fail instead of passing by accident.
    Axis_Record* r = v.find_axis(axis, 1);
    if (!r) return {NAN, NAN};
    return {r->min, r->max};
}

/// A grid of 1001 points up to 20 kHz and a filter response of 513 points.
void fill_curves(Fake_Source& s) {
    // The last grid point is 1000 * 20 = 20000 Hz. The filter response has its own frequency
    // table, whose last point is 512 * 46.875 = 24000 Hz, half of the default rate.
    s.make_grid(1001, 20.0f);
    s.filter_n = 513;
    s.flt_fq.resize(513);
    for (int i = 0; i < 513; ++i) s.flt_fq[static_cast<std::size_t>(i)] = 46.875f * static_cast<float>(i);
    s.flt[0].assign(513, -3.0f);
    s.flt[1].assign(513, -3.0f);
}

bool all_near(const std::vector<float>& v, float x, float tol = 1e-3f) {
    // An empty series would pass the loop without one comparison, so a curve that was not drawn
    // counts as a failure.
    if (v.empty()) return false;
    // The negated <= also turns NaN down; a plain > would let it through.
    for (float y : v)
        if (!(std::fabs(y - x) <= tol)) return false;
    return true;
}

// ---- the object --------------------------------------------------------------------

TEST(ORVA_UI, FindsItsViewsAndLeavesTheFirstDrawingToTimerZero) {
    // The fixture opens the window but runs no tick afterwards, so the flags checked below are
    // still as start-up left them.
    Product_UI t;
    EXPECT_NE(t.ui.hc_view(), nullptr);
    EXPECT_NE(t.ui.dt_view(), nullptr);
    for (int s = 0; s < 4; ++s) EXPECT_NE(t.ui.cnv_view(s), nullptr) << s;
    for (int n = 0; n < 8; ++n) {
        ASSERT_NE(t.ui.band_view(n), nullptr) << n;
        EXPECT_TRUE(t.ui.band_view(n)->band_drag_on);
    }
    // The first drawing reads the core's buffers: it is marked, not run.
    EXPECT_EQ(t.ui_flag(ui_data_display, 0), 1);
    // Item 0 of this flag stands for the HC display and item 1 for the DT display.
    EXPECT_EQ(t.ui_flag(ui_data_display, 1), 1);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(t.ui_flag(ui_mbe_display, n), 1) << n;
}

// The window-scale drop-down marks the current scale from start-up on, as
// the other list menus mark theirs: a menu shows its list's current item, so
// the list must hold the scale before the first change of it.
TEST(ORVA_UI, TheScaleMenuMarksTheCurrentScaleFromTheStart) {
    // A 2000-pixel screen at scale 1: the start-up estimate is 100 %, an item of the list.
    platform::set_primary_display_provider(
        [] { return platform::Display_Metrics{.width = 2000, .height = 1200, .scale = 1.0f}; });
    // Puts the default provider back even when an ASSERT leaves the test early. It is declared
    // before the window, so it is destroyed after it and the window lives wholly under the
    // replaced metrics.
    struct Reset {
        ~Reset() { platform::set_primary_display_provider(nullptr); }
    } reset;
    // Built only after the provider is set, since the scale is estimated during start-up.
    Product_UI t;
    const QEV::PRM::Param& scale = *t.orva.core->core_param_ptr(QEV::CORE::grp_ui_sh, QEV::CORE::pref_ui_wnd_scale);
    const QEV::PRM::Param& list =
        *t.orva.core->core_param_ptr(QEV::CORE::grp_ui_sh, QEV::CORE::pref_ui_wnd_scale_list);
    int32_t want = -1;
    // Finds the item by value within 1e-3, because the scale is a float. Without a match want
    // stays -1, and the ASSERT below stops the test before a list index of -1 could compare equal.
    for (int32_t i = 0; i < list.get_item_count(); ++i)
        if (std::fabs(list.items[static_cast<std::size_t>(i)].value - scale.get_plain_value()) < 1e-3) want = i;
    ASSERT_GE(want, 0) << "the start-up scale " << scale.get_plain_value() << " is one of the list's items";
    EXPECT_EQ(list.cur.list_index, want);
}

TEST(ORVA_UI, WithoutDataViewsTheRefreshersDoNothingAndTheControlsStillFollow) {
    // Only the boxes are left in the skin, so the view getters return null while the tagged
    // controls still exist.
    Product_UI t(true, {.data_views = false});
    fill_curves(*t.src);
    EXPECT_EQ(t.ui.hc_view(), nullptr);
    EXPECT_EQ(t.ui.band_view(3), nullptr);
    // None of these calls has a view to work on. They must return without touching one, and the
    // editor's write-back must not send any value to the parameters.
    t.ui.update_HC_display();
    t.ui.update_DT_display();
    for (int n = 0; n < 8; ++n) t.ui.update_MBE(n);
    for (int s = 0; s < 4; ++s) t.ui.update_CNV(s);
    t.ui.mbe_changed(0);
    EXPECT_TRUE(t.ui.value_writes.empty());

    UI_View* dual = t.ui.find_view("dual");
    ASSERT_NE(dual, nullptr);
    // The box is switched inside the setter's change chain, so no tick is needed between the
    // select and the check.
    t.select(grp_hc, ht_mode, 1);
    EXPECT_TRUE(dual->enabled);
    t.select(grp_hc, ht_mode, 0);
    EXPECT_FALSE(dual->enabled);
}

// The rows each parameter fires (row numbers as in the table, from 1).
TEST(ORVA_UI, TriggerTableRowsPerParameter) {
    Product_UI t;
    // The text in what appears in the failure message; flat is the parameter's flat index, and
    // rows the set of rows expected to fire.
    struct Case {
        const char* what;
        int32_t flat;
        std::set<int> rows;
    };
    const Case cases[] = {
        {"conv_view_slot", t.flat(grp_ui, conv_view_slot), {1}},
        {"cnv_tf0 of slot 2", t.flat(grp_convo_slot, 2, cnv_tf0), {2}},
        {"cnv_mix of slot 3", t.flat(grp_convo_slot, 3, cnv_mix), {2}},
        {"filter_mode", t.flat(grp_hc, filter_mode), {3, 4}},
        {"ht_profile_view", t.flat(grp_ui, ht_profile_view), {3, 6, 7, 12}},
        {"ht_mode", t.flat(grp_hc, ht_mode), {3, 6, 7, 11}},
        {"edit_view", t.flat(grp_ui, edit_view), {3}},
        {"stereo_mode", t.flat(grp_hc, stereo_mode), {3}},
        {"hc_on", t.flat(grp_module, hc_on), {4, 5}},
        {"hc_freq_display_view", t.flat(grp_ui, hc_freq_display_view), {6, 10}},
        {"hc_freq_display_warp", t.flat(grp_ui, hc_freq_display_warp), {6, 9}},
        {"hc_freq_display_view_ch", t.flat(grp_ui, hc_freq_display_view_ch), {6}},
        {"hc_freq_display_view_user", t.flat(grp_ui, hc_freq_display_view_user), {6}},
        {"dt_freq_display_view", t.flat(grp_ui, dt_freq_display_view), {7}},
        {"dt_freq_display_warp", t.flat(grp_ui, dt_freq_display_warp), {7}},
        {"cnv_freq_display_warp", t.flat(grp_ui, cnv_freq_display_warp), {8}},
        {"band_param", t.flat(grp_band_p, 2, 1, 0), {}},
        {"cnv_glob_on", t.flat(grp_module, cnv_glob_on), {}},
        {"out of the table", -5, {}},
    };
    for (const Case& c : cases) {
        // Bit r of the mask stands for row r + 1, so the rows {3, 4} of filter_mode correspond to
        // bits 2 and 3, a mask of 12.
        const uint32_t mask = t.ui.trigger_rows(c.flat);
        std::set<int> rows;
        for (int r = 0; r < k_trigger_rows; ++r)
            if ((mask >> r) & 1u) rows.insert(r + 1);
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST(ORVA_UI, TriggerMarksTheDisplaysForTheNextTick) {
    Product_UI t;
    // Start-up leaves the display flags set, so without clearing them the checks for 1 would hold
    // whatever the select did.
    t.clear_ui_flags();
    // The setter only marks the displays; they are redrawn when the update procedures run, so the
    // flags can still be read here.
    t.select(grp_ui, ht_profile_view, 1);
    EXPECT_EQ(t.ui_flag(ui_data_display, 0), 1);
    EXPECT_EQ(t.ui_flag(ui_data_display, 1), 1);
    EXPECT_EQ(t.ui_flag(ui_cnv_display, 0), 0);

    t.clear_ui_flags();
    // The four convolution displays share this warp, while the HC display has another one and must
    // stay unmarked.
    t.set(grp_ui, cnv_freq_display_warp, 0.7f);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(t.ui_flag(ui_cnv_display, s), 1) << s;
    EXPECT_EQ(t.ui_flag(ui_data_display, 0), 0);

    // One warp for the HC display and every band editor.
    t.clear_ui_flags();
    t.set(grp_ui, hc_freq_display_warp, -0.2f);
    EXPECT_EQ(t.ui_flag(ui_data_display, 0), 1);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(t.ui_flag(ui_mbe_display, n), 1) << n;
}

TEST(ORVA_UI, WheelWarpOfABandEditorBecomesTheSharedWarp) {
    Product_UI t;
    UI_View_Multiband_Edit* v = t.ui.band_view(3);
    ASSERT_NE(v, nullptr);
    // Writing the axis directly leaves the editor as a wheel turn would, with a new warp that no
    // parameter knows of yet. The notification below carries it into the parameter.
    v->find_axis(N::k_axis_freq, 0)->warp = 0.55f;
    t.clear_ui_flags();
    t.ui.on_view_data_changed(v, sz::string("@freq_warp"));
    EXPECT_FLOAT_EQ(t.p(grp_ui, hc_freq_display_warp).cur.value, 0.55f);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(t.ui_flag(ui_mbe_display, n), 1) << n;
    t.orva.core->run_update_procs();  // the timer's tick re-warps every editor
    for (int n = 0; n < 8; ++n) EXPECT_FLOAT_EQ(t.ui.band_view(n)->get_axis_warp(N::k_axis_freq, 0), 0.55f) << n;

    // The same warp again starts no change.
    t.ui.clear_records();
    // The axis and the parameter both hold 0.55 by now, so the call finds nothing to write.
    // Without that stop, a re-warped editor and its parameter could keep on setting each other
    // off.
    t.ui.on_view_data_changed(v, sz::string("@freq_warp"));
    EXPECT_TRUE(t.ui.value_writes.empty());
    // The DT display has a warp of its own.
    t.ui.dt_view()->find_axis(N::k_axis_freq, 0)->warp = -0.4f;
    // Both directions are checked: the DT parameter takes -0.4 and the shared warp keeps the 0.55
    // from before.
    t.ui.on_view_data_changed(t.ui.dt_view(), sz::string("@freq_warp"));
    EXPECT_FLOAT_EQ(t.p(grp_ui, dt_freq_display_warp).cur.value, -0.4f);
    EXPECT_FLOAT_EQ(t.p(grp_ui, hc_freq_display_warp).cur.value, 0.55f);
}

// ---- HC display ----------------------------------------------------------------------

TEST(HC_Display, FilterToHearingLossRescalesOnlyTheLossAxis) {
    Product_UI t;
    fill_curves(*t.src);
    // Planes 16 and 17 are the left and right hearing loss curves of the first profile.
    t.src->fill(16, 30.0f);
    t.src->fill(17, 20.0f);
    UI_View_Dataset& v = *t.ui.hc_view();
    // The first part relies on the default view; if the default changed, this stops the test here
    // rather than at a puzzling curve check.
    ASSERT_EQ(t.p(grp_ui, hc_freq_display_view).cur.list_index, 7);  // FILTER
    t.ui.update_HC_display();
    EXPECT_EQ(shown(v, "filter(L)"), 1);
    EXPECT_EQ(shown(v, "filter(R)"), 1);
    EXPECT_TRUE(all_near(series(v, "filter(L)"), -3.0f));
    // Kept for the comparison at the end, where the axis of the hidden filter curves must still
    // have exactly these bounds.
    const auto flt = bounds(v, "mag_flt");
    EXPECT_LE(flt.first, -3.0);
    EXPECT_GE(flt.second, -3.0);

    t.select(grp_ui, hc_freq_display_view, 1);  // HL
    t.ui.update_HC_display();
    EXPECT_EQ(shown(v, "filter(L)"), 0);
    EXPECT_EQ(shown(v, "filter(R)"), 0);
    EXPECT_EQ(shown(v, "hl(L)"), 1);
    EXPECT_EQ(shown(v, "hl(R)"), 1);
    EXPECT_TRUE(all_near(series(v, "hl(L)"), 30.0f));
    EXPECT_TRUE(all_near(series(v, "hl(R)"), 20.0f));
    const auto hl = bounds(v, "mag_hl");
    // One axis serves both ears, so it has to reach from the lower curve at 20 to the higher one
    // at 30.
    EXPECT_LE(hl.first, 20.0);
    EXPECT_GE(hl.second, 30.0);
    EXPECT_EQ(bounds(v, "mag_flt"), flt);
}

// The parameter is the item of hc_freq_display_view. Each run gives the left curve -40 and the
// right one 12, so a mix-up of channels shows in the series as well as in the axis.
class RightChannelOnly : public testing::TestWithParam<int32_t> {};
TEST_P(RightChannelOnly, DrawsTheRightCurveAndScalesToIt) {
    const int32_t item = GetParam();
    Product_UI t;
    Fake_Source& s = *t.src;
    fill_curves(s);
    // Left plane of each view item; the right one follows it, so item 1 uses planes 16 and 17.
    // Item 7 draws the filter response and must not index this table, which ends at item 6.
    static const int32_t k_left_plane[] = {0, 16, 20, 22, 1, 3, 5};
    if (item == 7) {
        s.flt[0].assign(513, -40.0f);
        s.flt[1].assign(513, 12.0f);
    } else {
        s.fill(k_left_plane[item], -40.0f);
        s.fill(k_left_plane[item] + 1, 12.0f);
    }
    t.select(grp_ui, hc_freq_display_view_ch, 1);  // R
    t.select(grp_ui, hc_freq_display_view, item);
    t.ui.update_HC_display();
    UI_View_Dataset& v = *t.ui.hc_view();
    // The seven datasets of item 0 come first in the list and then one left and right pair per
    // item: item 1 gives 7 and 8, item 7 gives 19 and 20.
    const std::string_view left = N::k_hc_datasets[static_cast<std::size_t>(7 + 2 * (item - 1))];
    const std::string_view right = N::k_hc_datasets[static_cast<std::size_t>(8 + 2 * (item - 1))];
    EXPECT_EQ(shown(v, left), 0);
    EXPECT_EQ(shown(v, right), 1);
    EXPECT_TRUE(all_near(series(v, right), 12.0f));
    const auto b = bounds(v, N::k_hc_axes[static_cast<std::size_t>(item)]);
    EXPECT_GE(b.second, 12.0);
    EXPECT_GT(b.first, -40.0) << "the hidden left curve does not widen the axis";
}
// The end of the range is excluded, so items 1 to 7 run. Item 0 has no plain left and right pair
// and is covered by a test of its own.
INSTANTIATE_TEST_SUITE_P(Builders, RightChannelOnly, testing::Range(1, 8),
                         [](const testing::TestParamInfo<int32_t>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so a new axis name has to keep to them.
                             return std::string(N::k_hc_axes[static_cast<std::size_t>(i.param)]);
                         });

TEST(HC_Display, SingleProfileModeUsesTheFirstProfile) {
    Product_UI t;
    fill_curves(*t.src);
    t.src->fill(16, 5.0f);   // profile 1
    t.src->fill(18, 50.0f);  // profile 2
    t.select(grp_ui, hc_freq_display_view, 1);
    // Two profiles are switched on first; the profile view then picks the second one, whose left
    // curve is plane 18.
    t.select(grp_hc, ht_mode, 1);
    t.select(grp_ui, ht_profile_view, 1);
    t.ui.update_HC_display();
    EXPECT_TRUE(all_near(series(*t.ui.hc_view(), "hl(L)"), 50.0f));

    // Back to one profile: the view returns to profile "1" and so do the curves.
    t.select(grp_hc, ht_mode, 0);
    EXPECT_EQ(t.p(grp_ui, ht_profile_view).cur.list_index, 0);
    // Set on the parameter itself, past the window's setter, so no change hook puts it back to the
    // first profile. The refresh has to see from ht_mode that the second one does not apply.
    t.p(grp_ui, ht_profile_view).set_index(1);  // a stored "2" without two profiles
    t.ui.update_HC_display();
    EXPECT_TRUE(all_near(series(*t.ui.hc_view(), "hl(L)"), 5.0f));
}

// The parameter is again the view item. The curves are left empty too, so a view that draws here
// does so without testing its input first.
class EmptyGrid : public testing::TestWithParam<int32_t> {};
TEST_P(EmptyGrid, OnlyTheUntestedViewsDraw) {
    const int32_t item = GetParam();
    Product_UI t;
    fill_curves(*t.src);
    // The length stays at 1001 while every frequency becomes 0, which is how a grid looks before
    // it has been computed.
    t.src->fill(0, 0.0f);  // the grid is not filled
    t.select(grp_ui, hc_freq_display_view, item);
    t.ui.update_HC_display();
    UI_View_Dataset& v = *t.ui.hc_view();
    int drawn = 0;
    // Only 1 counts as drawn; hidden, untouched and missing datasets all add 0.
    for (std::string_view d : N::k_hc_datasets) drawn += shown(v, d) == 1 ? 1 : 0;
    // The condition covers both comparisons: items 2 and 5 are expected to show two datasets, the
    // others none.
    EXPECT_EQ(drawn, item == 2 || item == 5 ? 2 : 0);
}
// Item 7 is left out because the filter view reads its own frequency table and does not depend on
// this grid.
INSTANTIATE_TEST_SUITE_P(Builders, EmptyGrid, testing::Range(0, 7),
                         [](const testing::TestParamInfo<int32_t>& i) {
                             return std::string(N::k_hc_axes[static_cast<std::size_t>(i.param)]);
                         });

TEST(HC_Display, UserViewDrawsTheReferenceAloneOrTheRawPoints) {
    Product_UI t;
    Fake_Source& s = *t.src;
    fill_curves(s);
    // The reference sits at -5 and planes 7 and 8 at 60, so an axis that reaches 60 gives away
    // that curves which are not shown took part in the scaling.
    s.fill(11, -5.0f);
    s.fill(7, 60.0f);
    s.fill(8, 60.0f);
    // Only the left ear of the first profile gets points; three of them are far fewer than the
    // display has, which tells raw points from an interpolated curve.
    s.usr_fq[0][0] = {125.0f, 1000.0f, 8000.0f};
    s.usr_mag[0][0] = {10.0f, 20.0f, 35.0f};
    t.select(grp_ui, hc_freq_display_view, 0);
    t.select(grp_ui, hc_freq_display_view_user, 0);  // REF
    t.ui.update_HC_display();
    UI_View_Dataset& v = *t.ui.hc_view();
    EXPECT_EQ(shown(v, "ref"), 1);
    for (std::string_view d : {"ref_adj(L)", "usr(L)", "usr_int(L)"}) EXPECT_EQ(shown(v, d), 0) << d;
    EXPECT_LT(bounds(v, "mag_usr").second, 60.0);

    t.select(grp_ui, hc_freq_display_view_user, 2);  // USER
    t.ui.update_HC_display();
    EXPECT_EQ(shown(v, "ref"), 0);
    EXPECT_EQ(shown(v, "usr(L)"), 1);
    EXPECT_EQ(shown(v, "usr_int(L)"), 1);
    // The points as they are, at their own frequencies (the x table is the
    // axis's, so it was last filled for the interpolated curve).
    EXPECT_EQ(series(v, "usr(L)"), (std::vector<float>{10.0f, 20.0f, 35.0f}));
}

TEST(DT_Display, AnEarWithoutItsReferenceDatasetIsSkipped) {
    // The skin lacks the second ear's reference dataset but still has that ear's user datasets.
    Product_UI t(true, {.dt_ref_ch1 = false});
    Fake_Source& s = *t.src;
    fill_curves(s);
    // Both ears get the same points, so a missing curve of the second ear cannot be put down to
    // missing data.
    for (int e = 0; e < 2; ++e) {
        s.usr_fq[0][e] = {250.0f, 4000.0f};
        s.usr_mag[0][e] = {5.0f, 25.0f};
    }
    t.ui.update_DT_display();
    UI_View_Dataset& v = *t.ui.dt_view();
    EXPECT_EQ(shown(v, "ref_ch0"), 1);
    EXPECT_EQ(shown(v, "user_ch0"), 1);
    EXPECT_EQ(shown(v, "user_intp_ch0"), 1);
    // Compared with 1 rather than 0, since a skipped ear may be hidden or simply never touched.
    EXPECT_NE(shown(v, "user_ch1"), 1);
    EXPECT_NE(shown(v, "user_intp_ch1"), 1);

    // The hl datasets do not depend on the reference, so the second ear must draw again in this
    // view.
    t.select(grp_ui, dt_freq_display_view, 1);  // HL: both ears
    s.fill(16, 7.0f);
    s.fill(17, 9.0f);
    t.ui.update_DT_display();
    EXPECT_TRUE(all_near(series(v, "hl_ch0"), 7.0f));
    EXPECT_TRUE(all_near(series(v, "hl_ch1"), 9.0f));
}

// ---- band editors ----------------------------------------------------------------

TEST(Band_Editor, ShowsTheSetsBandsAndCurve) {
    Product_UI t;
    fill_curves(*t.src);
    // Plane 24 + n holds the curve of band editor n, here plane 29.
    t.src->fill(24 + 5, 0.25f);
    t.ui.update_MBE(5);
    UI_View_Multiband_Edit& v = *t.ui.band_view(5);
    // The list index of the count parameter is the number of bands itself, without an offset.
    const int32_t b = t.p(grp_band_num, 5).cur.list_index;
    ASSERT_EQ(v.band_count(), b);
    for (int i = 0; i < b; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v.get_band_param(i, k), t.p(grp_band_p, 5, i, k).cur.value);
        // There is one split fewer than there are bands, so the last band has no edge to compare.
        if (i + 1 < b) {
            EXPECT_EQ(v.get_freq_val(i), t.p(grp_band_fq, 5, i).cur.value);
        }
    }
    EXPECT_EQ(shown(v, "intp_data"), 1);
    EXPECT_TRUE(all_near(series(v, "intp_data"), 0.25f));
}

TEST(Band_Editor, AnAddedBandWritesTheCountAndOnlyTheChangedValues) {
    Product_UI t;
    const int n = 2;
    t.select(grp_band_num, n, 3);
    t.ui.update_MBE(n);
    UI_View_Multiband_Edit& v = *t.ui.band_view(n);
    // A copy, taken after the refresh, so it holds the parameters' values and survives the change
    // of the band count.
    std::vector<MBE_Band> old = v.get_bands();
    ASSERT_EQ(old.size(), 3u);
    // The user adds a band (and a split) and moves band 1's level.
    v.set_num_bands(4);
    // The old bands and both old splits are set to what they were, which leaves the edits below as
    // the only differences from the parameters.
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) v.set_band_param(i, k, old[static_cast<std::size_t>(i)].P[k]);
        if (i < 2) v.set_freq_val(i, old[static_cast<std::size_t>(i)].edge_freq);
    }
    v.set_band_param(1, 0, 0.125f);
    // With four bands the splits are 0 to 2; split 2 is the new one, between bands 2 and 3.
    v.set_freq_val(2, 12345.0f);
    v.set_band_param(3, 0, 0.11f);
    v.set_band_param(3, 1, 0.22f);
    v.set_band_param(3, 2, std::nanf(""));  // NaN: never written
    t.ui.clear_records();
    t.ui.mbe_changed(n);

    EXPECT_EQ(t.ui.index_writes, (std::vector<int32_t>{t.flat(grp_band_num, n)}));
    EXPECT_EQ(t.p(grp_band_num, n).cur.list_index, 4);
    // A multiset ignores the order of the writes but still notices a parameter written twice.
    const std::multiset<int32_t> writes(t.ui.value_writes.begin(), t.ui.value_writes.end());
    // Four writes remain: the moved level of band 1, two values of the new band 3 and the new
    // split. The unchanged values and the NaN are absent.
    const std::multiset<int32_t> expected = {t.flat(grp_band_p, n, 1, 0), t.flat(grp_band_p, n, 3, 0),
                                             t.flat(grp_band_p, n, 3, 1), t.flat(grp_band_fq, n, 2)};
    EXPECT_EQ(writes, expected);
    EXPECT_FLOAT_EQ(t.p(grp_band_fq, n, 2).cur.value, 12345.0f);
    EXPECT_FLOAT_EQ(t.p(grp_band_p, n, 1, 0).cur.value, 0.125f);

    // The timer's refresh reads the same values back: nothing more to write.
    t.ui.update_MBE(n);
    // Cleared after the refresh, so any record found below comes from mbe_changed alone.
    t.ui.clear_records();
    t.ui.mbe_changed(n);
    EXPECT_TRUE(t.ui.value_writes.empty());
    EXPECT_TRUE(t.ui.index_writes.empty());
}

TEST(Band_Editor, MoreBandsThanTheSetHoldsNeverWriteOutsideIt) {
    Product_UI t;
    const int n = 6;
    UI_View_Multiband_Edit& v = *t.ui.band_view(n);
    // The view takes more bands than the parameter set; the limit has to be applied when they are
    // written back.
    v.set_num_bands(8);
    for (int i = 0; i < 8; ++i) {
        // Gives the bands values from 0.01 to 0.10 and the splits 100 to 700, so there is
        // something to write inside the limit as well as beyond it.
        for (int k = 0; k < 3; ++k) v.set_band_param(i, k, 0.01f * static_cast<float>(i + k + 1));
        if (i < 7) v.set_freq_val(i, 100.0f * static_cast<float>(i + 1));
    }
    t.ui.clear_records();
    testing::internal::CaptureStdout();
    t.ui.mbe_changed(n);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.p(grp_band_num, n).cur.list_index, k_max_bands);
    // Without a single write the loop below would check nothing and pass.
    ASSERT_FALSE(t.ui.value_writes.empty());
    for (int32_t f : t.ui.value_writes) {
        const QEV::PRM::Param& p = t.orva.core->params().at(static_cast<uint32_t>(f));
        EXPECT_TRUE(p.group_index == grp_band_p || p.group_index == grp_band_fq) << p.key.c_str();
        // Parameters lie in one flat table, so an index past the end of this set would hit a
        // neighbouring set or group. The group, the set number and the position within the set are
        // therefore each checked.
        EXPECT_EQ(p.group_indices[0], n) << p.key.c_str();
        // Bands may go up to k_max_bands - 1 and splits to one less, as a split lies between two
        // bands.
        EXPECT_LT(p.group_indices[1], p.group_index == grp_band_p ? k_max_bands : k_max_bands - 1) << p.key.c_str();
    }
}

TEST(Band_Editor, RefreshesFromTwoThreadsNeverOverlap) {
    Product_UI t;
    fill_curves(*t.src);
    t.src->fill(24 + 1, 0.5f);
    std::atomic<bool> stop{false};
    // Timer 0's refreshes beside the UI thread's edits of the same editor.
    std::thread timer([&] {
        // Keeps refreshing until told to stop, so its calls fall at arbitrary points of the loop
        // on this thread.
        while (!stop.load()) {
            t.ui.update_MBE(1);
            t.ui.update_HC_display();
        }
    });
    UI_View_Multiband_Edit& v = *t.ui.band_view(1);
    // Each round refreshes and then writes back. If the other thread's refresh could be seen half
    // done, mbe_changed would take the partial bands for an edit, and the count or the list of
    // writes would show it.
    for (int i = 0; i < 200; ++i) {
        t.ui.update_MBE(1);
        t.ui.mbe_changed(1);
        EXPECT_EQ(v.band_count(), t.p(grp_band_num, 1).cur.list_index);
    }
    // The flag must be set before the join, which would otherwise wait forever, and the join must
    // come before the series is read, so that no refresh is still writing to it.
    stop.store(true);
    timer.join();
    EXPECT_TRUE(all_near(series(v, "intp_data"), 0.5f));
    EXPECT_TRUE(t.ui.value_writes.empty()) << "a refresh reads back the values it was given";
}

// One change of stereo mode: the mode and edit view to start from, the mode to switch to and the
// edit view expected afterwards. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct Edit_Case {
    const char* name;
    int32_t stereo_from, edit_from, stereo_to;
    int32_t edit_expected;
};
// Lets GoogleTest print the case by name; without it the failure text would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& o, const Edit_Case& c) { return o << c.name; }

class EditViewRemap : public testing::TestWithParam<Edit_Case> {};
TEST_P(EditViewRemap, FollowsTheStereoMode) {
    const Edit_Case& c = GetParam();
    Product_UI t;
    // The mode comes first because it decides which edit views are offered. The ASSERT then makes
    // sure the starting view was really taken before the switch under test.
    t.select(grp_hc, stereo_mode, c.stereo_from);
    t.select(grp_ui, edit_view, c.edit_from);
    ASSERT_EQ(t.p(grp_ui, edit_view).cur.list_index, c.edit_from);
    t.select(grp_hc, stereo_mode, c.stereo_to);
    const int32_t e = t.p(grp_ui, edit_view).cur.list_index;
    EXPECT_EQ(e, c.edit_expected);
    // Exactly one editor may be visible, the one whose number equals the edit view.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.ui.band_view(i)->visible, i == e) << i;
    // The items the menus offer for the new mode.
    const QEV::PRM::Param& ev = t.p(grp_ui, edit_view);
    const int s = c.stereo_to;
    // Whether each item is offered: items 2 and 3 go with mode 0, item 4 with mode 1, items 5 and
    // 6 with mode 2, and items 0 and 7 with each of them. For s = 1 the row reads 1 0 0 0 1 0 0 1.
    const int expect[8] = {1, 0, s == 0, s == 0, s == 1, s == 2, s == 2, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ev.items[static_cast<std::size_t>(i)].flags[1], expect[i]) << i;
}
INSTANTIATE_TEST_SUITE_P(Cases, EditViewRemap,
                         testing::Values(Edit_Case{"MidToLrInLrC", 0, 2, 1, 4}, Edit_Case{"MidToRefInLrS", 0, 2, 2, 0},
                                         Edit_Case{"LrToMidInMs", 1, 4, 0, 2}, Edit_Case{"LrLKeptInLrS", 2, 5, 2, 5}),
                         [](const testing::TestParamInfo<Edit_Case>& i) { return std::string(i.param.name); });

TEST(Band_Editor, BlendFallsBackToRefWithoutANotification) {
    Product_UI t;
    // The blend view is selected with two profiles in use; going back to one below takes that
    // choice away.
    t.select(grp_hc, ht_mode, 1);
    t.select(grp_ui, edit_view, 1);  // BLEND
    ASSERT_EQ(t.p(grp_ui, edit_view).cur.list_index, 1);
    // Cleared here so that the earlier select of the edit view does not count as a notification.
    t.ui.clear_records();
    t.select(grp_hc, ht_mode, 0);
    EXPECT_EQ(t.p(grp_ui, edit_view).cur.list_index, 0);
    // The parameter is marked as changed although the window's hook never ran for it, as the loop
    // over the recorded changes confirms. The editors' visibility must therefore follow without
    // that hook.
    EXPECT_EQ(t.p(grp_ui, edit_view).changed, 1);
    for (int32_t f : t.ui.changes) EXPECT_NE(f, t.flat(grp_ui, edit_view));
    EXPECT_TRUE(t.ui.band_view(0)->visible);
    EXPECT_FALSE(t.ui.band_view(1)->visible);
}

TEST(Band_Editor, CorrectionOffLocksTheEditors) {
    Product_UI t;
    t.select(grp_module, hc_on, 0);
    for (int n = 0; n < 8; ++n) EXPECT_FALSE(t.ui.band_view(n)->edit_enabled) << n;
    // Besides refusing edits, the editor hides its "mbe" render view, and both have to come back
    // when the correction is switched on again.
    EXPECT_FALSE(t.ui.band_view(0)->find_render_view("mbe")->visible);
    t.select(grp_module, hc_on, 1);
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(t.ui.band_view(n)->edit_enabled) << n;
    EXPECT_TRUE(t.ui.band_view(0)->find_render_view("mbe")->visible);
}

// ---- convolution displays ------------------------------------------------------------

/// Slot s with a spectrum of n points spaced `step` Hz: 0 dB up to `edge` Hz,
/// `above` dB beyond it, `last` dB at the last point.
void spectrum(Fake_Source& src, int s, int n, float step, float edge, float above, float last) {
    // Entry 0 of a slot's spectra holds the frequencies and entry 1 the levels, the same k that
    // cnv_spectrum takes.
    auto& fq = src.spectra[s][0];
    auto& mag = src.spectra[s][1];
    fq.resize(static_cast<std::size_t>(n));
    mag.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        fq[static_cast<std::size_t>(i)] = step * static_cast<float>(i);
        mag[static_cast<std::size_t>(i)] = fq[static_cast<std::size_t>(i)] > edge ? above : 0.0f;
    }
    // Set after the loop, so it overrides the edge rule for the last point.
    mag.back() = last;
    src.slots[s] = {.len = 4096, .fd_n = n, .on = 1, .no_data = false};
}

TEST(CNV_Display, At48kHzTheCurveRunsToTheLastPoint) {
    Product_UI t;
    t.src->rate = 48000.0;
    // The edge at 1e9 keeps all the other points at 0 dB, so a -6 at the end of the curve can come
    // only from the last one.
    spectrum(*t.src, 0, 1025, 23.4375f, 1e9f, 0.0f, -6.0f);  // last point at 24000 Hz
    t.ui.update_CNV(0);
    UI_View_Dataset& v = *t.ui.cnv_view(0);
    EXPECT_EQ(shown(v, "data(0)"), 1);
    const std::vector<float> y = series(v, "data(0)");
    ASSERT_FALSE(y.empty());
    EXPECT_FLOAT_EQ(y.back(), -6.0f);  // beyond 24 kHz the display holds the last point
}

TEST(CNV_Display, At96kHzTheCurveStopsAt25kHzAndTheAxisSpansEveryPoint) {
    Product_UI t;
    t.src->rate = 96000.0;
    // The last point is 2048 * 23.4375 = 48000 Hz, and everything above 25000 Hz is at 40 dB. A
    // curve that ran past the display's end would show that step.
    spectrum(*t.src, 1, 2049, 23.4375f, 25000.0f, 40.0f, 40.0f);  // up to 48 kHz
    t.ui.update_CNV(1);
    UI_View_Dataset& v = *t.ui.cnv_view(1);
    const std::vector<float> y = series(v, "data(0)");
    ASSERT_FALSE(y.empty());
    for (float x : y) EXPECT_NEAR(x, 0.0f, 1e-3f);
    // The axis is scaled from the whole spectrum, including the 40 dB part that the curve leaves
    // out.
    EXPECT_GE(bounds(v, "mag").second, 40.0);
}

TEST(CNV_Display, AFailedSlotIsEmptyAndASwitchedOffSlotStillDraws) {
    Product_UI t;
    for (int s = 0; s < 3; ++s) spectrum(*t.src, s, 513, 46.875f, 1e9f, 0.0f, 0.0f);
    // The spectrum written by the loop stays in place, so the display must go by the slot's state
    // and not by the presence of curve data.
    t.src->slots[1] = {.len = 0, .fd_n = 0, .on = 1, .no_data = true};
    t.src->slots[2].on = 0;
    for (int s = 0; s < 4; ++s) t.ui.update_CNV(s);
    EXPECT_EQ(shown(*t.ui.cnv_view(0), "data(0)"), 1);
    EXPECT_EQ(shown(*t.ui.cnv_view(1), "data(0)"), 0);
    EXPECT_EQ(shown(*t.ui.cnv_view(2), "data(0)"), 1);
    EXPECT_EQ(shown(*t.ui.cnv_view(3), "data(0)"), 0);  // no spectrum at all

    // cnv_slot now returns false, which differs from a slot without data: the refresh has to leave
    // the dataset alone instead of hiding it.
    t.src->engine = false;  // no engine: the displays keep what they show
    t.ui.update_CNV(0);
    EXPECT_EQ(shown(*t.ui.cnv_view(0), "data(0)"), 1);
}

TEST(CNV_Slot_Controls, FollowTheShownSlotAndItsTransformType) {
    Product_UI t;
    // The index comes before j in select, so this sets cnv_tf0 of slot 2 to item 3.
    t.select(grp_convo_slot, 2, 3, cnv_tf0);  // slot 2, transform 0: TILT
    t.select(grp_convo_slot, 2, 1, cnv_tf0_on);
    t.select(grp_ui, conv_view_slot, 2);      // "S3"
    // Gives the key of the parameter a control is bound to. A missing view gives an empty string,
    // which matches none of the expected keys.
    const auto key_of = [&](const char* view) {
        UI_View* v = t.ui.find_view(view);
        return v ? std::string(t.orva.core->params().at(static_cast<uint32_t>(v->get_slot_param_id())).key.c_str())
                 : std::string();
    };
    for (int k = 0; k < 8; ++k) {
        const std::string n = std::to_string(k);
        // For k = 3 the control must be bound to cnv_fx_tf0_p(2,tilt,3): the slot and the type
        // come from the current selection, the last index from the control.
        EXPECT_EQ(key_of(("fx0_" + n).c_str()), "cnv_fx_tf0_p(2,tilt," + n + ")");
        // The label's language index equals the item of the transform type, 3 for TILT.
        EXPECT_EQ(t.ui.find_view("lbl0_" + n)->lang_index, 3) << k;
    }
    EXPECT_EQ(key_of("slot_on"), "cnv_on(2)");
    EXPECT_TRUE(t.ui.find_view("tf0_box")->enabled);
    // Only transform 0 of this slot was switched on, so its box is enabled and that of transform 1
    // is not.
    EXPECT_FALSE(t.ui.find_view("tf1_box")->enabled);

    // A new transform type of the shown slot rebinds and relabels at once.
    t.select(grp_convo_slot, 2, 5, cnv_tf0);  // HRTF
    EXPECT_EQ(key_of("fx0_4"), "cnv_fx_tf0_p(2,hrtf,4)");
    EXPECT_EQ(t.ui.find_view("lbl0_4")->lang_index, 5);
    // Another slot shown: its own type (INVERT by default).
    t.select(grp_ui, conv_view_slot, 0);
    EXPECT_EQ(key_of("fx0_0"), "cnv_fx_tf0_p(0,invert,0)");
    EXPECT_EQ(t.ui.find_view("lbl0_0")->lang_index, 0);
    // Slot 0 has its own on switch, which this test has not touched, so the box turns off along
    // with the change of slot.
    EXPECT_FALSE(t.ui.find_view("tf0_box")->enabled);
}

// ---- a real core ---------------------------------------------------------------

std::string profile_csv() {
    static const int k_fq[] = {125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000, 12500, 16000};
    std::string s = "frequency_hz,left_db_hl,right_db_hl\n";
    // Only 4000 Hz has a loss, giving the row 4000,40,30; the others read like 125,0,0. The two
    // ears differ, so swapped channels would be noticed.
    for (int f : k_fq) s += std::to_string(f) + "," + (f == 4000 ? "40" : "0") + "," + (f == 4000 ? "30" : "0") + "\n";
    return s;
}

/// Level in dB of the FIR h at f Hz.
double fir_db(const float* h, int32_t n, double f, double rate) {
    std::complex<double> sum = 0.0;
    // Sums the filter's response directly at one frequency, each tap turned by its delay. This is
    // independent of the display's own path, so the two can be compared.
    for (int32_t i = 0; i < n; ++i)
        sum += static_cast<double>(h[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * i / rate);
    return 20.0 * std::log10(std::abs(sum));
}

TEST(ORVA_UI_Core, TheFilterCurveShowsThePublishedFilter) {
    // Without the fake source the displays read the core's own buffers, so src stays null here.
    Product_UI t(false);
    t.orva.write_profile("User/Test/loss4k", profile_csv());
    t.orva.set_text(grp_user_ht, 0, ht_profile_loc, "User/Test/loss4k");
    testing::internal::CaptureStdout();
    t.orva.settle();  // timer 0's ticks: the curves, the filter, then the displays
    testing::internal::GetCapturedStdout();

    UI_View_Dataset& v = *t.ui.hc_view();
    ASSERT_EQ(shown(v, "filter(L)"), 1);
    auto* designer = dynamic_cast<QEV::DSP::IMPL::ORVA_DSP_CTX_HC_PLG*>(
        t.orva.engine().group(QEV::DSP::k_grp_hc_plg)->spare());
    // The concrete designer type is needed for the length and the taps of the published filter; a
    // failed cast ends the test before either is used.
    ASSERT_NE(designer, nullptr);
    const int32_t n = designer->published_length();
    ASSERT_GT(n, 0);
    for (int ch = 0; ch < 2; ++ch) {
        const std::string ds = ch == 0 ? "filter(L)" : "filter(R)";
        const float* x = v.get_x_table(ds);
        const std::vector<float> y = series(v, ds);
        ASSERT_TRUE(x && !y.empty());
        const float* h = designer->get_buf(0, ch, 0);
        ASSERT_NE(h, nullptr);
        // One frequency without loss and the one that has it, so both a flat part and the
        // corrected part of the curve are compared.
        for (double f : {1000.0, 4000.0}) {
            // Looks for the display point nearest to f. The filter is then evaluated at that
            // point's own frequency x[j], so the distance between the two adds no error to the
            // comparison.
            std::size_t j = 0;
            for (std::size_t i = 0; i < y.size(); ++i)
                if (std::fabs(x[i] - f) < std::fabs(x[j] - f)) j = i;
            EXPECT_NEAR(y[j], fir_db(h, n, x[j], 48000.0), 0.5) << ds << " at " << x[j] << " Hz";
        }
    }
}

// The window's own setters on this thread while timer 0 runs the update
// procedures and the display refreshers on its own (run under
// ThreadSanitizer): the setters write values and texts and run the product's
// hooks; timer 0 reads those parameters, loads the profiles, designs the
// filter, writes the profile info texts and redraws the displays.
TEST(ORVA_UI_Core, SetterEditsWhileTimerZeroRuns) {
    Product_UI t(false);
    t.orva.write_profile("User/Test/a", profile_csv());
    t.orva.write_profile("User/Test/b", profile_csv());
    // Looked up before the timer starts, so the loop only passes the index on.
    const int32_t loc = t.flat(grp_user_ht, 0, ht_profile_loc);
    auto& timers = t.orva.core->timers();
    // The capture spans the whole time the timer runs, and ends only after settle, as the ticks
    // may print from either thread.
    testing::internal::CaptureStdout();
    timers.start_timer(QEV::CORE::Core::k_timer_update);
    // Sixteen rounds alternate the mode and the profile, raise the limit from 20 to 35 and move a
    // band level through 0 to 0.8, with short pauses that let ticks fall between and during the
    // edits.
    for (int k = 0; k < 16; ++k) {
        t.select(grp_hc, ht_mode, k % 2);
        t.set(grp_hc, max_corr_db, 20.0f + static_cast<float>(k));
        t.set(grp_band_p, mbe_ms_s, static_cast<float>(k % 5) * 0.2f, 0, 0);
        t.ui.set_param_text(loc, sz::string(k % 2 ? "User/Test/b" : "User/Test/a"));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The timer has to stop first, because settle runs the same ticks on this thread and would
    // otherwise run beside it.
    timers.stop_timer(QEV::CORE::Core::k_timer_update);
    t.orva.settle();
    testing::internal::GetCapturedStdout();
    const std::string info = t.p(grp_user_ht, 0, ht_profile_info).get_text_value().c_str();
    // The last round is k = 15, an odd one, so profile b is the final choice and its name must
    // appear in the info text once all is settled.
    EXPECT_EQ(info.rfind("P1 | ", 0), 0u) << info;
    EXPECT_NE(info.find('b'), std::string::npos) << info;
}

} // namespace

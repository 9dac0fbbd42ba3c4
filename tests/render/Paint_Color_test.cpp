// Paint definitions, colour texts, the colour preference curves, HSL to RGB
// and a theme applied through the window.

#include "Render_Fixture.h"

#include "../ui/UI_Fakes.h"
#include "render/RV_Paint.h"

#include <cmath>

namespace {

using namespace rendertest;

// One definition text with what it should leave in function slot 0 and operation slot 0. Just the
// first argument of each slot is compared; the tests below look at later slots and arguments.
struct Paint_Case {
    const char* name;
    const char* text;
    bool ok;
    // An id of -1 means the slot is unset, which differs from 0, a real id: "inv" gives 0. In the
    // cases below the argument kind is 1 for x, x.v and f1, 2 for c0, and 0 for a plain number or
    // a missing argument.
    int32_t fn0, fn0_kind, fn0_ref;
    int32_t op0, op0_kind, op0_ref;
    const char* output;  // expected in the console output ("" none)
};

class Paint_Def : public testing::TestWithParam<Paint_Case> {};

TEST_P(Paint_Def, FillsSlotsOfTheRecord) {
    const Paint_Case& c = GetParam();
    Paint_Record r;
    r.fn[7] = 42;  // a slot the text does not name keeps its number
    bool ok = false;
    // captured returns the console text, so the parser's result has to leave the lambda through
    // ok.
    const std::string out = captured([&] { ok = paint_name_to_id(r, c.text); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(r.fn[0], c.fn0);
    EXPECT_EQ(r.fn_kind[0][0], c.fn0_kind);
    EXPECT_EQ(r.fn_ref[0][0], c.fn0_ref);
    EXPECT_EQ(r.op[0], c.op0);
    EXPECT_EQ(r.op_kind[0][0], c.op0_kind);
    EXPECT_EQ(r.op_ref[0][0], c.op0_ref);
    EXPECT_EQ(r.fn[7], 42);
    // An empty expectation demands silence, so a stray message from a valid definition fails the
    // case.
    if (*c.output) EXPECT_NE(out.find(c.output), std::string::npos) << out;
    else EXPECT_EQ(out, "");
}

// An unknown function and an unknown operation are treated differently. "f0=wave(x)" succeeds
// silently, leaves the id at -1 and still stores its argument (kind 1, ref 2), while
// "r0=shade(c0)" returns false. A refused slot such as f8 is reported and skipped, and the f0 item
// after it is still stored.
INSTANTIATE_TEST_SUITE_P(
    Texts, Paint_Def,
    testing::Values(
        Paint_Case{"lin_and_color", "f0=lin(x.v); r0=color(c0)", true, 100, 1, 2, 0, 2, 0, ""},
        Paint_Case{"blanks_trimmed", " f0 = step ( f1 , 0.5 ) ;r0= color_gradient(c0,c1)", true, 200, 1, 10, 1, 2, 0,
                   ""},
        Paint_Case{"unknown_function_unset", "f0=wave(x)", true, -1, 1, 2, -1, 0, 0, ""},
        Paint_Case{"unknown_operation_fails", "r0=shade(c0)", false, -1, 0, 0, -1, 0, 0, "unknown paint op: shade"},
        Paint_Case{"other_key_ignored", "q0=lin(x); f0=inv", true, 0, 0, 0, -1, 0, 0, "unknown paint op: lin"},
        Paint_Case{"slot_above_7_refused", "f8=lin(x); f0=tri", true, 101, 0, 0, -1, 0, 0,
                   "paint slot outside 0..7"},
        Paint_Case{"slot_digit_missing", "f=lin(x)", true, -1, 0, 0, -1, 0, 0, "paint slot outside 0..7"},
        Paint_Case{"five_arguments_keep_four", "f0=mix(1, 2, 3, 4, 5)", true, 901, 0, 0, -1, 0, 0,
                   "more than 4 arguments"},
        // An item without "=" names a slot with an empty value.
        Paint_Case{"item_without_equals", "f0; r0=color(c0)", true, -1, 0, 0, 0, 2, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Paint_Def, ArgumentsBeyondFourAreNeverWritten) {
    Paint_Record r;
    captured([&] { paint_name_to_id(r, "f0=mix(1, 2, 3, 4, 5)"); });
    EXPECT_FLOAT_EQ(r.fn_val[0][3], 4.0f);
    // With four values per slot stored in a row, a fifth would land in the first value of slot 1,
    // so that neighbour has to stay unset.
    EXPECT_EQ(r.fn_val[1][0], Paint_Arg::k_unset);
}

// Expected values are fractions of 1, hue included: 120 degrees is written as 1/3.
struct Color_Case {
    const char* name;
    const char* text;
    Color4 hsla;
};

class Color_Text : public testing::TestWithParam<Color_Case> {};

TEST_P(Color_Text, ParsesToHsla) {
    const Color_Case& c = GetParam();
    Color_List l;
    // These texts use plain numbers for the hue, so no group lookup is needed and nullptr is
    // passed for it.
    ASSERT_TRUE(parse_color_entry(l, {c.text}, nullptr));
    ASSERT_EQ(l.count, 1);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(l.src[0][k], c.hsla[k], 1e-5) << k;
    // The adjusted colour starts as a copy of the source, so a parsed list already holds usable
    // colours before apply_color_adjust runs.
    EXPECT_EQ(l.adj[0], l.src[0]);
    // -1 marks a colour that belongs to no group.
    EXPECT_EQ(l.group[0], -1);
}

// For RGB(255, 0, 128) the hue comes out as (0 - 128/255) / 6, about -0.084, and wraps by +1 to
// 0.916. RGB(0, 0, 128) has lightness (128/255 + 0) / 2 = 64/255. Missing HSL components become 0,
// but a missing alpha becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, Color_Text,
    testing::Values(Color_Case{"rgb_red", "RGB(255, 0, 0)", {0, 1, 0.5f, 1}},
                    Color_Case{"rgb_grey_unit", "RGB(0.5, 0.5, 0.5, 0.5)", {0, 0, 0.5f, 0.5f}},
                    Color_Case{"rgb_blue_dark", "RGB(0, 0, 128)", {2.0f / 3.0f, 1, 64.0f / 255.0f, 1}},
                    Color_Case{"rgb_magenta_wraps", "RGB(255, 0, 128)", {1.0f - 128.0f / 255.0f / 6.0f, 1, 0.5f, 1}},
                    Color_Case{"hsl_green", "HSL(120, 100, 50)", {1.0f / 3.0f, 1, 0.5f, 1}},
                    Color_Case{"hsl_unit", "HSL(0.5, 0.5, 0.5)", {0.5f, 0.5f, 0.5f, 1}},
                    Color_Case{"hsl_missing_components", "HSL(180)", {0.5f, 0, 0, 1}},
                    Color_Case{"leading_blank_name", "  RGB(0, 255, 0)", {1.0f / 3.0f, 1, 0.5f, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The decimal point decides, not the size of the number: "1" is divided by the scale, while "1.0"
// is taken as it stands. "10.5" therefore stays 10.5 and is not clamped to 1.
TEST(Color_Text, ComponentRule) {
    EXPECT_FLOAT_EQ(parse_color_component("1", 255.0f), 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(parse_color_component("1.0", 255.0f), 1.0f);
    EXPECT_FLOAT_EQ(parse_color_component("0.5", 255.0f), 0.5f);
    EXPECT_FLOAT_EQ(parse_color_component("128", 255.0f), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(parse_color_component("10.5", 255.0f), 10.5f);
}

TEST(Color_Text, GroupsOffsetsAndFailures) {
    // Stands in for the theme's group lookup: it knows one name and reports failure for others
    // without touching index.
    const Color_Group_Find groups = [](std::string_view name, int32_t& index) {
        if (name != "accent") return false;
        index = 3;
        return true;
    };
    Color_List l;
    // The offset is accepted with and without blanks around its sign. The optional fourth
    // component is alpha on the same 0..100 scale, so 50 becomes 0.5.
    ASSERT_TRUE(parse_color_entry(l, {"HSL(accent-30, 80, 50)", "HSL(accent + 15, 10, 20, 50)"}, groups));
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.group[0], 3);
    // Offsets are stored as fractions of a turn, the unit of the hue they are later added to: -30
    // degrees is about -0.083.
    EXPECT_FLOAT_EQ(l.hue_offset[0], -30.0f / 360.0f);
    EXPECT_FLOAT_EQ(l.src[0][0], 0.0f);  // drawn with hue 0 until the preferences apply
    EXPECT_FLOAT_EQ(l.src[0][1], 0.8f);
    EXPECT_FLOAT_EQ(l.hue_offset[1], 15.0f / 360.0f);
    EXPECT_FLOAT_EQ(l.src[1][3], 0.5f);

    // Unknown group and unknown name stop with the earlier colours kept.
    for (const char* bad : {"HSL(nope, 1, 1)", "XYZ(1, 2, 3)"}) {
        Color_List m;
        bool ok = true;
        // The valid "HSL(0)" after the bad text shows that parsing stops there; if the bad entry
        // were merely skipped, the count would be 2.
        const std::string out = captured([&] { ok = parse_color_entry(m, {"RGB(255, 0, 0)", bad, "HSL(0)"}, groups); });
        EXPECT_FALSE(ok) << bad;
        EXPECT_EQ(m.count, 1) << bad;
        EXPECT_NE(out.find(bad), std::string::npos) << out;
    }

    // A fifth colour is refused; nothing is written past the list.
    Color_List five;
    const std::string out = captured([&] {
        // Too many colours is reported but still counts as success, unlike an unknown name.
        EXPECT_TRUE(parse_color_entry(five, {"HSL(0)", "HSL(90)", "HSL(180)", "HSL(270)", "HSL(45)"}, groups));
    });
    EXPECT_EQ(five.count, 4);
    EXPECT_NE(out.find("more than 4 colours"), std::string::npos) << out;
}

// One source colour, the three global preference values, the values for its group, and the colour
// expected after the adjustment.
struct Adjust_Case {
    const char* name;
    Color4 src;
    int32_t group;
    float hue_offset;
    float a, b, c;
    float gh, gs, gl;
    Color4 want;
};

class Color_Adjust : public testing::TestWithParam<Adjust_Case> {};

TEST_P(Color_Adjust, Curves) {
    const Adjust_Case& c = GetParam();
    RV_Prop p;
    p.colors.count = 1;
    p.colors.src[0] = c.src;
    p.colors.group[0] = c.group;
    p.colors.hue_offset[0] = c.hue_offset;
    std::array<float, 100> gh{}, gs{}, gl{};
    // Only the colour's own table entry is set. The check also keeps -1 from being cast to a huge
    // unsigned index.
    if (c.group >= 0) {
        gh[static_cast<std::size_t>(c.group)] = c.gh;
        gs[static_cast<std::size_t>(c.group)] = c.gs;
        gl[static_cast<std::size_t>(c.group)] = c.gl;
    }
    p.apply_color_adjust(c.a, c.b, c.c, gh.data(), gs.data(), gl.data(), 100);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(p.colors.adj[0][k], c.want[k], 1e-5) << k;
}

// Positive values close part of the gap to 1. Global lightness 0.25 closes (2 * 0.25)^3 = 0.125 of
// it, so 0.5 becomes 0.5 + 0.5 * 0.125 = 0.5625, and 0.5 closes it fully. Negative values scale
// down: -0.5 turns 0.4 into 0.2. Lightness stops at 0.01, and hue 1.0 wraps to 0. Group hues are
// in degrees, so 200 with an offset of -30 gives 170/360.
INSTANTIATE_TEST_SUITE_P(
    Cases, Color_Adjust,
    testing::Values(
        Adjust_Case{"zero_keeps", {0.3f, 0.4f, 0.5f, 0.7f}, -1, 0, 0, 0, 0, 0, 0, 0, {0.3f, 0.4f, 0.5f, 0.7f}},
        Adjust_Case{"lightness_floor_and_hue_wrap", {1.0f, 0.4f, 0.0f, 1}, -1, 0, 0, 0, 0, 0, 0, 0, {0, 0.4f, 0.01f, 1}},
        Adjust_Case{"global_lightness_half_reaches_one", {0, 0.5f, 0.5f, 1}, -1, 0, 0, 0, 0.5f, 0, 0, 0, {0, 0.5f, 1, 1}},
        Adjust_Case{"global_lightness_cube", {0, 0.5f, 0.5f, 1}, -1, 0, 0, 0, 0.25f, 0, 0, 0, {0, 0.5f, 0.5625f, 1}},
        Adjust_Case{"global_saturation_square", {0, 0.5f, 0.5f, 1}, -1, 0, 0, 0.4f, 0, 0, 0, 0, {0, 0.625f, 0.5f, 1}},
        Adjust_Case{"minus_one_to_zero", {0, 0.5f, 0.5f, 1}, -1, 0, 0, -1, -1, 0, 0, 0, {0, 0, 0.01f, 1}},
        Adjust_Case{"hue_shift", {0.5f, 0.5f, 0.5f, 1}, -1, 0, 0.75f, 0, 0, 0, 0, 0, {0.25f, 0.5f, 0.5f, 1}},
        Adjust_Case{"group_hue_offset", {0, 0.8f, 0.5f, 1}, 3, -30.0f / 360.0f, 0, 0, 0, 200, 0, 0,
                    {200.0f / 360.0f - 30.0f / 360.0f, 0.8f, 0.5f, 1}},
        Adjust_Case{"group_saturation_095_reaches_one", {0, 0.2f, 0.5f, 1}, 1, 0, 0, 0, 0, 0, 0.95f, 0, {0, 1, 0.5f, 1}},
        Adjust_Case{"group_lightness_08_reaches_one", {0, 0.2f, 0.5f, 1}, 1, 0, 0, 0, 0, 0, 0, 0.8f, {0, 0.2f, 1, 1}},
        Adjust_Case{"group_negative_scales", {0, 0.4f, 0.6f, 1}, 1, 0, 0, 0, 0, 0, -0.5f, -0.5f, {0, 0.2f, 0.3f, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Color_Adjust, GroupOutsideTheTableIsReportedNotRead) {
    RV_Prop p;
    p.colors.count = 1;
    p.colors.src[0] = {0.25f, 0.5f, 0.5f, 1};
    // 150 lies past the 100 entries whose length is passed to apply_color_adjust.
    p.colors.group[0] = 150;
    std::array<float, 100> t{};
    const std::string out = captured([&] { p.apply_color_adjust(0, 0, 0, t.data(), t.data(), t.data(), 100); });
    EXPECT_NE(out.find("group 150 outside"), std::string::npos) << out;
    // The colour is kept with its own hue instead of being dropped.
    EXPECT_FLOAT_EQ(p.colors.adj[0][0], 0.25f);
}

struct Rgb_Case {
    const char* name;
    Color4 hsla, rgba;
};

class Hsl_To_Rgb : public testing::TestWithParam<Rgb_Case> {};

TEST_P(Hsl_To_Rgb, Converts) {
    Color4 out{};
    hsl_to_rgb(out, GetParam().hsla);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(out[k], GetParam().rgba[k], 1e-6) << k;
}

// Light cyan has chroma (1 - |2 * 0.75 - 1|) * 1 = 0.5 and a base of 0.75 - 0.25 = 0.5, giving
// (0.5, 1, 1). Grey carries hue 0.7 to show that hue has no effect at saturation 0. Alpha passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Colors, Hsl_To_Rgb,
    testing::Values(Rgb_Case{"red", {0, 1, 0.5f, 1}, {1, 0, 0, 1}}, Rgb_Case{"grey", {0.7f, 0, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0.5f}},
                    Rgb_Case{"green", {1.0f / 3.0f, 1, 0.5f, 1}, {0, 1, 0, 1}},
                    Rgb_Case{"blue", {2.0f / 3.0f, 1, 0.5f, 1}, {0, 0, 1, 1}},
                    Rgb_Case{"light_cyan", {0.5f, 1, 0.75f, 1}, {0.5f, 1, 1, 1}},
                    Rgb_Case{"dark_orange", {1.0f / 12.0f, 1, 0.25f, 1}, {0.5f, 0.25f, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- through the window's theme -----------------------------------------------

struct Theme_Fixture {
    uitest::Test_Wnd wnd;
    // Both pointers are borrowed: the window takes over the view in the constructor, and the
    // view's render list holds the property.
    uitest::Rec_View* view = nullptr;
    RV_Prop* prop = nullptr;

    Theme_Fixture() {
        auto v = uitest::make_view(&wnd, "knob", 0, {0, 0}, {10, 10});
        uitest::add_entry(*v, "ring");
        // v is empty after the move, so the entry has to be added before it and the view reached
        // through the returned pointer afterwards.
        view = wnd.add(std::move(v));
        prop = view->render_list[0].props[0].prop.get();
        wnd.build();
    }
    // Returns the window's own map by reference, so edits made by a test are what the next
    // apply_theme reads.
    Theme_Color_Map& theme() { return wnd.get_theme_color_map(); }
};

TEST(Theme, PaintResolvesThroughNamesAndAThemeSwitchKeepsNoOldSlots) {
    Theme_Fixture f;
    // The paint takes two steps, from "ring_paint" through assign to "glow" and then to its code.
    // The colour name is found directly in colors.
    f.theme().assign["ring_paint"] = "glow";
    f.theme().paints["glow"].code = "f0=lin(x.v); f1=step(f0, 0.5); r0=color(c0)";
    f.theme().colors["ring_col"] = {"RGB(255, 0, 0)"};
    f.prop->paint_name = "ring_paint";
    f.prop->color_name = "ring_col";
    f.wnd.apply_theme();
    EXPECT_EQ(f.prop->paint.fn[1], 200);
    EXPECT_EQ(f.prop->colors.count, 1);
    // Component 2 is the lightness, 0.5 for pure red.
    EXPECT_NEAR(f.prop->colors.adj[0][2], 0.5f, 1e-6);

    f.theme().paints["glow"].code = "f0=tri";
    f.wnd.apply_theme();
    EXPECT_EQ(f.prop->paint.fn[0], 101);
    // The new text names neither f1 nor r0. paint_name_to_id by itself leaves unnamed slots alone,
    // so applying a theme has to clear the record first or the old step function would live on.
    EXPECT_EQ(f.prop->paint.fn[1], -1);
    EXPECT_EQ(f.prop->paint.op[0], -1);
}

TEST(Theme, NoneUnknownAndEmptyPaints) {
    Theme_Fixture f;
    // A marker value: "none" must succeed without clearing or changing the record.
    f.prop->paint.fn[2] = 7;
    f.prop->paint_name = "none";
    EXPECT_TRUE(f.prop->parse_paint(f.wnd, *f.view));
    EXPECT_EQ(f.prop->paint.fn[2], 7);

    f.prop->paint_name = "f2=sin(t)";  // a definition in place of a name
    // A name missing from the map is reported and then parsed as a definition itself, so the call
    // still succeeds.
    std::string out = captured([&] { EXPECT_TRUE(f.prop->parse_paint(f.wnd, *f.view)); });
    EXPECT_EQ(f.prop->paint.fn[2], 400);
    EXPECT_NE(out.find("---paint entry not found in the map"), std::string::npos);

    f.theme().assign["blank"] = "blank_entry";
    f.theme().paints["blank_entry"].code = "";
    f.prop->paint_name = "blank";
    // An empty definition is reported but is not a failure.
    out = captured([&] { EXPECT_TRUE(f.prop->parse_paint(f.wnd, *f.view)); });
    EXPECT_NE(out.find("empty parsing paint"), std::string::npos);

    f.prop->paint_name = "r1=shade(c0)";
    // An unknown operation is what makes parse_paint return false, and the message repeats the
    // whole text.
    out = captured([&] { EXPECT_FALSE(f.prop->parse_paint(f.wnd, *f.view)); });
    EXPECT_NE(out.find("error parsing paint: r1=shade(c0)"), std::string::npos);
}

TEST(Theme, UnknownColourNameKeepsThePreviousList) {
    Theme_Fixture f;
    f.theme().colors["a"] = {"RGB(0, 0, 255)", "RGB(0, 255, 0)"};
    f.prop->color_name = "a";
    f.prop->parse_color(f.wnd, *f.view);
    f.prop->color_name = "gone";
    // The result is true even though the lookup failed, so a caller learns of it from the console
    // text. The two colours of "a" stay in use.
    const std::string out = captured([&] { EXPECT_TRUE(f.prop->parse_color(f.wnd, *f.view)); });
    EXPECT_NE(out.find("failed to parse color entry"), std::string::npos);
    EXPECT_EQ(f.prop->colors.count, 2);
}

} // namespace

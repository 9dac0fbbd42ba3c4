// Render-view properties: argument decoding, and the keys of an element
// read from one or several definition paths.

#include "Render_Fixture.h"

#include "ui/UI_Var_Set.h"

namespace {

using namespace rendertest;

// One text and what decoding it must yield. In the cases, kind 0 is a plain number carried in
// value, while kinds 1, 2 and 3 carry an index in ref: "c2" gives kind 2 and ref 2, "r3" gives
// kind 3 and ref 3.
struct Decode_Case {
    const char* name;
    const char* text;
    bool ok;
    float value;
    int32_t kind;
    int32_t ref;
};

class Decode_Arg : public testing::TestWithParam<Decode_Case> {};

TEST_P(Decode_Arg, GivesKindReferenceAndValue) {
    const Decode_Case& c = GetParam();
    float v = -1.0f;
    // The outputs start at -1, which no case expects, so a decode that leaves one untouched fails.
    // A rejected text must therefore also write zeros.
    int32_t kind = -1, ref = -1;
    const std::string out = captured([&] { EXPECT_EQ(decode_paint_arg(c.text, v, kind, ref), c.ok); });
    EXPECT_FLOAT_EQ(v, c.value);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(ref, c.ref);
    // Ties the message to the result in both directions: a rejected text has to be reported, and
    // an accepted one must not be.
    EXPECT_EQ(out.find("unknown arg: ") != std::string::npos, !c.ok) << out;
}

// Near misses stand beside the accepted words: "f3" is a reference but "f4" is not, an upper-case
// "X.v" is refused, and a blank inside a word is not skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decode_Arg,
    testing::Values(Decode_Case{"x_s", "x.s", true, 0, 1, 0}, Decode_Case{"x_alone", "x", true, 0, 1, 2},
                    Decode_Case{"x_e", "x.e", true, 0, 1, 3}, Decode_Case{"y_alone", "y", true, 0, 1, 6},
                    Decode_Case{"y_e", "y.e", true, 0, 1, 7}, Decode_Case{"sdf", "sdf", true, 0, 1, 8},
                    Decode_Case{"f3", "f3", true, 0, 1, 12}, Decode_Case{"v0", "v0", true, 0, 1, 13},
                    Decode_Case{"tr", "tr", true, 0, 1, 18}, Decode_Case{"c2", "c2", true, 0, 2, 2},
                    Decode_Case{"r3", "r3", true, 0, 3, 3}, Decode_Case{"number", "-0.25", true, -0.25f, 0, 0},
                    Decode_Case{"plus_number", "+2", true, 2.0f, 0, 0},
                    Decode_Case{"case_matters", "X.v", false, 0, 0, 0},
                    Decode_Case{"f4_unknown", "f4", false, 0, 0, 0},
                    Decode_Case{"blank_inside", "x .v", false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Prop_Load, MissingPathLeavesEveryFieldAndSucceeds) {
    Render_Fixture f;
    f.set_file("el:\n  size: [1, 2]\n");
    RV_Prop p;
    // A path that the file does not contain is not a failure; only present tells the caller that
    // nothing was read.
    EXPECT_TRUE(f.load(p, {"nowhere"}));
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.size, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(p.align, (std::array<int32_t, 2>{-1, -1}));
    EXPECT_EQ(p.embed_stop, -1);
    EXPECT_EQ(p.shape_args[0].value, Paint_Arg::k_unset);
    EXPECT_FLOAT_EQ(p.alpha, 1.0f);
}

TEST(Prop_Load, ReadsGeometryAlignValueShapeOverlap) {
    Render_Fixture f;
    f.set_file(R"Y(
el:
  pos: [1, 2]
  size: [30, 40]
  elem_pos: [3, 4]
  elem_size: [5, 6]
  size(offset): 0.1
  align: "x=center.size, y=bottom.size"
  value: "mode=size, layout=top(0.5)"
  blend: 2
  alpha: 0.5
  embed(stop): 3
  shape: "ring(x.v, 0.1)"
  overlap: [7, 8]
  paint: glow
  color: accent
)Y");
    RV_Prop p;
    // Filled with 9 beforehand because the file lists only two overlap numbers: the result {7, 8,
    // 9, 9} shows that a short list writes its own entries and keeps the rest.
    p.overlap = {9, 9, 9, 9};
    ASSERT_TRUE(f.load(p, {"el"}));
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.pos, (std::array<float, 2>{1, 2}));
    EXPECT_EQ(p.size, (std::array<float, 2>{30, 40}));
    EXPECT_EQ(p.elem_pos, (std::array<float, 2>{3, 4}));
    EXPECT_EQ(p.elem_size, (std::array<float, 2>{5, 6}));
    // A single number for size(offset) sets the first inset only; the second stays 0.
    EXPECT_FLOAT_EQ(p.inset[0], 0.1f);
    EXPECT_FLOAT_EQ(p.inset[1], 0.0f);
    // Each axis splits at the dot: "center.size" gives align 2 and anchor 2, "bottom.size" gives
    // align 1 and anchor 2.
    EXPECT_EQ(p.align, (std::array<int32_t, 2>{2, 1}));
    EXPECT_EQ(p.anchor, (std::array<int32_t, 2>{2, 2}));
    EXPECT_EQ(p.value_modes[0], 1);
    EXPECT_EQ(p.value_modes[1], 2);
    EXPECT_FLOAT_EQ(p.value_args[0], 0.5f);
    EXPECT_EQ(p.blend, 2);
    EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    EXPECT_EQ(p.embed_stop, 3);
    EXPECT_EQ(p.shape, RV_Prop::k_ring);
    // Shape arguments go through the same kinds as the decoding cases: x.v becomes kind 1 with ref
    // 2, and 0.1 a plain number. The slot after the last argument stays unset.
    EXPECT_EQ(p.shape_args[0].kind, 1);
    EXPECT_EQ(p.shape_args[0].ref, 2);
    EXPECT_EQ(p.shape_args[1].kind, 0);
    EXPECT_FLOAT_EQ(p.shape_args[1].value, 0.1f);
    EXPECT_EQ(p.shape_args[2].value, Paint_Arg::k_unset);
    EXPECT_EQ(p.overlap, (std::array<float, 4>{7, 8, 9, 9}));
    EXPECT_EQ(p.paint_name, "glow");
    EXPECT_EQ(p.color_name, "accent");
}

// One YAML line under "el" and the fields expected after loading it; fields that the line does not
// touch are listed with their defaults.
struct Text_Case {
    const char* name;
    const char* yaml;
    std::array<int32_t, 2> align, anchor, modes;
    float arg0;
    int32_t shape;
};

class Prop_Words : public testing::TestWithParam<Text_Case> {};

TEST_P(Prop_Words, AlignValueAndShapeWords) {
    const Text_Case& c = GetParam();
    Render_Fixture f;
    f.set_file(std::string("el:\n") + c.yaml);
    RV_Prop p;
    // A value no case writes, so a layout word without a usable number can be seen to keep the
    // argument it had.
    p.value_args[0] = 9.0f;
    // The result of the load is deliberately not checked, because some cases hold unknown words;
    // capturing keeps their messages out of the test output.
    captured([&] { f.load(p, {"el"}); });
    EXPECT_EQ(p.align, c.align);
    EXPECT_EQ(p.anchor, c.anchor);
    EXPECT_EQ((std::array<int32_t, 2>{p.value_modes[0], p.value_modes[1]}), c.modes);
    EXPECT_FLOAT_EQ(p.value_args[0], c.arg0);
    EXPECT_EQ(p.shape, c.shape);
}

// Unknown words end differently by key: an unknown layout stores -1, an unknown shape leaves 0.
// "bottom(abc)" still sets layout 3, and only its unreadable number is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, Prop_Words,
    testing::Values(
        Text_Case{"right_side_is_align_and_anchor", "  align: x=right.side\n", {1, -1}, {1, -1}, {0, 0}, 9, 0},
        Text_Case{"size_alone_is_anchor_only", "  align: x=size\n", {-1, -1}, {2, -1}, {0, 0}, 9, 0},
        Text_Case{"other_keys_ignored", "  align: z=center\n", {-1, -1}, {-1, -1}, {0, 0}, 9, 0},
        Text_Case{"size_left_keeps_arg", "  value: mode=size, layout=left\n", {-1, -1}, {-1, -1}, {1, 0}, 9, 0},
        Text_Case{"unknown_layout", "  value: layout=middle\n", {-1, -1}, {-1, -1}, {0, -1}, 9, 0},
        Text_Case{"inner_not_a_number_kept", "  value: layout=bottom(abc)\n", {-1, -1}, {-1, -1}, {0, 3}, 9, 0},
        Text_Case{"circle_without_args", "  shape: circle\n", {-1, -1}, {-1, -1}, {0, 0}, 9, 2},
        Text_Case{"unknown_shape", "  shape: star(1)\n", {-1, -1}, {-1, -1}, {0, 0}, 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Prop_Load, LaterPathOverridesKeyByKey) {
    Render_Fixture f;
    f.set_file("a:\n  alpha: 0.5\n  size: [1, 2]\nb:\n  size: [3, 4]\n");
    RV_Prop p;
    // Both loads write into the same property object, so alpha from "a" survives because "b" does
    // not mention it, while size is replaced.
    f.load(p, {"a", "b"});
    EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    EXPECT_EQ(p.size, (std::array<float, 2>{3, 4}));
}

// The list has ten arguments for eight slots. The two variables take slots 0 and 1 and the numbers
// 1 to 6 fill slots 2 to 7, so 7 and 8 are dropped with a message.
TEST(Prop_Load, ShapeArgumentsResolveVariablesAndStopAtEight) {
    Render_Fixture f;
    UI_Var quarter;
    quarter.text = "0.25";
    // Variables are found by the bare word used as an argument. Their text is then decoded like a
    // literal, so "0.25" becomes a number and "c1" a reference of kind 2.
    f.wnd.tables.vars.vars["r_small"] = quarter;
    UI_Var colour;
    colour.text = "c1";
    f.wnd.tables.vars.vars["hl"] = colour;
    f.set_file("el:\n  shape: \"rect(r_small, hl, 1, 2, 3, 4, 5, 6, 7, 8)\"\n");
    RV_Prop p;
    const std::string out = captured([&] { f.load(p, {"el"}); });
    EXPECT_FLOAT_EQ(p.shape_args[0].value, 0.25f);
    EXPECT_EQ(p.shape_args[0].kind, 0);
    EXPECT_EQ(p.shape_args[1].kind, 2);
    EXPECT_EQ(p.shape_args[1].ref, 1);
    EXPECT_FLOAT_EQ(p.shape_args[7].value, 6.0f);
    EXPECT_NE(out.find("more than 8 arguments"), std::string::npos) << out;
}

TEST(Prop_Load, EmptyPaintValueIsReported) {
    Render_Fixture f;
    f.set_file("el:\n  paint: \"\"\n");
    RV_Prop p;
    p.paint_name = "old";
    const std::string out = captured([&] { f.load(p, {"el"}); });
    // The empty value still replaces the old name; the report does not keep the earlier one. The
    // message names the view file "v" and the path "el".
    EXPECT_EQ(p.paint_name, "");
    EXPECT_NE(out.find("vfn = v loc = el"), std::string::npos) << out;
}

} // namespace

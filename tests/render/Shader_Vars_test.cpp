// The render view's 36 shader variables and their per-frame fill (no GL).

#include "Render_Fixture.h"
#include "Shader_Fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace rendertest;

// Checks what the box render view writes into its shader variables, reading the values straight
// from the variable table. Most tests set up a property in a scene, run layout and then the fill,
// and compare the integers or floats found under a name. The window and scene are members of the
// fixture, so one test can fill several times and see what a later frame leaves of an earlier one.
// The table-driven tests of paint operations build a new scene for each case on the same window. A
// last test needs no scene: it loads a property from skin text and checks which keys change it.
struct Fill : testing::Test {
    UI_Wnd wnd;
    Box_Scene scene{wnd};

    void fill() {
        scene.box.layout(scene.ctx);
        scene.box.fill_shader_vars(scene.ctx);
    }
    // The lookup does more than read: the first one registers the whole set, as the count going
    // from 0 to 36 in the first test shows.
    Shader_Var& var(const char* name) {
        Shader_Var* v = scene.box.get_var(name);
        EXPECT_NE(v, nullptr) << name;
        return *v;
    }
    // The index is flat over elements and components. In "color", with three components, index 3
    // is the first component of colour 1.
    int32_t i(const char* name, int32_t at = 0) { return var(name).ints()[at]; }
    float f(const char* name, int32_t at = 0) { return var(name).floats()[at]; }
};

TEST_F(Fill, TheThirtySixVariablesAreRegisteredOnceWithTheirShapes) {
    // This must come before any lookup, since the next line's lookup already creates the
    // variables.
    EXPECT_EQ(scene.box.var_count(), 0u);  // made when first asked for
    EXPECT_EQ(var("color_a").count, 16);
    EXPECT_EQ(scene.box.var_count(), 36u);
    EXPECT_EQ(var("color").components, 3);
    EXPECT_EQ(var("color").count, 16);
    EXPECT_EQ(var("color").lookup_name(), "color[0]");
    // Four elements with four operations of four arguments each give 4 * 4 * 4 = 64.
    EXPECT_EQ(var("paint_op_arg").count, 64);
    EXPECT_EQ(var("E_SH_ARG").count, 24);
    EXPECT_EQ(var("tm_frame").type, Shader_Var::k_int32);
    EXPECT_EQ(var("tm_frame").lookup_name(), "tm_frame");
    scene.box.add_var("alpha", Shader_Var::k_int32, 1, 9);  // a name already there keeps its variable
    EXPECT_EQ(var("alpha").type, Shader_Var::k_float);
    EXPECT_EQ(scene.box.get_var("nothing"), nullptr);
}

TEST_F(Fill, ElementsCountUpToTheFirstEmptySlotAndOnFlagsGoUpWhole) {
    const Color4 c{0.3f, 0.5f, 0.5f, 1.0f};
    scene.add(0, 0, 10, 10, c);
    scene.add(20, 0, 10, 10, c);
    scene.add(40, 0, 10, 10, c);
    scene.add(60, 0, 10, 10, c);
    // Each round sets element 0 back to 100 in all four slots before writing its own element.
    // After the last round element 0 holds 100 four times and the others hold 100, 101, 102, 103,
    // so a value read back tells its slot.
    for (auto& p : scene.props)
        for (int32_t j = 0; j < 4; ++j) scene.props[0]->paint.fn[j] = 100, p->paint.fn[j] = 100 + j;
    fill();
    EXPECT_EQ(scene.box.elem_count, 4);
    EXPECT_EQ(scene.box.paint_fn_count, 4);
    EXPECT_EQ(var("paint_fn").active, 16);
    EXPECT_EQ(var("paint_fn_arg").active, 64);
    // Four functions per element: element 3, function 2 is index 14, which holds 100 + 2.
    EXPECT_EQ(i("paint_fn", 4 * 3 + 2), 102);
    EXPECT_EQ(i("E_ON", 3), 1);
    // The same view with slot 1 empty: one element, and the flags of the
    // others go up as 0 (a program keeps what it was last sent).
    scene.ctx.elem[1] = nullptr;
    // Functions 0 and 1 stay set, so the count drops to 2. Slot 3 still holds 100 in the property,
    // yet must go up as -1 because it follows an unset one.
    scene.props[0]->paint.fn[2] = -1;
    fill();
    EXPECT_EQ(scene.box.elem_count, 1);
    EXPECT_EQ(scene.box.paint_fn_count, 2);
    EXPECT_EQ(var("E_X").active, 1);
    EXPECT_EQ(var("color").active, 4);
    EXPECT_EQ(var("E_SH_ARG").active, 6);
    // Unlike the colours and shape arguments, which shrink to one element's share, the operation
    // arguments still go up whole.
    EXPECT_EQ(var("paint_op_arg").active, 64);
    EXPECT_EQ(var("E_ON").active, 4);
    for (int32_t e = 0; e < 4; ++e) EXPECT_EQ(i("E_ON", e), e == 0 ? 1 : 0) << e;
    EXPECT_EQ(i("paint_fn", 2), -1);  // after the first unset function
    EXPECT_EQ(i("paint_fn", 3), -1);
    // These slots belong to elements 1 to 3 and held 100 to 103 after the first fill, so a fill
    // that skipped them would leave old functions behind.
    for (int32_t k = 4; k < 16; ++k) EXPECT_EQ(i("paint_fn", k), -1) << k;
}

TEST_F(Fill, PaintOperationsTakeTheShortFormOnlyWhenAlone) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, const char*>> ops;  // operation, its third argument
        std::array<int32_t, 4> codes;
    };
    // A lone gradient over one of six quantities gets its own code from 200 to 205. Other
    // arguments, such as v1 or a number, give the general code 1, and a second operation forces
    // general codes for both: color then gradient gives 0, 1.
    const Case cases[] = {
        {"color", {{k_op_color, ""}}, {100, -1, -1, -1}},
        {"gradient_x", {{k_op_color_gradient, "x"}}, {200, -1, -1, -1}},
        {"gradient_y", {{k_op_color_gradient, "y"}}, {201, -1, -1, -1}},
        {"gradient_s", {{k_op_color_gradient, "s"}}, {202, -1, -1, -1}},
        {"gradient_f0", {{k_op_color_gradient, "f0"}}, {203, -1, -1, -1}},
        {"gradient_v0", {{k_op_color_gradient, "v0"}}, {204, -1, -1, -1}},
        {"gradient_t", {{k_op_color_gradient, "t"}}, {205, -1, -1, -1}},
        {"gradient_v1", {{k_op_color_gradient, "v1"}}, {1, -1, -1, -1}},
        {"gradient_number", {{k_op_color_gradient, "0.5"}}, {1, -1, -1, -1}},
        {"color_and_gradient", {{k_op_color, ""}, {k_op_color_gradient, "y"}}, {0, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps operations and arguments of the previous case out of
        // this one.
        Box_Scene s(wnd);
        RV_Prop_Box& p = s.add(0, 0, 10, 10, {0, 0, 0.5f, 1});
        p.paint.op[0] = -1;
        for (size_t k = 0; k < c.ops.size(); ++k) {
            p.paint.op[k] = c.ops[k].first;
            if (*c.ops[k].second) {
                Paint_Arg a;
                decode_paint_arg(c.ops[k].second, a);
                p.paint.op_val[k][2] = a.value;
                p.paint.op_kind[k][2] = a.kind;
                p.paint.op_ref[k][2] = a.ref;
            }
        }
        s.box.layout(s.ctx);
        s.box.fill_shader_vars(s.ctx);
        const int32_t* ops = s.box.get_var("paint_op")->ints();
        for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(ops[k], c.codes[static_cast<size_t>(k)]) << k;
        // Codes below 100 are the general ones, which need their arguments in the shader. The
        // third argument of the first operation is at index 2: v1 arrives as 1000014, the number
        // as plain 0.5.
        if (c.codes[0] < 100) {
            const float expect = std::string(c.ops[0].second) == "v1" ? 1000000.0f + 14 : 0.5f;
            if (c.ops.size() == 1) {
                EXPECT_EQ(s.box.get_var("paint_op_arg")->floats()[2], expect);
            }
        }
    }
}

TEST_F(Fill, ColourOperationWithAlphaOrOtherColourKeepsItsArguments) {
    // "color(c0)" alone takes the short form; "color(c0, f0)" (a faded
    // colour) and "color(c1)" must reach the shader with their arguments.
    struct Case {
        const char* name;
        const char* colour;
        const char* alpha;
        int32_t code;
    };
    const Case cases[] = {{"plain", "", "", 100},
                          {"plain_c0", "c0", "", 100},
                          {"alpha_ref", "c0", "f0", 0},
                          {"alpha_number", "c0", "0.5", 0},
                          {"other_colour", "c1", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box_Scene s(wnd);
        RV_Prop_Box& p = s.add(0, 0, 10, 10, {0, 0, 0.5f, 1});
        p.paint.op[0] = k_op_color;
        // An empty text leaves the argument as the property came. The first two cases expect 100
        // both ways, so that state must count the same as an explicit c0.
        if (*c.colour) {
            ASSERT_TRUE(decode_paint_arg(c.colour, p.paint.op_val[0][0], p.paint.op_kind[0][0], p.paint.op_ref[0][0]));
        }
        if (*c.alpha) {
            ASSERT_TRUE(decode_paint_arg(c.alpha, p.paint.op_val[0][1], p.paint.op_kind[0][1], p.paint.op_ref[0][1]));
        }
        s.box.layout(s.ctx);
        s.box.fill_shader_vars(s.ctx);
        EXPECT_EQ(s.box.get_var("paint_op")->ints()[0], c.code);
        if (c.code == 0 && *c.alpha) {
            Paint_Arg a;
            decode_paint_arg(c.alpha, a);
            // Kind 1 is a reference, sent as 1000000 plus its code; otherwise the number itself is
            // sent.
            const float expect = a.kind == 1 ? 1000000.0f + static_cast<float>(a.ref) : a.value;
            EXPECT_EQ(s.box.get_var("paint_op_arg")->floats()[1], expect);
        }
    }
}

TEST_F(Fill, ArgumentsAreEncodedAsNumbersOrReferenceCodes) {
    struct Case {
        const char* text;
        float code;
    };
    // The offset keeps references apart from ordinary numbers: c2 is 1000000 + 102, while -3 stays
    // -3. Whole numbers of this size are exact in a float, so the comparisons can be exact.
    const Case cases[] = {{"c2", 1000102.0f}, {"r1", 1000201.0f}, {"v0", 1000013.0f}, {"x.s", 1000000.0f},
                          {"tr", 1000018.0f}, {"0.5", 0.5f},      {"-3", -3.0f}};
    RV_Prop_Box& p = scene.add(0, 0, 10, 10, {0, 0, 0.5f, 1});
    for (size_t k = 0; k < std::size(cases); ++k) {
        // Clearing all shape arguments keeps argument 1 unset, which the check for -1000000 relies
        // on.
        p.shape_args = {};
        ASSERT_TRUE(decode_paint_arg(cases[k].text, p.shape_args[0]));
        p.paint.fn[0] = k_fn_lin;
        ASSERT_TRUE(decode_paint_arg(cases[k].text, p.paint.fn_val[0][1], p.paint.fn_kind[0][1], p.paint.fn_ref[0][1]));
        fill();
        EXPECT_EQ(f("E_SH_ARG", 0), cases[k].code) << cases[k].text;
        EXPECT_EQ(f("E_SH_ARG", 1), -1000000.0f) << "unset";
        EXPECT_EQ(f("paint_fn_arg", 1), cases[k].code) << cases[k].text;
    }
}

TEST_F(Fill, TheHostSizeWinsOnlyBeyondOnePixelAndOnePercent) {
    scene.add(0, 0, 10, 10, {0, 0, 0.5f, 1});
    fill();
    const float w = static_cast<float>(wnd.get_width(0)), h = static_cast<float>(wnd.get_height(0));
    EXPECT_EQ(f("W_W"), w);
    Sized_Host host;
    wnd.set_host(&host);
    struct Case {
        float hw, hh, want_w, want_h;
    };
    // Width and height are judged separately: in the second case the width follows the host while
    // the height, one pixel off, stays. The first case is over one pixel but must be within one
    // percent, so it needs a window at least 500 pixels wide.
    const Case cases[] = {{w + 5, h, w, h}, {w + 100, h + 1, w + 100, h}, {w, h + 60, w, h + 60}, {w - 2, h - 1, w, h}};
    for (const Case& c : cases) {
        host.w = static_cast<int32_t>(c.hw);
        host.h = static_cast<int32_t>(c.hh);
        fill();
        EXPECT_EQ(f("W_W"), c.want_w) << c.hw;
        EXPECT_EQ(f("W_H"), c.want_h) << c.hh;
    }
    // The host is a local and the window outlives it, so the pointer is taken back before the host
    // goes.
    wnd.set_host(nullptr);
}

TEST_F(Fill, FrameValuesAndElementFields) {
    wnd.frame_time = 2.5;
    wnd.frame_count = 7;
    scene.view.bipolar = 1;
    scene.view.alpha = 0.5f;
    scene.box.alpha = 0.8f;
    RV_Prop_Box& p = scene.add(10, 20, 30, 40, {0.25f, 0.5f, 0.75f, 1}, {0.5f, 0.1f, 0.2f, 1});
    p.blend = 2;
    p.embed_stop = 0;
    p.shape = RV_Prop::k_ring;
    p.overlap = {1, 2, 3, 4};
    p.values = {0.1f, 0.2f, 0.3f, 0.4f};
    fill();
    // The view's and the box's alpha are multiplied, 0.5 * 0.8, hence the comparison that allows
    // for rounding.
    EXPECT_FLOAT_EQ(f("alpha"), 0.4f);
    EXPECT_EQ(f("tm_sec"), 2.5f);
    EXPECT_EQ(i("tm_frame"), 7);
    EXPECT_EQ(i("value_range_mode"), 1);
    EXPECT_EQ(f("E_X"), 10.0f);
    EXPECT_EQ(f("E_Y"), 20.0f);
    EXPECT_EQ(f("E_W"), 30.0f);
    EXPECT_EQ(f("E_H"), 40.0f);
    EXPECT_EQ(f("V_X"), scene.box.view_bounds[2]);
    EXPECT_EQ(f("V_W"), 30.0f);
    EXPECT_EQ(i("E_SH"), 3);
    EXPECT_EQ(i("E_STOP"), 0);
    EXPECT_EQ(i("blend_type"), 2);
    EXPECT_EQ(f("E_AA_OVL", 3), 4.0f);
    EXPECT_EQ(f("val", 2), 0.3f);
    EXPECT_EQ(i("N_CLR"), 2);
    EXPECT_EQ(f("color", 3), 0.5f);  // colour 1's hue
    EXPECT_EQ(f("color", 2), 0.75f);
}

} // namespace

namespace {

using namespace rendertest;

TEST(Box_Prop, ValueKeysAcrossPaths) {
    Render_Fixture f;
    f.set_file(R"(
a:
  val_dir: vertical
  val: static(0.25)
b:
  val: dynamic(3)
c:
  val_dir: horizontal
  val: static(abc)
d:
  val: sideways(1)
)");
    struct Case {
        std::vector<const char*> paths;
        int32_t vertical, source;
        float value;
    };
    // Later paths load over earlier ones, so each row shows what the last path changes and what it
    // leaves. In the third, the direction turns horizontal while 0.25 survives the unreadable
    // number.
    const Case cases[] = {
        {{"a"}, 1, 0, 0.25f},
        {{"a", "b"}, 1, 1, 0.25f},  // dynamic keeps the static value
        {{"a", "c"}, 0, 0, 0.25f},  // not a number: the value stays
        {{"a", "d"}, 1, 0, 0.25f},  // an unknown word changes nothing
    };
    for (const Case& c : cases) {
        RV_Prop_Box p;
        // Loading must report success even for a bad number or an unknown word; such values are
        // passed over, not treated as a failed load.
        for (const char* path : c.paths) EXPECT_TRUE(p.load(f.def, "v", path, f.owner, f.wnd));
        EXPECT_EQ(p.vertical, c.vertical) << c.paths.back();
        EXPECT_EQ(p.value_source, c.source) << c.paths.back();
        EXPECT_EQ(p.static_value, c.value) << c.paths.back();
    }
}

} // namespace

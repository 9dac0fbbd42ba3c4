// Mapping a core parameter to the host's view of it.

#include "plugin/Host_Param.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QEV::PLUG;
using QEV::PRM::Param;

using Fill = std::function<void(Param&)>;

// Sets fixed texts, so the cases vary just the scale, decimals and range. The automatable field
// stays untouched, which is why the table expects the cannot-automate flag on these parameters.
void fill_continuous(Param& p, int32_t scale, int32_t decimals, float min, float max, float def) {
    p.type = Param::k_float;
    p.key = "gain";
    p.code = "GAIN";
    p.unit = "dB";
    p.text_scale = scale;
    p.decimals = decimals;
    p.min = min;
    p.max = max;
    p.def_val = def;
}

// Returns a recipe, not a Param, so the table holds plain values and each test builds its own
// parameter. The capture is by copy because the arguments are gone by the time the recipe runs.
Fill continuous(int32_t scale, int32_t decimals, float min, float max, float def) {
    return [=](Param& p) { fill_continuous(p, scale, decimals, min, max, def); };
}

// Items are named item0, item1 and so on in the order of the values, so a text tells the index the
// host should see.
void fill_list(Param& p, const std::vector<float>& values, float def, float min, float max) {
    p.type = Param::k_list;
    p.key = "mode";
    p.code = "MODE";
    int k = 0;
    for (float v : values) {
        const std::string t = "item" + std::to_string(k++);
        p.add_item(v, t, t);
    }
    p.def_val = def;
    p.min = min;
    p.max = max;
}

// The range matters for a list without items; with items the host's range comes from their count.
Fill list(std::vector<float> values, float def, float min = 0, float max = 0) {
    return [=](Param& p) { fill_list(p, values, def, min, max); };
}

struct Map_Case {
    const char* name;
    Fill param;
    Host_Param::Shape shape;
    double min, max, def, step;
    int32_t precision, unit, flags, steps;
};

// Without this, gtest would print the raw bytes of the struct in its messages.
void PrintTo(const Map_Case& c, std::ostream* os) { *os << c.name; }

class Host_Param_Map : public ::testing::TestWithParam<Map_Case> {};

TEST_P(Host_Param_Map, ShapeRangeStepAndFlags) {
    const Map_Case& c = GetParam();
    Param p;
    c.param(p);
    const Host_Param h = Host_Param::from_core(p);
    EXPECT_EQ(h.shape, c.shape);
    EXPECT_DOUBLE_EQ(h.min, c.min);
    EXPECT_DOUBLE_EQ(h.max, c.max);
    EXPECT_DOUBLE_EQ(h.def, c.def);
    EXPECT_NEAR(h.step, c.step, 1e-12);
    EXPECT_EQ(h.precision, c.precision);
    // List cases carry a filler 0 for the unit, so it is compared for continuous parameters alone.
    if (c.shape == Host_Param::Shape::continuous) {
        EXPECT_EQ(h.unit, c.unit);
    }
    EXPECT_EQ(h.flags, c.flags);
    EXPECT_EQ(h.step_count(), c.steps);
    EXPECT_EQ(h.name, std::string(p.key.data(), p.key.size()));
    EXPECT_EQ(h.group, std::string(p.code.data(), p.code.size()));
}

constexpr int32_t k_na = k_flag_cannot_automate;
constexpr int32_t k_list_flags = k_flag_cannot_automate | k_flag_stepped;

INSTANTIATE_TEST_SUITE_P(
    Cases, Host_Param_Map,
    ::testing::Values(
        Map_Case{"percent_two_decimals", continuous(1, 2, 0, 1, 0.5f), Host_Param::Shape::continuous, 0, 1, 0.5, 0.01,
                 2, k_unit_percent, k_na, 0},
        Map_Case{"decibel_no_decimals", continuous(2, 0, -24, 24, 0), Host_Param::Shape::continuous, -24, 24, 0, 0.001,
                 3, k_unit_db, k_na, 0},
        Map_Case{"rules_scale_custom_unit", continuous(0, -1, 0, 10, 3), Host_Param::Shape::continuous, 0, 10, 3,
                 0.001, 3, k_unit_custom, k_na, 0},
        Map_Case{"list_default_second_item", list({0.0f, 0.5f, 1.0f}, 0.5f), Host_Param::Shape::enumerated, 0, 2, 1, 1,
                 0, 0, k_list_flags, 2},
        Map_Case{"list_default_within_1e-6", list({0.0f, 0.3f}, 0.3000004f), Host_Param::Shape::enumerated, 0, 1, 1, 1,
                 0, 0, k_list_flags, 1},
        Map_Case{"list_default_not_an_item", list({2.0f, 4.0f}, 3.0f), Host_Param::Shape::enumerated, 0, 1, 0, 1, 0,
                 0, k_list_flags, 1},
        Map_Case{"list_without_items_is_int", list({}, 2.7f, 1.9f, 5.5f), Host_Param::Shape::integer, 1, 5, 2, 1, 0,
                 0, k_list_flags, 4}),
    [](const auto& info) {
        // gtest allows letters, digits and underscores in a test name, so the hyphen of "1e-6" has
        // to be replaced.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

TEST(Host_Param_Flags, AutomatableAndMetaFollowTheCoreFlags) {
    Param p;
    fill_continuous(p, 0, 2, 0, 1, 0);
    p.automatable = 1;
    p.meta = 1;
    // Automatable takes away the cannot-automate flag, so meta is the sole flag left.
    EXPECT_EQ(Host_Param::from_core(p).flags, k_flag_meta);
}

TEST(Host_Param_Convert, NormalisedValuesTextsAndParsing) {
    Param pd, pm;
    fill_continuous(pd, 2, 1, -24, 24, 0);
    fill_list(pm, {0.0f, 0.5f, 1.0f}, 0.0f, 0, 0);
    const Host_Param db = Host_Param::from_core(pd);
    // The range is 48 wide: (0 + 24) / 48 = 0.5, and back 0.25 * 48 - 24 = -12.
    EXPECT_DOUBLE_EQ(db.to_normalized(0.0), 0.5);
    EXPECT_DOUBLE_EQ(db.from_normalized(0.25), -12.0);
    EXPECT_DOUBLE_EQ(db.to_normalized(100.0), 1.0) << "clamped";
    // One decimal, as the parameter asks, so -3.24 is cut to one place.
    EXPECT_EQ(db.format(-3.24), "-3.2");
    double v = 0.0;
    ASSERT_TRUE(db.parse("6.5", v));
    EXPECT_DOUBLE_EQ(v, 6.5);
    EXPECT_FALSE(db.parse("loud", v));

    const Host_Param mode = Host_Param::from_core(pm);
    // Three items span the indexes 0 to 2, so 0.74 * 2 = 1.48 is rounded to 1.
    EXPECT_DOUBLE_EQ(mode.from_normalized(0.74), 1.0) << "rounded to an entry";
    EXPECT_EQ(mode.format(2.0), "item2");
    // Parsing gives the index, not the core's value: item1 is 1 here although the core stores 0.5
    // for it.
    ASSERT_TRUE(mode.parse("item1", v));
    EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_FALSE(mode.parse("item9", v));
}

} // namespace

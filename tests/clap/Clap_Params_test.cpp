// The host parameters as plain values: shapes and flags, value and text
// round trips for a continuous, a stepped and a list parameter, and the
// calls a host may get wrong.

#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace claptest;

class ClapParams : public ::testing::Test {
protected:
    clap_param_info_t info(const std::string& name) const {
        clap_param_info_t i{};
        const clap_id id = s.param_id(name);
        EXPECT_NE(id, CLAP_INVALID_ID) << name;
        s.params()->get_info(s.plugin(), id, &i);
        return i;
    }
    std::string text(clap_id id, double value, uint32_t capacity = 128) const {
        std::vector<char> buffer(capacity, 'x');
        if (!s.params()->value_to_text(s.plugin(), id, value, buffer.data(), capacity)) return "<refused>";
        return buffer.data();
    }
    Session s;
};

TEST_F(ClapParams, EveryParameterIsNamedOnceAndNoneIsAutomatable) {
    const clap_plugin_params_t* p = s.params();
    ASSERT_EQ(p->count(s.plugin()), 628u);
    std::set<std::string> names;
    for (uint32_t i = 0; i < 628; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(p->get_info(s.plugin(), i, &info)) << i;
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
        EXPECT_LE(info.min_value, info.default_value) << info.name;
        EXPECT_LE(info.default_value, info.max_value) << info.name;
        if (info.flags & CLAP_PARAM_IS_ENUM) {
            EXPECT_NE(info.flags & CLAP_PARAM_IS_STEPPED, 0u) << info.name;
        }
        names.insert(info.name);
        double v = 0.0;
        ASSERT_TRUE(p->get_value(s.plugin(), i, &v));
        EXPECT_TRUE(v >= info.min_value && v <= info.max_value) << info.name << " = " << v;
    }
    EXPECT_EQ(names.size(), 628u);
    clap_param_info_t info{};
    EXPECT_FALSE(p->get_info(s.plugin(), 628, &info));
    EXPECT_FALSE(p->get_info(s.plugin(), 0, nullptr));
}

struct Round_Trip {
    const char* name;
    uint32_t flags; ///< STEPPED / ENUM expected
    double value;   ///< a plain value inside the range
    const char* text;
};

class ClapParamRoundTrip : public ClapParams, public ::testing::WithParamInterface<Round_Trip> {};

TEST_P(ClapParamRoundTrip, ValueTextValue) {
    const Round_Trip& c = GetParam();
    const clap_param_info_t i = info(c.name);
    EXPECT_EQ(i.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), c.flags);
    EXPECT_EQ(text(i.id, c.value), c.text);
    double back = -1.0;
    ASSERT_TRUE(s.params()->text_to_value(s.plugin(), i.id, c.text, &back));
    EXPECT_DOUBLE_EQ(back, c.value);

    // Values past the range show and read as the range's ends.
    EXPECT_EQ(text(i.id, i.max_value + 1000.0), text(i.id, i.max_value));
    EXPECT_EQ(text(i.id, i.min_value - 1000.0), text(i.id, i.min_value));
    EXPECT_FALSE(s.params()->text_to_value(s.plugin(), i.id, "no number", &back));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ClapParamRoundTrip,
                         ::testing::Values(Round_Trip{"outlier_threshold_db", 0u, 37.5, "37.500 dB"},
                                           Round_Trip{"num_band(ref)", CLAP_PARAM_IS_STEPPED, 4.0, "4 %"},
                                           Round_Trip{"stereo_mode", CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM,
                                                      2.0, "LR-S"}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(ClapParams, TextsIgnoreTheHostsLocale) {
    const clap_id id = info("outlier_threshold_db").id;
    if (!use_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(text(id, 37.5), "37.500 dB");
    double back = 0.0;
    EXPECT_TRUE(s.params()->text_to_value(s.plugin(), id, "37.5", &back));
    restore_locale();
    EXPECT_DOUBLE_EQ(back, 37.5);
}

TEST_F(ClapParams, BadCallsAreRefusedWithoutWritingPastBuffers) {
    const clap_plugin_params_t* p = s.params();
    const clap_id id = info("outlier_threshold_db").id;
    double v = 0.0;
    EXPECT_FALSE(p->get_value(s.plugin(), 628, &v));
    EXPECT_FALSE(p->get_value(s.plugin(), id, nullptr));
    EXPECT_FALSE(p->text_to_value(s.plugin(), 628, "1", &v));
    EXPECT_FALSE(p->text_to_value(s.plugin(), id, nullptr, &v));
    char small[5] = {'x', 'x', 'x', 'x', 'z'};
    ASSERT_TRUE(p->value_to_text(s.plugin(), id, 37.5, small, 4));
    EXPECT_STREQ(small, "37.");
    EXPECT_EQ(small[4], 'z');
    EXPECT_FALSE(p->value_to_text(s.plugin(), id, 37.5, small, 0));
    EXPECT_FALSE(p->value_to_text(s.plugin(), id, 37.5, nullptr, 8));
    EXPECT_FALSE(p->value_to_text(s.plugin(), 628, 1.0, small, 4));
}

TEST_F(ClapParams, FlushSetsTheMirrorWhileInactive) {
    const clap_id id = info("outlier_threshold_db").id;
    Event_List events;
    events.add_param_value(id, 20.0);
    events.add_param_value(id, 1e9); // clamped to the range
    s.params()->flush(s.plugin(), events.in(), events.out());
    double v = 0.0;
    ASSERT_TRUE(s.params()->get_value(s.plugin(), id, &v));
    EXPECT_DOUBLE_EQ(v, 100.0);
    s.params()->flush(s.plugin(), nullptr, events.out());
    EXPECT_TRUE(events.pushed.empty());
}

} // namespace

// The host parameters as plain values: shapes and flags, value and text
// round trips for a continuous, a stepped and a list parameter, read-only
// values that follow the core, and the calls a host may get wrong.

#include "Clap_Test_Host.h"
#include "clap/Clap_Plugin.h"
#include "plugin/Host_Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace claptest;

// Gives each test a Session of its own, since gtest builds a new fixture object per test; values
// loaded in one test can't reach the next. The lookups go from a name to an id and from there
// through the plug-in's params extension, the way a host would read them.
class ClapParams : public ::testing::Test {
protected:
    // Hands the id to get_info, which takes an index. That works only while ids equal indices,
    // which EveryParameterIsNamedOnceAndNoneIsAutomatable checks. An unknown name is reported but
    // does not end the test, as a fatal assertion can't be used in a function that returns a
    // value.
    clap_param_info_t info(const std::string& name) const {
        clap_param_info_t i{};
        const clap_id id = s.param_id(name);
        EXPECT_NE(id, CLAP_INVALID_ID) << name;
        s.params()->get_info(s.plugin(), id, &i);
        return i;
    }
    // A refused call becomes the text "<refused>", so a comparison with an expected text fails and
    // shows why.
    std::string text(clap_id id, double value, uint32_t capacity = 128) const {
        // Filled with 'x' and not with zeros: the terminator that ends the returned string has to
        // come from the plug-in.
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
        // Other tests rely on this, as they use an id to index the list that values() returns.
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
        EXPECT_LE(info.min_value, info.default_value) << info.name;
        EXPECT_LE(info.default_value, info.max_value) << info.name;
        // A list parameter's value is the position of an entry (2.0 is "LR-S" for stereo_mode), so
        // it has to be stepped as well.
        if (info.flags & CLAP_PARAM_IS_ENUM) {
            EXPECT_NE(info.flags & CLAP_PARAM_IS_STEPPED, 0u) << info.name;
        }
        names.insert(info.name);
        double v = 0.0;
        ASSERT_TRUE(p->get_value(s.plugin(), i, &v));
        // A NaN fails both comparisons, so it is caught here too.
        EXPECT_TRUE(v >= info.min_value && v <= info.max_value) << info.name << " = " << v;
    }
    // A set drops duplicates: one name used twice would leave 627.
    EXPECT_EQ(names.size(), 628u);
    clap_param_info_t info{};
    // Indices run from 0 to 627, so 628 is the first one past the end.
    EXPECT_FALSE(p->get_info(s.plugin(), 628, &info));
    EXPECT_FALSE(p->get_info(s.plugin(), 0, nullptr));
}

// What a host is told of a parameter follows from its shape alone: every
// parameter is read-only, so none is offered for automation, also when the
// core marks it automatable.
TEST(ClapParamFlags, ReadOnlyParametersAreNeverAutomatable) {
    using QEV::PLUG::Host_Param;
    const struct {
        Host_Param::Shape shape;
        int32_t flags;
        uint32_t want;
    } cases[] = {
        {Host_Param::Shape::continuous, QEV::PLUG::k_flag_cannot_automate, CLAP_PARAM_IS_READONLY},
        {Host_Param::Shape::continuous, 0, CLAP_PARAM_IS_READONLY},
        {Host_Param::Shape::integer, QEV::PLUG::k_flag_stepped, CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_STEPPED},
        {Host_Param::Shape::enumerated, QEV::PLUG::k_flag_stepped | QEV::PLUG::k_flag_meta,
         CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM},
    };
    for (const auto& c : cases) {
        Host_Param h;
        h.shape = c.shape;
        h.flags = c.flags;
        // Compares the whole flag word, so a bit too many fails just as a missing one does. The
        // first two rows differ only in k_flag_cannot_automate and must give the same result.
        EXPECT_EQ(QEV::CLAP::param_info_flags(h), c.want) << static_cast<int>(c.shape) << " " << c.flags;
    }
}

// The value has to survive the rounding of its text, as the test converts it both ways: 37.5 shows
// as "37.500 dB" and reads back as exactly 37.5.
struct Round_Trip {
    const char* name;
    uint32_t flags; ///< STEPPED / ENUM expected
    double value;   ///< a plain value inside the range
    const char* text;
};

// WithParamInterface adds only GetParam(), so the lookups and the Session of ClapParams serve the
// parameterized test unchanged.
class ClapParamRoundTrip : public ClapParams, public ::testing::WithParamInterface<Round_Trip> {};

TEST_P(ClapParamRoundTrip, ValueTextValue) {
    const Round_Trip& c = GetParam();
    const clap_param_info_t i = info(c.name);
    // Masked to the two shape bits; others, such as CLAP_PARAM_IS_READONLY, are checked elsewhere.
    EXPECT_EQ(i.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), c.flags);
    EXPECT_EQ(text(i.id, c.value), c.text);
    double back = -1.0;
    // The text goes back in as it was shown, unit included, so the parser has to accept "37.500
    // dB" and "4 %".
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
                             // gtest takes only letters, digits and underscores in a test name:
                             // "num_band(ref)" becomes "num_band_ref_".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(ClapParams, TextsIgnoreTheHostsLocale) {
    const clap_id id = info("outlier_threshold_db").id;
    if (!use_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma";
    // Until restore_locale() the checks must not be fatal: an ASSERT would return from the test
    // and leave the comma locale set for the whole process.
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
    // The last byte lies outside the capacity of 4 passed below; it must still be 'z' afterwards.
    char small[5] = {'x', 'x', 'x', 'x', 'z'};
    ASSERT_TRUE(p->value_to_text(s.plugin(), id, 37.5, small, 4));
    // "37.500 dB" cut to a capacity of 4: three characters and the terminator.
    EXPECT_STREQ(small, "37.");
    EXPECT_EQ(small[4], 'z');
    // With a capacity of 0 there is no room even for the terminator, so the call is refused and
    // not cut short.
    EXPECT_FALSE(p->value_to_text(s.plugin(), id, 37.5, small, 0));
    EXPECT_FALSE(p->value_to_text(s.plugin(), id, 37.5, nullptr, 8));
    EXPECT_FALSE(p->value_to_text(s.plugin(), 628, 1.0, small, 4));
}

/// Every parameter's value as the host reads it.
std::vector<double> values(const Session& s) {
    // An entry that get_value leaves unwritten stays NaN. NaN is unequal to itself, so an
    // EXPECT_EQ of two such lists fails instead of passing over the gap.
    std::vector<double> v(s.params()->count(s.plugin()), NAN);
    for (uint32_t i = 0; i < v.size(); ++i) s.params()->get_value(s.plugin(), i, &v[i]);
    return v;
}

TEST_F(ClapParams, ReadOnlyHostWritesChangeNothingAndStateCarriesTheCoresValues) {
    const clap_plugin_params_t* p = s.params();
    const uint32_t n = p->count(s.plugin());
    ASSERT_EQ(n, 628u);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(p->get_info(s.plugin(), i, &info));
        ASSERT_NE(info.flags & CLAP_PARAM_IS_READONLY, 0u) << info.name;
    }
    // A state the core holds, different from the defaults.
    const std::string text = with_value(with_value(chunk_text(s.save()), "outlier_threshold_db", "42.000000"),
                                        "stereo_mode", "LR-S");
    ASSERT_TRUE(s.load(make_chunk(text)));
    const std::vector<double> core = values(s);
    // Makes sure that the load took effect before its values serve as the reference for the rest
    // of the test.
    EXPECT_DOUBLE_EQ(core[s.param_id("outlier_threshold_db")], 42.0);
    EXPECT_DOUBLE_EQ(core[s.param_id("stereo_mode")], 2.0);
    const std::vector<uint8_t> saved = s.save();

    // The host writes every parameter (another value inside its range),
    // through a flush while inactive and through a processed block.
    Event_List events;
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        p->get_info(s.plugin(), i, &info);
        // Takes the maximum, or the minimum where the value already is the maximum, so a write
        // that got through would show.
        events.add_param_value(i, core[i] == info.max_value ? info.min_value : info.max_value);
    }
    // The plug-in is not active yet, so the events go through flush; the same list is sent again
    // below with a processed block.
    p->flush(s.plugin(), events.in(), events.out());
    EXPECT_EQ(values(s), core) << "a flushed value changed what the host reads";
    ASSERT_TRUE(s.host.activate(s.plugin(), 48000.0, 32, 256));
    ASSERT_TRUE(s.plugin()->start_processing(s.plugin()));
    Stereo_Block block(256);
    block.set_events(events);
    EXPECT_EQ(s.plugin()->process(s.plugin(), &block.process()), CLAP_PROCESS_CONTINUE);
    s.plugin()->stop_processing(s.plugin());
    s.plugin()->deactivate(s.plugin());
    EXPECT_EQ(values(s), core) << "a processed value changed what the host reads";
    EXPECT_EQ(chunk_text(s.save()), chunk_text(saved)) << "host writes reached the core";

    // Save -> load into a second instance: every value equal.
    Session other;
    // A new instance has to differ first, otherwise the equality after the load would prove
    // nothing.
    ASSERT_NE(values(other), core);
    ASSERT_TRUE(other.load(s.save()));
    EXPECT_EQ(values(other), core);
}

} // namespace

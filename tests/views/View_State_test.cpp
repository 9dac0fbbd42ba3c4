// The view state record: condition texts, matching, clearing, and instance
// tables with their order, labels and custom factors.

#include "views/UI_State.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QEV::UI::Render_Item;
using QEV::UI::UI_State;

// Builds a condition that tests the name alone. Its flags start as "not set", read as -1, until
// parse_condition fills some in.
UI_State condition(const char* name) {
    UI_State c;
    c.name = name;
    c.set_any();
    return c;
}

struct Cond_Case {
    const char* label;
    const char* text;
    bool ok;
    int32_t mouseover, clicked, selected;  // expected flags (-1: not set)
};

class ConditionText : public testing::TestWithParam<Cond_Case> {};

TEST_P(ConditionText, Parses) {
    const Cond_Case& c = GetParam();
    UI_State s = condition("view");
    EXPECT_EQ(s.parse_condition(c.text), c.ok);
    // The flags are not compared after a refused text, so the zeros in those rows are fillers and
    // promise nothing about what a failed parse leaves behind.
    if (!c.ok) return;
    EXPECT_EQ(s.flags[UI_State::mouseover], c.mouseover);
    EXPECT_EQ(s.flags[UI_State::clicked], c.clicked);
    EXPECT_EQ(s.flags[UI_State::selected], c.selected);
    // No row names this flag, so it must stay unset whatever the text holds.
    EXPECT_EQ(s.flags[UI_State::enabled], -1);
}

// Blanks are trimmed around an item but not around its equals sign. A number is read up to the
// first character that does not fit, so "-2x" gives -2, while "yes" has no digits and 99999999999
// exceeds 32 bits, and both are refused.
INSTANTIATE_TEST_SUITE_P(Cases, ConditionText,
                         testing::Values(Cond_Case{"empty", "", true, -1, -1, -1},
                                         Cond_Case{"two", "mouseover=1,clicked=0", true, 1, 0, -1},
                                         Cond_Case{"blanks_around_items", " mouseover=1 , clicked=0 ", true, 1, 0, -1},
                                         Cond_Case{"empty_items", ",,mouseover=1,,", true, 1, -1, -1},
                                         Cond_Case{"later_wins", "selected=1, selected=0", true, -1, -1, 0},
                                         Cond_Case{"sign_and_tail", "clicked=-2x", true, -1, -2, -1},
                                         Cond_Case{"blanks_round_equals", "mouseover = 1", false, 0, 0, 0},
                                         Cond_Case{"unknown_flag", "hover=1", false, 0, 0, 0},
                                         Cond_Case{"case_matters", "Clicked=1", false, 0, 0, 0},
                                         Cond_Case{"no_value", "clicked", false, 0, 0, 0},
                                         Cond_Case{"not_a_number", "clicked=yes", false, 0, 0, 0},
                                         Cond_Case{"overflow", "clicked=99999999999", false, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ViewState, MatchTestsNameAndFlagsAndClearKeepsEnabled) {
    UI_State view;
    view.name = "view";
    // Clearing does not set all flags to 0: enabled goes to 1, which the "enabled=1" condition
    // below relies on.
    view.clear_flags();
    UI_State any = condition("view");
    EXPECT_TRUE(any.match(view));
    UI_State en = condition("view");
    ASSERT_TRUE(en.parse_condition("enabled=1"));
    EXPECT_TRUE(en.match(view));  // a cleared state is enabled
    ASSERT_TRUE(en.parse_condition("mouseover=1"));
    // The view's mouseover flag is still 0, so the match fails until set_state raises it.
    EXPECT_FALSE(en.match(view));
    view.set_state(UI_State::mouseover, 1);
    EXPECT_TRUE(en.match(view));

    // A view condition never matches an instance state and the other way.
    Render_Item cells;
    // Set before set_size, which copies the table's name into the states it creates.
    cells.name = "band";
    cells.set_size(1, 1);
    // The condition tests no flags, so the differing name alone must prevent the match.
    EXPECT_FALSE(any.match(cells.states[0]));
    EXPECT_TRUE(condition("band").match(cells.states[0]));
    EXPECT_FALSE(condition("band").match(view));

    EXPECT_EQ(UI_State::get_state_index("grid_line_on"), 17);
    // Names must match exactly; a trailing blank is enough to make the lookup fail.
    EXPECT_EQ(UI_State::get_state_index("grid_line_on "), -1);
    // An index beyond the flags, here 18, is reported as false and not stored.
    EXPECT_FALSE(view.set_state(18, 1));
}

TEST(InstanceTable, OrderLabelsAndFactorLists) {
    Render_Item t;
    t.name = "cell";
    t.set_size(3, 2);
    ASSERT_EQ(t.count, 6);
    // The first index runs fastest, so an instance sits at y * 3 + x: column 2 of row 1 is 1 * 3 +
    // 2 = 5, as at(2, 1) confirms below.
    const char* labels[] = {"cnt(0,0)", "cnt(1,0)", "cnt(2,0)", "cnt(0,1)", "cnt(1,1)", "cnt(2,1)"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(std::string(t.states[k].label.c_str()), labels[k]);
        EXPECT_EQ(std::string(t.states[k].name.c_str()), "cell");
        EXPECT_EQ(t.states[k].get(UI_State::enabled), 1);
    }
    EXPECT_EQ(t.at(2, 1), &t.states[5]);
    // Indexes count from 0, so 3 columns end at 2 and the column count itself is already outside
    // and gives null.
    EXPECT_EQ(t.at(3, 0), nullptr);
    EXPECT_EQ(t.at(0, 2), nullptr);

    // Custom x positions survive a resize; new factors are 0; states clear.
    Render_Item c;
    // The mode has to be set before the sizes, because set_size decides from it whether to keep a
    // factor list for x.
    c.pos_x_mode = 1;
    c.set_size(4, 1);
    c.inst_x = {0.1f, 0.2f, 0.3f, 0.4f};
    c.states[0].set_state(UI_State::selected, 1);
    c.set_size(6, 1);
    EXPECT_EQ(c.inst_x, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f}));
    EXPECT_EQ(c.states[0].get(UI_State::selected), 0);
    EXPECT_TRUE(c.inst_w.empty());  // only custom modes keep factor lists

    // Negative and huge counts never reach the states.
    Render_Item n;
    n.set_size(-3, 2);
    EXPECT_EQ(n.count, 0);
    EXPECT_TRUE(n.states.empty());
    // The product is 2 to the power 40, too large for a 32-bit count, so the size has to be
    // limited before the states are allocated.
    n.set_size(1 << 20, 1 << 20);
    EXPECT_LE(n.count, Render_Item::k_max_count);
    // Count and states must agree even after limiting, or a loop up to count would leave the
    // array.
    EXPECT_EQ(static_cast<int32_t>(n.states.size()), n.count);

    Render_Item fresh;
    // Taking over a fresh table replaces everything, including the custom mode and the factors
    // that a resize would have kept.
    c.move_assign(std::move(fresh));
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.pos_x_mode, 0);
    EXPECT_TRUE(c.inst_x.empty());
}

} // namespace

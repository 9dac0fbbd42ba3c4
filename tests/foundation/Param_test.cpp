/*
 * Checks a single parameter: its setters, list items, ring of earlier values, tags, names, display
 * text and reading of typed text. Most tests use a small table, since storing a value also updates
 * the changed flag, the active A/B slot and, where present, the ring. Display and typed-text tests
 * mostly use a lone Param, where a text scale, a rule list or an installed formatter decides the
 * text. The changed flag describes the last write that ran, so several tests set or clear it
 * beforehand.
 */
#include "foundation/Param_Table.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

using namespace QEV::PRM;

namespace {

// A table of four parameters: 0 continuous 0..1, 1 list OFF/ON, 2 list
// without items -1..30, 3 string; all A/B tagged, 1 with a two-entry ring.
struct Small_Table {
    Param_Table t;
    // Types, ranges, the ring size and tags are all settled between build_params and sync_param,
    // before a test stores its first value.
    Small_Table() {
        t.groups.resize(1);
        EXPECT_TRUE(t.declare_group(0, 0, "g", 4));
        t.build_params();
        Param& f = t.at(0);
        f.set_names("Gain", "GAIN", "gain", "", "");
        Param& l = t.at(1);
        l.type = Param::k_list;
        l.set_names("On", "ON", "on", "(%d)", "[1]");
        l.add_item(0.0f, "OFF");
        l.add_item(1.0f, "ON");
        l.max = 1.0f;
        l.set_ring_size(2);
        Param& n = t.at(2);
        n.type = Param::k_list;
        n.min = -1.0f;
        n.max = 30.0f;
        n.set_names("Idx", "IDX", "idx", "", "");
        Param& s = t.at(3);
        s.type = Param::k_string;
        s.set_names("Text", "TXT", "text", "", "");
        for (auto& p : t.params) p.add_tag("shared", "ab", "");
        t.sync_param();
    }
    Param& p(int i) { return t.at(static_cast<uint32_t>(i)); }
    // Entry positions equal parameter indices because all four parameters carry the A/B tag; an
    // untagged one would shift those after it.
    const Param_Value& ab(int slot, int i) { return t.ab_slot(slot)[static_cast<std::size_t>(i)]; }
};

enum class Op { set_value, set_index, select_item, set_str_val };

struct Setter_Case {
    const char* what;
    int param;
    Op op;
    // Cast to an integer for set_index and select_item; not used by set_str_val.
    float arg;
    const char* text;
    bool changed;
    float value;     // expected value (continuous) or list index
};
void PrintTo(const Setter_Case& c, std::ostream* os) { *os << c.what; }

// Parameters start at 0, so "clamp below" and "NaN gives min" end on the value already held and
// report no change. set_index does not check its argument against the items: 7 is stored on a list
// with two. set_str_val works by type: it stores a string, finds a list label, or reads a number.
const Setter_Case k_setters[] = {
    {"clamp above", 0, Op::set_value, 1.5f, "", true, 1.0f},
    {"clamp below", 0, Op::set_value, -2.0f, "", false, 0.0f},
    {"NaN gives min", 0, Op::set_value, NAN, "", false, 0.0f},
    {"inside", 0, Op::set_value, 0.25f, "", true, 0.25f},
    {"set_index on continuous", 0, Op::set_index, 3, "", false, 0.0f},
    {"set_value on list", 1, Op::set_value, 1, "", false, 0.0f},
    {"set_index", 1, Op::set_index, 1, "", true, 1.0f},
    {"set_index same", 1, Op::set_index, 0, "", false, 0.0f},
    {"set_index any value", 1, Op::set_index, 7, "", true, 7.0f},
    {"select_item with items", 1, Op::select_item, 1, "", true, 1.0f},
    {"select_item without items", 2, Op::select_item, 3, "", false, 0.0f},
    {"set_index without items", 2, Op::set_index, -1, "", true, -1.0f},
    {"set_str_val string", 3, Op::set_str_val, 0, "abc", true, 0.0f},
    {"set_str_val same string", 3, Op::set_str_val, 0, "", false, 0.0f},
    {"set_str_val list label", 1, Op::set_str_val, 0, "ON", true, 1.0f},
    {"set_str_val continuous number", 0, Op::set_str_val, 0, "0.5", true, 0.5f},
};

class Setter_Table : public ::testing::TestWithParam<Setter_Case> {};

TEST_P(Setter_Table, ChangedStoredAndPushed) {
    const Setter_Case& c = GetParam();
    Small_Table s;
    Param& p = s.p(c.param);
    p.changed = 1; // a pending flag must be overwritten by every setter that runs
    // A setter that does not fit the type returns early and leaves the pending flag at 1. The
    // expression lists these cases: set_index on a non-list, set_value on a non-continuous
    // parameter, and select_item on a list without items.
    const bool runs = !(c.op == Op::set_index && p.type != Param::k_list) &&
                      !(c.op == Op::set_value && p.type != Param::k_float) &&
                      !(c.op == Op::select_item && p.items.empty());
    switch (c.op) {
    case Op::set_value: p.set_value(c.arg); break;
    case Op::set_index: p.set_index(static_cast<int32_t>(c.arg)); break;
    case Op::select_item: p.select_item(static_cast<int32_t>(c.arg)); break;
    case Op::set_str_val: p.set_str_val(c.text); break;
    }
    // A setter that ran writes 1 or 0; one that did not run leaves the 1 set above.
    EXPECT_EQ(p.changed, runs ? (c.changed ? 1 : 0) : 1) << c.what;
    if (p.type == Param::k_float) {
        EXPECT_FLOAT_EQ(p.cur.value, c.value) << c.what;
    } else if (p.type == Param::k_list) {
        EXPECT_EQ(p.cur.list_index, static_cast<int32_t>(c.value)) << c.what;
    } else {
        EXPECT_EQ(std::string(p.cur.text), c.text) << c.what;
    }
    // The active A/B slot (0) holds the value exactly when it changed.
    const Param_Value& entry = s.ab(0, c.param);
    if (runs && c.changed) {
        EXPECT_FLOAT_EQ(entry.value, p.cur.value) << c.what;
        EXPECT_EQ(entry.list_index, p.cur.list_index) << c.what;
        EXPECT_EQ(entry.text, p.cur.text) << c.what;
    } else {
        // Without a change nothing is pushed, so the entry still holds its start values.
        EXPECT_EQ(entry.list_index, 0) << c.what;
        EXPECT_FLOAT_EQ(entry.value, 0.0f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Setters, Setter_Table, ::testing::ValuesIn(k_setters));

TEST(Param, SetValueTwiceClearsChanged) {
    Small_Table s;
    Param& p = s.p(0);
    p.set_value(1.5f);
    EXPECT_EQ(p.changed, 1);
    // The comparison uses the clamped value: 1.5 becomes 1.0, which is already stored. Comparing
    // the raw 1.5 would report a change on each call.
    p.set_value(1.5f);
    EXPECT_EQ(p.changed, 0);
    EXPECT_FLOAT_EQ(p.cur.value, 1.0f);
}

TEST(Param, ItemSelectionAndPlainValues) {
    Small_Table s;
    Param& l = s.p(1);
    l.select_item_by_label("ON", 0);
    EXPECT_EQ(l.cur.list_index, 1);
    EXPECT_FLOAT_EQ(l.get_plain_value(), 1.0f);
    // The second argument is the index taken when no label matches.
    l.select_item_by_label("MAYBE", 0);
    EXPECT_EQ(l.cur.list_index, 0);
    // Item values match within a small tolerance, so 0.9995 finds the item at 1.0. 0.5 is near
    // neither item and selects the fallback -1, meaning no selection.
    l.select_item_by_value(0.9995f, -1);
    EXPECT_EQ(l.cur.list_index, 1);
    l.select_item_by_value(0.5f, -1);
    EXPECT_EQ(l.cur.list_index, -1);
    EXPECT_FLOAT_EQ(l.get_plain_value(), 0.0f);
    EXPECT_FLOAT_EQ(l.get_norm_value(), 0.0f);
    EXPECT_EQ(std::string(l.get_display_text()), "");

    Param& n = s.p(2);
    n.set_index(12);
    // Without items the index itself is the plain value.
    EXPECT_FLOAT_EQ(n.get_plain_value(), 12.0f);
    EXPECT_EQ(s.p(3).get_plain_value(), 0.0f);

    // Out-of-range item positions are never read.
    EXPECT_EQ(std::string(l.get_item_text(5, 0)), "");
    EXPECT_EQ(std::string(l.get_item_text(-1, 0)), "");
    EXPECT_EQ(std::string(l.get_item_text(1, 7)), "");
    l.set_index(99);
    EXPECT_EQ(std::string(l.get_selected_item_text(0)), "");
    // With index -1 the selected text comes from the stored display text, whereas index 99, set
    // above, gives an empty text.
    l.cur.display_text = "none";
    l.set_index(-1);
    EXPECT_EQ(std::string(l.get_selected_item_text(0)), "none");
}

TEST(Param, ItemTextsAndFlags) {
    Param p;
    p.type = Param::k_list;
    p.add_item(0.0f, "A");
    p.add_item(1.0f, "B", "Bee");
    p.add_item(2.0f, "C", "", "Sea2");
    EXPECT_EQ(std::string(p.items[0].text), "A");
    EXPECT_EQ(std::string(p.items[1].text2), "Bee");
    EXPECT_EQ(std::string(p.items[2].text), "C");
    // A new item starts with flags 0 and 1 set and flag 2 clear.
    EXPECT_EQ(p.items[0].flags[0], 1);
    EXPECT_EQ(p.items[0].flags[1], 1);
    EXPECT_EQ(p.items[0].flags[2], 0);
    // Column -1 is the first text and column 0 the second, so item 1 gives "B" and then "Bee".
    EXPECT_EQ(std::string(p.get_item_text(1, -1)), "B");
    EXPECT_EQ(std::string(p.get_item_text(1, 0)), "Bee");
    p.set_item_text("C", 1, "");
    auto texts = p.list_item_texts(1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::string(texts[1]), "Bee");
    EXPECT_EQ(std::string(texts[2]), "C"); // empty second text falls back
    // Item -1 applies the flag to every item.
    p.set_item_flag(-1, 3, 5);
    for (const auto& it : p.items) EXPECT_EQ(it.flags[3], 5);
    p.set_item_flag(1, 4, 2);
    p.set_item_flag(9, 4, 2);  // outside: nothing
    p.set_item_flag(0, 8, 2);  // flag outside: nothing
    EXPECT_EQ(p.items[1].flags[4], 2);
    EXPECT_EQ(p.items[0].flags[4], 0);
    EXPECT_EQ(p.get_item_count(), 3);
    EXPECT_EQ(p.find_item("C"), 2);
    // Labels are compared with case.
    EXPECT_EQ(p.find_item("c"), -1);
}

TEST(Param, RingHoldsThePreviousValue) {
    Small_Table s;
    Param& l = s.p(1);
    // The ring has two entries, so these two writes fill it: index 1 is the older value and 0 the
    // newest.
    l.set_index(1); // A
    l.set_index(0); // B
    ASSERT_NE(l.get_ring_value(0), nullptr);
    EXPECT_EQ(l.get_ring_value(0)->list_index, 0);
    // Offset 0 is the newest entry and -1 the one before. Offsets wrap by the ring size of 2, so
    // odd ones such as -3 and 1000001 reach the older entry too.
    EXPECT_EQ(l.get_ring_value(-1)->list_index, 1);
    EXPECT_EQ(l.get_ring_value(-3)->list_index, 1);  // wraps
    EXPECT_EQ(l.get_ring_value(1000001)->list_index, 1);
    // A parameter without a ring gives none.
    EXPECT_EQ(s.p(0).get_ring_value(-1), nullptr);
    EXPECT_EQ(s.p(0).get_ring_value(0), nullptr);
}

TEST(Param, TagsNamesAndSync) {
    Param p;
    // Group names are trimmed and empty parts dropped, so this text gives two groups.
    p.add_tag("shared", "preset", " full , base,,");
    ASSERT_EQ(p.tags[0].groups.size(), 2u);
    // An empty group asks only whether the tag exists.
    EXPECT_TRUE(p.has_tag("shared", "preset", ""));
    EXPECT_TRUE(p.has_tag("shared", "preset", "base"));
    EXPECT_FALSE(p.has_tag("shared", "preset", "convo"));
    EXPECT_FALSE(p.has_tag("shared", "state", ""));
    // The first tag with that scope and category decides.
    p.add_tag("shared", "preset", "convo");
    EXPECT_FALSE(p.has_tag("shared", "preset", "convo"));

    // The fourth argument is appended to key and name, and the fifth to the base key to form the
    // alias. The base key and code stay without a suffix, so parameters of one group can share
    // them.
    p.set_names("CnvFileLoc", "CVFLLC", "cnv_file_loc", "(2)", "[2]");
    EXPECT_EQ(std::string(as_view(p.key)), "cnv_file_loc(2)");
    EXPECT_EQ(std::string(as_view(p.name)), "CnvFileLoc(2)");
    EXPECT_EQ(std::string(as_view(p.base_key)), "cnv_file_loc");
    EXPECT_EQ(std::string(as_view(p.alias)), "cnv_file_loc[2]");
    EXPECT_EQ(std::string(as_view(p.code)), "CVFLLC");
    Param q;
    // An empty name falls back to the key, and without an alias suffix no alias is made.
    q.set_names("", "HCON", "hc_on", "", "");
    EXPECT_EQ(std::string(as_view(q.name)), "hc_on");
    EXPECT_TRUE(q.alias.empty());

    // The first call reports that a sync is due and records it, so the second gives false. A set
    // changed flag makes it due again.
    EXPECT_TRUE(p.test_and_set_synced());
    EXPECT_FALSE(p.test_and_set_synced());
    p.changed = 1;
    EXPECT_TRUE(p.test_and_set_synced());
}

TEST(Param, TextSettersAndDefaults) {
    Small_Table s;
    Param& str = s.p(3);
    str.def_text = "Factory/Default/default";
    str.reset_to_default();
    EXPECT_EQ(std::string(str.get_text_value()), "Factory/Default/default");
    str.set_str_val(" a=1; b=2 ;c");
    // The text is split at semicolons, and spaces around a part are dropped, so " b=2 " is found
    // under "b". A parameter that is not a string gives an empty map.
    auto map = str.get_text_value_map();
    EXPECT_EQ(std::string(map["a"]), "1");
    EXPECT_EQ(std::string(map["b"]), "2");
    EXPECT_TRUE(s.p(0).get_text_value_map().empty());

    // set_text pushes even when nothing changed, and may reset the index.
    Param& n = s.p(2);
    n.set_index(5);
    // The true argument clears the selection, taking the index from 5 to -1.
    n.set_text("info", true);
    EXPECT_EQ(n.changed, 1);
    EXPECT_EQ(n.cur.list_index, -1);
    EXPECT_EQ(std::string(s.ab(0, 2).text), "info");
    // The same text with no index reset counts as no change.
    n.set_text("info", false);
    EXPECT_EQ(n.changed, 0);

    Param& f = s.p(0);
    f.def_val = 0.75f;
    f.reset_to_default();
    EXPECT_FLOAT_EQ(f.cur.value, 0.75f);
    Param& l = s.p(1);
    // A list default is cut to a whole index, not rounded: 1.9 selects item 1.
    l.def_val = 1.9f;
    l.reset_to_default();
    EXPECT_EQ(l.cur.list_index, 1);
}

TEST(Param, AssignValueComparesByType) {
    Small_Table s;
    // One value fills all the fields, so the test can show that each parameter type compares and
    // takes the field that belongs to it.
    Param_Value v;
    v.value = 0.5f;
    v.list_index = 1;
    v.text = "t";
    v.display_text = "50.0";
    Param& f = s.p(0);
    f.assign_value(v);
    EXPECT_EQ(f.changed, 1);
    EXPECT_EQ(std::string(f.cur.display_text), "50.0");
    EXPECT_EQ(f.cur.param_index, 0); // keeps its own index
    // Assigning an equal value again clears the flag.
    f.assign_value(v);
    EXPECT_EQ(f.changed, 0);
    // A stored value outside the range (from a file) is kept inside it.
    v.value = 7.0f;
    f.assign_value(v);
    EXPECT_FLOAT_EQ(f.cur.value, 1.0f);
    v.value = NAN;
    f.assign_value(v);
    EXPECT_FLOAT_EQ(f.cur.value, 0.0f);

    Param& l = s.p(1);
    // The list goes by list_index, so the NaN still held in v.value does not disturb it.
    l.assign_value(v);
    EXPECT_EQ(l.cur.list_index, 1);
    Param inert;
    inert.type = Param::k_none;
    inert.changed = 1;
    // A k_none parameter still has its pending flag cleared.
    inert.assign_value(v);
    EXPECT_EQ(inert.changed, 0);
}

// ---- display text ----

struct Display_Case {
    int32_t scale;
    float value;
    const char* expected;
};
void PrintTo(const Display_Case& c, std::ostream* os) { *os << "scale " << c.scale << ", value " << c.value; }

// Percent rows multiply by 100 and keep about three digits: 0.05 gives 5.00 and 0.5 gives 50.0.
// Decibel rows use 20 * log10(value), so 0.5 gives -6.02 and 1e-6 gives -120. A value of exactly 1
// shows "0", while 0.9999 is about -0.0009 dB and shows "0.00". A negative value shows "0".
const Display_Case k_display[] = {
    {Param::k_scale_percent, 0.5f, "50.0"},
    {Param::k_scale_percent, 1.0f, "100"},
    {Param::k_scale_percent, -1.0f, "-100"},
    {Param::k_scale_percent, 0.0000001f, "0"},
    {Param::k_scale_percent, 0.05f, "5.00"},
    {Param::k_scale_percent, 1.5f, "150"},
    {Param::k_scale_db, 1.0f, "0"},
    {Param::k_scale_db, 0.1f, "-20.0"},
    {Param::k_scale_db, 0.5f, "-6.02"},
    {Param::k_scale_db, 2.0f, "6.02"},
    {Param::k_scale_db, 1e-5f, "-100"},
    {Param::k_scale_db, 1e5f, "100"},
    {Param::k_scale_db, 1e-6f, "-120"},
    {Param::k_scale_db, 0.9f, "-0.92"},
    {Param::k_scale_db, 0.9999f, "0.00"},  // rounded to zero: no minus sign
    {Param::k_scale_db, -1.0f, "0"},
};

class Display_Table : public ::testing::TestWithParam<Display_Case> {};

TEST_P(Display_Table, TextScale) {
    const Display_Case& c = GetParam();
    Param p;
    // The wide range keeps set_value from clamping rows such as -1 or 1e5.
    p.min = -1e6f;
    p.max = 1e6f;
    p.text_scale = c.scale;
    p.set_value(c.value);
    EXPECT_EQ(std::string(p.get_display_text()), c.expected) << c.value;
    // get_display_text also stores its result in the current value, where slots and fallbacks pick
    // it up.
    EXPECT_EQ(std::string(p.cur.display_text), c.expected);
}

// What declarations fix is held once for every table of the process: two
// parameters declared alike share their texts, tags and rules, and what one
// of them is given later stays its own.
TEST(Param, DeclaredPartsAreSharedAndStayApart) {
    Param a, b;
    for (Param* p : {&a, &b}) {
        p->set_names("Gain", "GAIN", "gain", "(0)", "[0]");
        p->add_tag("shared", "preset", "full,base");
        p->rules[0].parse("[0]=OFF; %2.1f");
    }
    // The pointers are compared, not the characters, which proves that both parameters use the
    // same storage.
    EXPECT_EQ(a.key.c_str(), b.key.c_str());
    EXPECT_EQ(a.name.c_str(), b.name.c_str());
    EXPECT_EQ(&a.tags[0], &b.tags[0]);
    EXPECT_EQ(&a.rules[0].list(), &b.rules[0].list());
    // From here b departs from the common declaration. Changing shared parts in place would alter
    // a as well.
    b.add_tag("shared", "state", "");
    b.rules[0].parse("x");
    b.set_names("Out", "OUT", "out", "", "");
    EXPECT_EQ(a.tags.size(), 1u);
    EXPECT_FALSE(a.has_tag("shared", "state", ""));
    EXPECT_TRUE(b.has_tag("shared", "state", ""));
    EXPECT_EQ(a.rules[0].list().rules.size(), 2u);
    // parse adds to the rules already there: two from the loop and one from "x" make three.
    EXPECT_EQ(b.rules[0].list().rules.size(), 3u);
    EXPECT_EQ(std::string(as_view(a.key)), "gain(0)");
    EXPECT_EQ(std::string(as_view(b.key)), "out");
    a.set_value(0.0f);
    EXPECT_EQ(std::string(a.get_display_text()), "OFF");
}

INSTANTIATE_TEST_SUITE_P(Scales, Display_Table, ::testing::ValuesIn(k_display));

TEST(Param_Display, RulesFormatterAndFallbacks) {
    Param p;
    p.min = -60.0f;
    p.max = 12.0f;
    // "[0]" matches one value, a round bracket leaves its bound out and a square one includes it,
    // and the last format without a range takes what remains. The value 0 therefore shows OFF, and
    // 5 falls in (0,10) and shows 5.00.
    p.rules[0].parse("[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f");
    EXPECT_EQ(std::string(p.get_display_text()), "OFF");
    p.set_value(5.0f);
    EXPECT_EQ(std::string(p.get_display_text(1)), "5.00"); // list 1 empty: list 0
    p.rules[1].parse("%+0.1f dB");
    EXPECT_EQ(std::string(p.get_display_text(1)), "+5.0 dB");
    EXPECT_EQ(std::string(p.get_display_text(0)), "5.00");

    // An unknown text scale leaves the stored display text.
    p.text_scale = 7;
    p.cur.display_text = "kept";
    EXPECT_EQ(std::string(p.get_display_text()), "kept");

    // A formatter gets the clamped normalised value; max == min gives 0.
    Param f;
    // An empty range would mean dividing by zero when normalising, so the formatter is given 0.
    f.min = 2.0f;
    f.max = 2.0f;
    f.set_text_converters([](float n) { return sz::string(std::to_string(n)); },
                          [](const sz::string&, float&) { return false; });
    f.cur.value = 2.0f;
    EXPECT_EQ(std::string(f.get_display_text()), "0.000000");
    f.min = 0.0f;
    f.max = 4.0f;
    // Written straight into cur to bypass the clamp in set_value. 9 / 4 = 2.25 is then limited to
    // 1 before the formatter sees it.
    f.cur.value = 9.0f;
    EXPECT_EQ(std::string(f.get_display_text()), "1.000000");

    // List without items at -1 shows its text; strings show their text.
    Param n;
    n.type = Param::k_list;
    n.cur.list_index = -1;
    n.cur.text = "none";
    EXPECT_EQ(std::string(n.get_display_text()), "none");
    n.cur.list_index = 3;
    n.rules[0].parse("%.0f");
    n.cur.value = 3.0f;
    EXPECT_EQ(std::string(n.get_display_text()), "3");
}

TEST(Param_Display, HostTextPathWritesNothing) {
    Small_Table s;
    Param& f = s.p(0);
    f.min = 0.0f;
    f.max = 200.0f;
    f.text_scale = Param::k_scale_rules;
    f.rules[0].parse("%.1f");
    f.set_value(10.0f);
    // Rendered first so that there is a stored text, "10.0", which the calls below must leave
    // alone.
    f.get_display_text();
    // The normalised value is spread over the range, 0.5 * 200 = 100. Not-a-number counts as 0,
    // and 7 is limited to 1, which gives 200.
    EXPECT_EQ(std::string(f.format_norm_text(0.5f)), "100.0");
    EXPECT_EQ(std::string(f.format_norm_text(NAN)), "0.0");
    EXPECT_EQ(std::string(f.format_norm_text(7.0f)), "200.0");
    EXPECT_EQ(std::string(f.cur.display_text), "10.0");
    EXPECT_FLOAT_EQ(f.cur.value, 10.0f);
    Param& l = s.p(1);
    EXPECT_EQ(std::string(l.format_norm_text(1.0f)), "ON");
    EXPECT_EQ(std::string(l.format_norm_text(0.2f)), "OFF");
    EXPECT_EQ(l.cur.list_index, 0);
}

// ---- typed text ----

struct Typed_Case {
    const char* what;
    int32_t type;      // Param::Type
    int32_t scale;
    float min, max;
    const char* text;
    float expected;    // value, or list index for lists
    bool changes;
};
void PrintTo(const Typed_Case& c, std::ostream* os) { *os << c.what << " \"" << c.text << "\""; }

// Decibel text is converted back by 10^(-6/20) = 0.5011872, and percent text is divided by 100.
// Without such a scale a number followed by a unit is refused whole, though "1.2.3" is read up to
// its second point. Labels must match in case. Refused texts leave the start value 0.
const Typed_Case k_typed[] = {
    {"number clamped", Param::k_float, 0, -60, 12, "20", 12, true},
    {"number", Param::k_float, 0, -60, 12, "-6.5", -6.5f, true},
    {"two points read to the second", Param::k_float, 0, -60, 12, "1.2.3", 1.2f, true},
    {"unit text is not a number", Param::k_float, 0, -60, 12, "6 dB", 0, false},
    {"lone minus", Param::k_float, 0, -60, 12, "-", 0, false},
    {"empty", Param::k_float, 0, -60, 12, "", 0, false},
    {"decibel", Param::k_float, Param::k_scale_db, 0, 4, "-6", 0.50118726f, true},
    {"percent", Param::k_float, Param::k_scale_percent, 0, 1, "25", 0.25f, true},
    {"label", Param::k_list, 0, 0, 1, "ON", 1, true},
    {"label in other case keeps the value", Param::k_list, 0, 0, 1, "on", 0, false},
    {"unknown label keeps the value", Param::k_list, 0, 0, 1, "MAYBE", 0, false},
};

class Typed_Table : public ::testing::TestWithParam<Typed_Case> {};

TEST_P(Typed_Table, SetFromText) {
    const Typed_Case& c = GetParam();
    Param p;
    p.type = c.type;
    p.text_scale = c.scale;
    p.min = c.min;
    p.max = c.max;
    if (c.type == Param::k_list) {
        p.add_item(0.0f, "OFF");
        p.add_item(1.0f, "ON");
    }
    // Refused text does not count as a write, so the flag is cleared first and must still be 0
    // afterwards.
    p.changed = 0;
    p.set_from_text(c.text);
    EXPECT_EQ(p.changed, c.changes ? 1 : 0) << c.what;
    if (c.type == Param::k_list) {
        EXPECT_EQ(p.cur.list_index, static_cast<int32_t>(c.expected)) << c.what;
    } else {
        EXPECT_NEAR(p.cur.value, c.expected, 1e-6f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, Typed_Table, ::testing::ValuesIn(k_typed));

TEST(Param_Typed, BareIndicesAndParsers) {
    Small_Table s;
    Param& n = s.p(2); // list -1..30 without items
    // A list without items reads the text as the index itself and checks it against min and max.
    n.set_from_text("12");
    EXPECT_EQ(n.cur.list_index, 12);
    n.set_from_text("31");  // outside the range: refused
    n.set_from_text("-2");
    // Too large for a 32-bit index; it must be refused, not wrapped into the range.
    n.set_from_text("99999999999");
    n.set_from_text("7x");  // not a number text
    EXPECT_EQ(n.cur.list_index, 12);
    n.set_from_text("-1");
    EXPECT_EQ(n.cur.list_index, -1);

    Param& f = s.p(0);
    f.min = 10.0f;
    f.max = 20.0f;
    // The parser returns false to refuse a text. Otherwise it delivers a normalised value, which
    // is spread over 10..20, so 0.5 becomes 15.
    f.set_text_converters(
        [](float x) { return sz::string(std::to_string(x)); },
        [](const sz::string& t, float& x) {
            if (t == sz::string("nan")) x = NAN;
            else if (t == sz::string("half")) x = 0.5f;
            else if (t == sz::string("big")) x = 3.0f;
            else return false;
            return true;
        });
    f.set_from_text("half");
    EXPECT_FLOAT_EQ(f.cur.value, 15.0f);
    f.set_from_text("junk");
    EXPECT_FLOAT_EQ(f.cur.value, 15.0f);
    f.set_from_text("nan"); // not-a-number counts as 1
    EXPECT_FLOAT_EQ(f.cur.value, 20.0f);
    // set_text also goes through an installed parser, so the value follows the text. "big" yields
    // 3.0, which is limited to 1 and gives the maximum 20.
    f.set_text("half", false);
    EXPECT_FLOAT_EQ(f.cur.value, 15.0f);
    f.set_text("big", false);
    EXPECT_FLOAT_EQ(f.cur.value, 20.0f);

    Param& str = s.p(3);
    str.set_from_text("typed");
    EXPECT_EQ(std::string(str.cur.text), "typed");
}

} // namespace

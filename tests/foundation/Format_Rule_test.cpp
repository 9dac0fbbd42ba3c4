#include "foundation/Format_Rule.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

namespace {

struct Rule_Case {
    const char* rules;
    float x;
    const char* expected;
};
void PrintTo(const Rule_Case& c, std::ostream* os) { *os << "rules \"" << c.rules << "\", x = " << c.x; }

const Rule_Case k_rule_cases[] = {
    // The declaration tables' rule list.
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 0.0f, "OFF"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 1e-7f, "OFF"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 5.0f, "5.00"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 5.25f, "5.25"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", -5.0f, "-5.00"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 10.0f, "10.0"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 50.0f, "50.0"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 100.0f, "100"},
    {"[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", 150.0f, "150"},
    // One-item texts are a default rule.
    {"%2.1f", 3.14159f, "3.1"},
    {"%5.0f", 2000.5f, " 2001"},
    // No default rule and no match.
    {"(0,10)=%1.2f", 20.0f, "err"},
    {"(0,10)=%1.2f", NAN, "err"},
    // A default item first shadows the rest.
    {"%3.0f; [0]=OFF", 0.0f, "  0"},
    // Sides of one or two characters: unbounded on both ends.
    {"5=FIVE", 123.0f, "FIVE"},
    {"[]=ANY", -9.0f, "ANY"},
    {"[*,*]=ANY", 1e30f, "ANY"},
    {"(*,10)=LOW; HIGH", 9.9f, "LOW"},
    {"(*,10)=LOW; HIGH", 10.0f, "HIGH"},
    {"[5,]=BIG; SMALL", -5.0f, "BIG"},
    {"[5,]=BIG; SMALL", 4.9f, "SMALL"},
    {"(,10)=ABOVE; NOT", 10.5f, "ABOVE"},
    {"(,10)=ABOVE; NOT", 10.0f, "NOT"},
    // A space before "=" makes the upper end open; the bound still reads.
    {"[0,10] =IN; OUT", 10.0f, "OUT"},
    {"[0,10]=IN; OUT", 10.0f, "IN"},
    // Conditions over |x|: every comma part must hold.
    {"(x>1, x<5)=MID; OTHER", 3.0f, "MID"},
    {"(x>1, x<5)=MID; OTHER", -3.0f, "MID"},
    {"(x>1, x<5)=MID; OTHER", 6.0f, "OTHER"},
    {"(x=2, 1)=TWO; OTHER", 2.0f, "TWO"},
    // Transforms act on the signed value.
    {"<x*100>%.0f", 0.25f, "25"},
    {"[0]=OFF; junk<x*100>%.0f%%", -0.5f, "-50%"},
    {"[0]=", 0.0f, "[0]"},
    {"(0,1]=<x*1000>%.0f ms; %.2f s", 0.02f, "20 ms"},
    {"(0,1]=<x*1000>%.0f ms; %.2f s", 2.0f, "2.00 s"},
    // A negative value rounded to zero reads as zero.
    {"%+0.1f dB", -0.01f, "+0.0 dB"},
    // A transform that does not compile is not applied.
    {"<x*>%.1f", 0.5f, "0.5"},
};

class Rule_Table : public ::testing::TestWithParam<Rule_Case> {};

TEST_P(Rule_Table, FirstMatchingRuleFormats) {
    const Rule_Case& c = GetParam();
    Format_Rule_List list;
    testing::internal::CaptureStdout(); // compile failures print two lines
    list.parse(c.rules);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(list.format(c.x)), c.expected) << c.rules << " at " << c.x;
}

INSTANTIATE_TEST_SUITE_P(Rules, Rule_Table, ::testing::ValuesIn(k_rule_cases));

TEST(Format_Rule_List, ParsesTheWorkedExampleIntoFourRules) {
    Format_Rule_List list;
    EXPECT_TRUE(list.parse("[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f"));
    ASSERT_EQ(list.rules.size(), 4u);
    const auto& r = list.rules;
    EXPECT_EQ(r[0].kind, Format_Rule::k_exact);
    EXPECT_EQ(r[1].kind, Format_Rule::k_interval);
    EXPECT_EQ(r[1].lower_type, Format_Rule::k_open);
    EXPECT_EQ(r[1].upper_type, Format_Rule::k_open);
    EXPECT_EQ(r[2].lower_type, Format_Rule::k_closed);
    EXPECT_FLOAT_EQ(r[2].lower, 10.0f);
    EXPECT_FLOAT_EQ(r[2].upper, 100.0f);
    EXPECT_EQ(r[3].kind, Format_Rule::k_default);
    EXPECT_EQ(std::string(r[3].format), "%3.0f");
}

TEST(Format_Rule_List, AppendsAndKeepsEarlierRulesFirst) {
    Format_Rule_List list;
    EXPECT_TRUE(list.parse(""));
    EXPECT_TRUE(list.parse(" ;  ; \t"));
    EXPECT_TRUE(list.empty());
    list.parse("[1]=ONE");
    list.parse("[1]=UNO; %1.0f");
    ASSERT_EQ(list.rules.size(), 3u);
    EXPECT_EQ(std::string(list.format(1.0f)), "ONE");
    EXPECT_EQ(std::string(list.format(2.0f)), "2");
}

TEST(Format_Rule_List, MalformedItemsAreSkippedNotThrown) {
    // Bounds that are not numbers, an empty condition side, more than two
    // bounds, and formats that would read something other than one double.
    const char* bad[] = {"(a,10)=A", "[x]=B",  "(x>3)=C",  "=D",       "[1,2,3]=E", "[1e99]=F",
                         "%d",       "%s",     "%n",       "%f %f",    "[0]=%*f",   "50%",
                         // Width or precision beyond 64: an int overflow in
                         // the formatter, or a billion characters of padding.
                         "%9999999999f", "%999999999f", "%.99999999999f", "%65f", "%.65f"};
    for (const char* item : bad) {
        Format_Rule_List list;
        EXPECT_FALSE(list.parse(std::string(item) + "; GOOD")) << item;
        ASSERT_EQ(list.rules.size(), 1u) << item;
        EXPECT_EQ(std::string(list.format(3.0f)), "GOOD") << item;
    }
    // Safe formats pass.
    for (const char* ok : {"%.2f%%", "%+0.1f dB", "%lf", "%e", "%G", "100%%", "plain", "%64.64f", "%064f"})
        EXPECT_TRUE(is_float_format(ok)) << ok;
    Format_Rule_List hex;
    EXPECT_TRUE(set_format_rule_text(hex, "[0x10]=SIXTEEN; %.0f"));
    EXPECT_EQ(std::string(hex.format(16.0f)), "SIXTEEN");
    EXPECT_TRUE(set_format_rule_text(hex, nullptr));
}

} // namespace

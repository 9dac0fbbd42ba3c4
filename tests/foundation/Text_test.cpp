/*
 * Checks the text helpers by giving them short literals and comparing the results as std::string
 * values. The cases pin down the edges: empty tokens, blanks around pieces, repeated keys, nested
 * or reversed brackets, and views whose pointer is null. The splitting helpers add to a container
 * that the caller passes in, so some cases fill it beforehand and check that the earlier content
 * stays. Each test builds its own data, so their order does not matter.
 */
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> to_std(const Str_List& l) { return {l.begin(), l.end()}; }

// Growing a string by repeated characters across the inline and the heap
// layouts and past its capacity keeps every old and new character.
TEST(Text, StringGrowsWithItsFillCharacters) {
    // Base lengths run from 0 to 69 and the growth goes up to 40, so the longest text has 69 + 40
    // + 1 = 110 characters.
    for (std::size_t base = 0; base < 70; ++base) {
        for (std::size_t add : {1u, 2u, 7u, 40u}) {
            sz::string a(base, 'x');
            a.append(add, ' ');
            // The extra character shows that the fill moved the end of the text: it must land
            // behind the blanks, not over them.
            a.append("t");
            EXPECT_EQ(std::string(a.data(), a.size()), std::string(base, 'x') + std::string(add, ' ') + "t")
                << base << " + " << add;
            sz::string b(base, 'x');
            b.resize(base + add, '-');
            EXPECT_EQ(std::string(b.data(), b.size()), std::string(base, 'x') + std::string(add, '-'))
                << base << " + " << add;
        }
    }
}

TEST(Text, NumberText) {
    // Accepted texts hold digits, dots and signs in whatever order, or nothing, so "1.2.3" and
    // "+-" pass while a letter or a blank fails. A true result does not promise that the text
    // converts to a number.
    struct Case {
        const char* text;
        bool want;
    } cases[] = {{"", true},   {"12.5", true}, {"-3", true},  {"1.2.3", true}, {"-", true},
                 {"+-", true}, {"1e5", false}, {" 1", false}, {"abc", false}};
    for (const auto& c : cases) EXPECT_EQ(is_number_text(c.text), c.want) << "'" << c.text << "'";
}

TEST(Text, TokenSearch) {
    EXPECT_EQ(find_token_index("b", "a|b|c", cs_bar), 1);
    EXPECT_EQ(find_token_index("d", "a|b|c", cs_bar), -1);
    // Empty tokens count: "a||b" is "a", "" and "b", so the empty text sits at index 1. By the
    // same rule an empty list is one empty token at index 0.
    EXPECT_EQ(find_token_index("", "a||b", cs_bar), 1);
    EXPECT_EQ(find_token_index("a", "a", cs_bar), 0);
    EXPECT_EQ(find_token_index("", "", cs_bar), 0);
    // The roles turn round here: each token is looked for inside the first argument, and the
    // result is the token's index, not a position in the text.
    EXPECT_EQ(find_contained_token("PRESET.BROWSER", "FILE|BROWSER", cs_bar), 1);
    EXPECT_EQ(find_contained_token("PRESET", "FILE|BROWSER", cs_bar), -1);
}

TEST(Text, SplitTrimAppendsNonEmptyPieces) {
    Str_List out{"keep"};
    // The pieces are " a ", " ", "b " and an empty one after the last comma; trimming comes before
    // the emptiness check, so only "a" and "b" are added.
    split_trim(out, " a , ,b ,", cs_comma, cs_whitespace);
    EXPECT_EQ(to_std(out), (std::vector<std::string>{"keep", "a", "b"}));
    split_trim(out, "", cs_comma, cs_whitespace);
    EXPECT_EQ(out.size(), 3u);
    Str_List inner;
    split_trim(inner, "  x y  ;\tz", cs_semicolon, cs_whitespace);
    EXPECT_EQ(to_std(inner), (std::vector<std::string>{"x y", "z"}));
    Str_List signs;
    split_trim(signs, "a+b-c", cs_plus | cs_minus, cs_whitespace);
    EXPECT_EQ(to_std(signs), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Text, KeyValueList) {
    Str_Map m;
    m["old"] = "stays";
    // An entry splits at its first equals sign, so z gets "2=3", and the later x replaces the
    // earlier one.
    parse_key_value_list(m, "x=1; y ; z=2=3; x=4", cs_semicolon, cs_equals, cs_whitespace);
    EXPECT_EQ(std::string(m["x"]), "4");
    EXPECT_EQ(std::string(m["y"]), "");
    EXPECT_EQ(std::string(m["z"]), "2=3");
    EXPECT_EQ(std::string(m["old"]), "stays");
    Str_Map spaced;
    // Trimming works on the whole entry, not on its two halves: the blanks next to the equals sign
    // stay in the key "a " and in the value " 1".
    parse_key_value_list(spaced, "a = 1", cs_comma, cs_equals, cs_whitespace);
    EXPECT_EQ(std::string(spaced["a "]), " 1");
}

// An empty view without a pointer (what a reader gives for a value that is
// not there) is an empty text to every helper. StringZilla's searches must
// never see its null pointer: the undefined-behaviour sanitizer (clang's)
// stops on `NULL + 0` inside them.
TEST(Text, EmptyViewWithoutPointerIsEmptyText) {
    const std::string_view none;
    ASSERT_EQ(none.data(), nullptr);
    EXPECT_TRUE(is_number_text(none));
    EXPECT_TRUE(trim_view(none, cs_whitespace).empty());
    EXPECT_EQ(find_token_index(none, none, cs_bar), 0);
    EXPECT_EQ(find_token_index("a", none, cs_bar), -1);
    EXPECT_EQ(find_contained_token(none, "a|b", cs_bar), -1);
    // The empty list still holds one empty token, and that is contained in any text, hence 0 and
    // not -1.
    EXPECT_EQ(find_contained_token("text", none, cs_bar), 0);
    Str_List pieces{"keep"};
    split_trim(pieces, none, cs_comma, cs_whitespace);
    EXPECT_EQ(to_std(pieces), (std::vector<std::string>{"keep"}));
    Str_Map m;
    parse_key_value_list(m, none, cs_semicolon, cs_equals, cs_whitespace);
    EXPECT_TRUE(m.empty());
    auto [head, inner] = split_at_brackets(none, "()");
    EXPECT_TRUE(head.empty() && inner.empty());
    EXPECT_TRUE(split_at_brackets3(none, "()").empty());
    // A view that trims to nothing gives a view the next helper can take.
    const std::string_view blank = trim_view(" \t ", cs_whitespace);
    EXPECT_TRUE(blank.empty());
    EXPECT_TRUE(trim_view(blank, cs_whitespace).empty());
    EXPECT_TRUE(is_number_text(blank));
    EXPECT_EQ(as_sz_view(none).size(), 0u);
    EXPECT_NE(as_sz_view(none).data(), nullptr);
}

TEST(Text, JoinTokens) {
    // The second list is appended to the first, then tokens of the third are left out: a, b, c, d
    // without b. Repeated tokens are kept.
    EXPECT_EQ(std::string(join_tokens("|", {"a", "b", "c"}, {"d"}, {"b"})), "a|c|d");
    EXPECT_EQ(std::string(join_tokens("|", {"a", "a"}, {}, {})), "a|a");
    EXPECT_EQ(std::string(join_tokens("|", {"a"}, {}, {"a"})), "");
}

TEST(Text, Brackets) {
    auto [head, inner] = split_at_brackets("knob(big(1))", "()");
    EXPECT_EQ(std::string(head), "knob");
    EXPECT_EQ(std::string(inner), "big(1)");
    auto [h2, i2] = split_at_brackets("knob", "()");
    EXPECT_EQ(std::string(h2), "knob");
    EXPECT_EQ(std::string(i2), "");
    // A closing bracket ahead of the opening one does not count, and with no closer after it the
    // inner part runs to the end.
    auto [h3, i3] = split_at_brackets("a)b(c", "()");
    EXPECT_EQ(std::string(h3), "a)b");
    EXPECT_EQ(std::string(i3), "c");

    // The middle part ends at the first closing bracket, so the later one stays in the tail.
    // Without brackets the list is empty, whereas split_at_brackets returns the whole text as
    // head.
    EXPECT_EQ(to_std(split_at_brackets3("x<y>z>w", "<>")), (std::vector<std::string>{"x", "y", "z>w"}));
    EXPECT_TRUE(split_at_brackets3("xyz", "<>").empty());
}

} // namespace

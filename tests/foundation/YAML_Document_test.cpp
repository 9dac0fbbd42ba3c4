/*
 * Checks reading YAML from files and from memory, node access, and writing a tree back to text.
 * YAML_Document loads the file at its path and keeps a status and a root node; parse_yaml_text
 * does the same for a text, and emit_yaml turns a node tree into text that must parse back to the
 * same values. The later tests compare two ways of reading, YAML_Reader::any and
 * YAML_Reader::library, through both_readers_agree and same_tree, on seeded random trees and on a
 * fixed list of texts.
 */
#include "foundation/YAML_Document.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using testsupport::Temp_Dir;

TEST(YamlDocument, StatusOfEveryKindOfFile) {
    Temp_Dir tmp;
    tmp.write("empty.yaml", "");
    tmp.write("comments.yaml", "# only a comment\n\n");
    tmp.write("good.yaml", "a: 1\n");
    tmp.write("broken.yaml", "a: [1, 2\nb: {\n");
    tmp.write("tabs.yaml", "a:\n\tb: 1\n");
    // The explicit length is needed because the bytes start with a zero, where a plain C string
    // would end.
    tmp.write("binary.yaml", std::string("\x00\x01\x02\xff\xfe", 5));
    // Nesting this deep has to come back as a malformed status instead of exhausting the stack.
    // The block form below tests the same with 400 maps, each indented two blanks more than its
    // parent, up to 798.
    tmp.write("deep.yaml", std::string(5000, '[') + std::string(5000, ']'));
    std::string nested;
    for (int i = 0; i < 400; ++i) nested += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    tmp.write("deep_block.yaml", nested);
    // A folder exists but cannot be read as a file, which keeps k_unreadable apart from k_missing.
    tmp.mkdir("folder.yaml");
    struct Case {
        const char* file;
        int32_t status;
    } cases[] = {
        {"missing.yaml", YAML_Text::k_missing},   {"folder.yaml", YAML_Text::k_unreadable},
        {"empty.yaml", YAML_Text::k_loaded},      {"comments.yaml", YAML_Text::k_loaded},
        {"good.yaml", YAML_Text::k_loaded},       {"broken.yaml", YAML_Text::k_malformed},
        {"tabs.yaml", YAML_Text::k_malformed},    {"binary.yaml", YAML_Text::k_malformed},
        {"deep.yaml", YAML_Text::k_malformed},    {"deep_block.yaml", YAML_Text::k_malformed},
    };
    for (const auto& c : cases) {
        YAML_Document doc(sz::string(tmp / c.file));
        EXPECT_EQ(doc.status, c.status) << c.file;
        // Whatever the status, the root can be asked for keys and size: a failed or empty load
        // acts as a node without children. Only good.yaml, once loaded, is exempt, since it does
        // have the key.
        if (doc.status != YAML_Text::k_loaded || std::string(c.file) != "good.yaml") {
            EXPECT_FALSE(doc.root["a"].valid()) << c.file;
            EXPECT_EQ(doc.root.size(), 0u) << c.file;
        }
    }
}

TEST(YamlDocument, ReloadReplacesOrClearsTheTree) {
    Temp_Dir tmp;
    tmp.write("one.yaml", "first: 1\n");
    tmp.write("two.yaml", "second: 2\n");
    YAML_Document doc(sz::string(tmp / "one.yaml"));
    ASSERT_EQ(doc.status, 0);
    // Changing the path alone reads nothing; the tree changes when load() runs. The constructor
    // has already done the first load.
    doc.path = sz::string(tmp / "two.yaml");
    ASSERT_EQ(doc.load(), 0);
    EXPECT_FALSE(doc.root.has("first"));
    EXPECT_EQ(doc.root["second"].view(), "2");
    doc.path = sz::string(tmp / "gone.yaml");
    // A failed load also drops the old tree, so a caller cannot go on with values from the earlier
    // path.
    EXPECT_EQ(doc.load(), YAML_Text::k_missing);
    EXPECT_FALSE(doc.root.has("second")); // nothing of the earlier file remains
}

TEST(YamlDocument, TreeAccess) {
    YAML_Text t = parse_yaml_text("\xEF\xBB\xBF"
                                  "name: orva\n"
                                  "empty:\n"
                                  "tilde: ~\n"
                                  "list: [1, two, 3.5]\n"
                                  "map:\n"
                                  "  inner: {x: -4}\n"
                                  "dup: first\n"
                                  "dup: second\n");
    ASSERT_EQ(t.status, 0) << t.error.c_str();
    // The byte-order mark ahead of the first key is skipped; otherwise this lookup would miss.
    EXPECT_EQ(t.root["name"].view(), "orva");
    EXPECT_TRUE(t.root["empty"].is_scalar());
    EXPECT_EQ(t.root["empty"].view(), "");
    // A plain tilde is YAML's null and reads as empty text, just like a key without a value.
    EXPECT_EQ(t.root["tilde"].view(), "");
    ASSERT_TRUE(t.root["list"].is_seq());
    EXPECT_EQ(t.root["list"].size(), 3u);
    EXPECT_EQ(t.root["list"].at(1).view(), "two");
    // An index past the end gives an invalid node, not an error. Lookups on such a node give
    // invalid nodes again, so the chain through "nothing" below needs no check at each step.
    EXPECT_FALSE(t.root["list"].at(7).valid());
    int32_t x = 0;
    EXPECT_TRUE(t.root["map"]["inner"]["x"].read(x));
    EXPECT_EQ(x, -4);
    EXPECT_FALSE(t.root["map"]["nothing"]["x"].valid());
    EXPECT_EQ(t.root.key_at(0).c_str(), std::string("name"));
}

TEST(YamlDocument, NumbersReadInTheCLocale) {
    YAML_Text t = parse_yaml_text("i: 42\np: +7\nf: 1.5\ne: 1e3\nbad: 12abc\nfrac: 1.5\nhuge: 99999999999\ninf: .inf\n");
    int32_t i = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(t.root["i"].read(i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(t.root["p"].read(i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(t.root["f"].read(f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(t.root["e"].read(d));
    EXPECT_DOUBLE_EQ(d, 1000.0);
    EXPECT_TRUE(t.root["inf"].read(d));
    EXPECT_TRUE(std::isinf(d));
    // The sentinel 5 must survive all four reads below: a failed read returns false and leaves its
    // target alone. They fail for trailing letters, a fraction, a value above the int32_t maximum
    // of 2147483647, and a key that is not there.
    i = 5;
    EXPECT_FALSE(t.root["bad"].read(i));
    EXPECT_FALSE(t.root["frac"].read(i));
    EXPECT_FALSE(t.root["huge"].read(i));
    EXPECT_FALSE(t.root["missing"].read(i));
    EXPECT_EQ(i, 5);
}

TEST(YamlDocument, EmptyAndMalformedTexts) {
    YAML_Text empty = parse_yaml_text("");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.root.size(), 0u);
    YAML_Text bad = parse_yaml_text("key: [1, 2\n");
    // Malformed text also fills the error message, which other tests print when a parse fails
    // unexpectedly.
    EXPECT_EQ(bad.status, YAML_Text::k_malformed);
    EXPECT_FALSE(bad.error.empty());
}

TEST(YamlDocument, EmitRoundTrips) {
    YAML_Node root = YAML_Node::map();
    // add returns a reference to the stored child, so the entries below go straight into the tree.
    // The last use of this reference comes before root gets its next child.
    YAML_Node& general = root.add("general", YAML_Node::map());
    general.add("scope", YAML_Node::scalar("shared"));
    general.add("info", YAML_Node::scalar("a: b # not a comment"));
    general.add("empty", YAML_Node::scalar(""));
    // A scalar holding the text "~" differs from a null. Written plain it would read back as
    // empty, so the writer has to mark it as text; the blank, the colon, the hash and the line
    // break in the other values need the same care.
    general.add("null", YAML_Node::scalar("~"));
    general.add("lead", YAML_Node::scalar(" space"));
    general.add("quote", YAML_Node::scalar("say \"hi\"\nbye"));
    YAML_Node& data = root.add("data", YAML_Node::map());
    data.add("gain", YAML_Node::scalar("-3.5"));
    data.add("list", YAML_Node::seq()).push(YAML_Node::scalar("x"));
    // An empty map must be written as one: a key with nothing behind it would read back as an
    // empty scalar.
    data.add("none", YAML_Node::map());
    sz::string text = emit_yaml(root);
    YAML_Text back = parse_yaml_text(as_view(text));
    ASSERT_EQ(back.status, 0) << text.c_str();
    EXPECT_EQ(back.root["general"]["scope"].view(), "shared");
    EXPECT_EQ(back.root["general"]["info"].view(), "a: b # not a comment");
    EXPECT_EQ(back.root["general"]["empty"].view(), "");
    EXPECT_EQ(back.root["general"]["null"].view(), "~");
    EXPECT_EQ(back.root["general"]["lead"].view(), " space");
    EXPECT_EQ(back.root["general"]["quote"].view(), "say \"hi\"\nbye");
    EXPECT_EQ(back.root["data"]["gain"].view(), "-3.5");
    EXPECT_EQ(back.root["data"]["list"].at(0).view(), "x");
    EXPECT_TRUE(back.root["data"]["none"].is_map());
}

// Keys that a reader could take for a byte-order mark when they open the
// document: written quoted, they read back unchanged.
struct First_Key_Case {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::string key;
};
// GoogleTest finds this by the argument's namespace and prints the name instead of the raw key
// bytes.
void PrintTo(const First_Key_Case& c, std::ostream* os) { *os << c.name; }

class YamlFirstKey : public ::testing::TestWithParam<First_Key_Case> {};

TEST_P(YamlFirstKey, RoundTripsAsTheDocumentsFirstKey) {
    const std::string& key = GetParam().key;
    YAML_Node root = YAML_Node::map();
    // Must be the first entry, so that the key's bytes open the document. The same bytes follow as
    // a value, where they are not at the start.
    root.add(key, YAML_Node::scalar("value"));
    root.add("next", YAML_Node::scalar(sz::string(key)));
    sz::string text = emit_yaml(root);
    YAML_Text back = parse_yaml_text(as_view(text));
    ASSERT_EQ(back.status, 0) << text.c_str();
    EXPECT_EQ(back.root[key].view(), "value");
    EXPECT_EQ(back.root["next"].view(), key);
}

// Two keys begin with the bytes of a mark, EF BB BF and FE FF; the third begins with a byte
// outside ASCII that belongs to no mark. The second is not valid UTF-8 and still has to come back
// byte for byte.
INSTANTIATE_TEST_SUITE_P(Bytes, YamlFirstKey,
                         ::testing::Values(First_Key_Case{"utf8_byte_order_mark", "\xEF\xBB\xBFkey"},
                                           First_Key_Case{"utf16_byte_order_mark", "\xFE\xFFkey"},
                                           First_Key_Case{"latin_letter", "\xC3\xA9t\xC3\xA9"}),
                         [](const ::testing::TestParamInfo<First_Key_Case>& info) { return info.param.name; });

TEST(YamlDocument, EmitKeepsIndentationWhereTheTextGrows) {
    // Every key length moves the indentation of the next entry onto another
    // byte offset, so some indentation lands where the output has to grow.
    for (int n = 1; n < 80; ++n) {
        YAML_Node root = YAML_Node::map();
        YAML_Node& m = root.add("m", YAML_Node::map());
        m.add(std::string(static_cast<std::size_t>(n), 'k'), YAML_Node::scalar("1"));
        for (int i = 0; i < 20; ++i) m.add("e" + std::to_string(i), YAML_Node::scalar("v"));
        const sz::string text = emit_yaml(root);
        YAML_Text back = parse_yaml_text(as_view(text));
        ASSERT_EQ(back.status, 0) << "key length " << n << ":\n" << text.c_str();
        // The last entry is found under "m" only if it kept its indentation; with fewer blanks it
        // would leave the map or break the parse.
        EXPECT_EQ(back.root["m"]["e19"].view(), "v");
    }
}

// The direct reader of the written form and the YAML library give the same
// tree (kind, text, keys, order) for every text: the written form of random
// trees whose texts hold the characters that quoting and escaping decide on,
// and hand-written texts just outside that form.
::testing::AssertionResult same_tree(const YAML_Node& a, const YAML_Node& b, const std::string& path) {
    if (a.kind() != b.kind()) return ::testing::AssertionFailure() << path << ": kinds differ";
    if (a.view() != b.view())
        return ::testing::AssertionFailure() << path << ": [" << a.view() << "] vs [" << b.view() << "]";
    // Equal counts are settled first, so the loop may use one index on both nodes.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << path << ": child counts differ";
    // Children are compared by position and not by key, so a changed order counts as a difference
    // and repeated keys are each compared.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.key_at(i) != b.key_at(i))
            return ::testing::AssertionFailure() << path << ": key [" << a.key_at(i).c_str() << "] vs ["
                                                 << b.key_at(i).c_str() << "]";
        // The path grows by one key per level, so a difference in the value of "inner" under "map"
        // is reported at "/map/inner". The first difference ends the walk.
        auto r = same_tree(a.at(i), b.at(i), path + "/" + std::string(as_view(a.key_at(i))));
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult both_readers_agree(std::string_view text) {
    YAML_Text direct, library;
    parse_yaml_text(direct, text, YAML_Reader::any);
    parse_yaml_text(library, text, YAML_Reader::library);
    // A text that both readers reject counts as agreement, and the error messages are not
    // compared. The trees are compared even then.
    if (direct.status != library.status)
        return ::testing::AssertionFailure() << "status " << direct.status << " vs " << library.status << " for\n"
                                             << text;
    auto r = same_tree(direct.root, library.root, "");
    if (!r) r << " for\n" << text;
    return r;
}

std::string random_text(std::mt19937& rng) {
    static const char* const k_pieces[] = {"a", "Z", "7", " ", ":", ": ", " #", "#", "-", "- ", "\"", "\\", "\n",
                                           "\t", "\x01", "\x7f", ",", "[", "]", "{", "}", ".", "...", "---", "~",
                                           "null", "!", "&", "*", "?", "|", ">", "'", "%", "@", "`", "(", ")",
                                           "\xC3\xA9", "\xEF\xBB\xBF", "=", "<<", "0.5", "ON", "x(1,b)"};
    // Both bounds are inclusive, hence the size minus one. Texts have 0 to 4 pieces, so empty ones
    // occur, and pieces join into new cases: "a", ": " and "#" give "a: #".
    std::uniform_int_distribution<int> len(0, 4), pick(0, static_cast<int>(std::size(k_pieces)) - 1);
    std::string t;
    for (int n = len(rng); n > 0; --n) t += k_pieces[pick(rng)];
    return t;
}

YAML_Node random_tree(std::mt19937& rng, int depth) {
    // At depth 0 only kind 0 is left, a scalar, which ends the recursion. Above that, kinds 0 and
    // 3 both fall to the default, so about half of the nodes are scalars. A count of 0 gives empty
    // maps and sequences.
    std::uniform_int_distribution<int> kind(0, depth > 0 ? 3 : 0), count(0, 4);
    switch (kind(rng)) {
    case 1: {
        YAML_Node m = YAML_Node::map();
        // Keys are random too and may be empty or repeat. Both arguments draw from rng in an order
        // C++ leaves open, so one seed can give different trees under different compilers.
        for (int n = count(rng); n > 0; --n) m.add(random_text(rng), random_tree(rng, depth - 1));
        return m;
    }
    case 2: {
        YAML_Node q = YAML_Node::seq();
        for (int n = count(rng); n > 0; --n) q.push(random_tree(rng, depth - 1));
        return q;
    }
    default: return YAML_Node::scalar(random_text(rng));
    }
}

TEST(YamlDocument, DirectReaderAgreesWithTheLibraryOnWrittenDocuments) {
    // The fixed seed makes a failing round repeatable with the same build.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 3000; ++round) {
        YAML_Node root = YAML_Node::map();
        std::uniform_int_distribution<int> count(1, 5);
        for (int n = count(rng); n > 0; --n) root.add(random_text(rng), random_tree(rng, 3));
        const sz::string text = emit_yaml(root);
        ASSERT_TRUE(both_readers_agree(as_view(text))) << "round " << round;
        YAML_Text back = parse_yaml_text(as_view(text));
        // Agreement alone is not enough, as both readers could return the same wrong tree; this
        // compares the result with the tree that was written.
        ASSERT_TRUE(same_tree(back.root, root, "")) << text.c_str();
    }
}

TEST(YamlDocument, DirectReaderAgreesWithTheLibraryNearTheWrittenForm) {
    // No expected status stands beside these texts, as some are malformed, such as the
    // unterminated quote. What counts is that both readers give the same answer.
    const char* const texts[] = {
        "a: b\n", "a: b", "a: b # c\n", "a: 'x'\n", "a:  b\n", "a: b \n", "...: x\n", "---\na: 1\n",
        "a:\n  - x\n  -  y\n", "a:\n    b: 1\n", "a:\n  b: 1\n c: 2\n", "a: {}\n", "a: [ ]\n", "a: [x]\n",
        "- a\n- b\n", "a: \"\\x41\"\n", "a: \"\\u00e9\"\n", "a: \"\\x01\\x7F\"\n", "a: null\n", "a: ~\n",
        "a:\n", "a:\nb: 1\n", "a: true\n", "a:b: c\n", "\"a\": 1\n", "\"a\" : 1\n", "\"a\":1\n",
        "a: \"b\" \n", "a: \"b\nc\"\n", "a:\r\n  b: 1\r\n", "# note\na: 1\n", "a: 1\n\nb: 2\n", "a:\tb\n",
        "<<: x\n", "a: &x 1\nb: *x\n", "? a\n: b\n", "a: |\n  text\n", "plain\n", "a: b\n  c\n",
        "a:\n  b:\n    c:\n      d: \"\\\"\\\\\\n\\t\\r\"\n", "a: \xC3\xA9\n", "\xC3\xA9: a\n", "a: -1\n",
        "a:\n- b\n", "a: \"unterminated\n", "a: \"\\q\"\n", "dup: 1\ndup: 2\n",
    };
    for (const char* t : texts) EXPECT_TRUE(both_readers_agree(t));
    // The 300 nested keys are indented by 0 to 598 blanks, and the last line at 600 gives the
    // innermost one a child.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    deep += std::string(600, ' ') + "k: v\n";
    EXPECT_TRUE(both_readers_agree(deep));
}

} // namespace

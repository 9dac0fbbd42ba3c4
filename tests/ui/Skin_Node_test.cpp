// Skin node paths, template expansion and the typed readers.

#include "ui/Skin_Fixture.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace QEV::UI;
using uitest::Log_Capture;
using uitest::Yaml_Root;

namespace {

// A view file and two templates: knob.yaml at the top of the template
// folder, panels/knob.yaml and panels/box.yaml below it.
struct Template_Skin {
    Yaml_Root view{R"(
gain_knob:
  template: knob
  param: gain
  pos: [1, 2]
plain:
  a:
    b: deep
  list: [x, y]
  empty:
  num: " 12 "
panel_view:
  template: panels/knob
bare_box:
  template: box
mapped:
  template: {a: 1}
seq_tpl:
  template: [knob]
blank_tpl:
  template: ""
lost:
  template: nowhere
  own: 1
)"};
    Yaml_Root knob{"type: knob\nparam: none\nsize: 40\n"};
    Yaml_Root panel_knob{"type: panel_knob\nsize: 80\n"};
    Yaml_Root box{"type: box\n"};
    UI_Def def;

    Template_Skin() {
        def.template_roots_rel["knob"] = knob.root;
        def.template_roots_rel["panels/knob"] = panel_knob.root;
        def.template_roots_rel["panels/box"] = box.root;
        def.template_roots["knob"] = knob.root;
        def.template_roots["box"] = box.root;
    }
};

struct Path_Case {
    const char* name;
    const char* path;
    bool data;
    bool valid;
    const char* key; // key of the node found ("" for the starting node)
};

class Get_Node : public testing::TestWithParam<Path_Case> {};

TEST_P(Get_Node, FindsNodeByPathRules) {
    const Path_Case& c = GetParam();
    Template_Skin s;
    Skin_Node n = get_node(s.view.root, c.path, c.data);
    EXPECT_EQ(n.valid(), c.valid);
    if (c.valid) {
        EXPECT_EQ(n.key(), c.key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Get_Node,
    testing::Values(Path_Case{"plain", "plain/a/b", true, true, "b"},
                    Path_Case{"doubled_slashes", "/plain//a/b/", true, true, "b"},
                    Path_Case{"blanks_around_components", " plain / a /\tb ", true, true, "b"},
                    Path_Case{"empty_path_keeps_map_even_with_data", "", true, true, ""},
                    Path_Case{"only_slashes_checks_data", "//", true, false, ""},
                    Path_Case{"only_slashes_without_data", "/ /", false, true, ""},
                    Path_Case{"map_fails_data_check", "plain/a", true, false, ""},
                    Path_Case{"map_without_data_flag", "plain/a", false, true, "a"},
                    Path_Case{"sequence_is_data", "plain/list", true, true, "list"},
                    Path_Case{"no_index_into_sequence", "plain/list/0", false, false, ""},
                    Path_Case{"into_a_scalar", "plain/a/b/c", false, false, ""},
                    Path_Case{"missing_key", "plain/nope", false, false, ""},
                    Path_Case{"empty_value_is_data", "plain/empty", true, true, "empty"},
                    Path_Case{"keys_compare_bytes", "Plain", false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Get_Node, InvalidStartGivesInvalidNode) {
    EXPECT_FALSE(get_node(Skin_Node(), "a/b", false).valid());
    EXPECT_FALSE(get_node(Skin_Node(), "", false).valid());
}

TEST(Get_Node, OverlongPathLeadsNowhere) {
    // 40 nested maps: the 32-component walk is the limit, never a cut path.
    std::string yaml, path;
    for (int i = 0; i < 40; ++i) {
        yaml += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
        path += "k/";
    }
    Yaml_Root y{yaml};
    std::string p32;
    for (int i = 0; i < 32; ++i) p32 += "k/";
    EXPECT_TRUE(get_node(y.root, p32, false).valid());
    EXPECT_FALSE(get_node(y.root, p32 + "k", false).valid());
    EXPECT_FALSE(get_node(y.root, path, false).valid());
}

TEST(Template_Expansion, OwnKeysFirstThenTemplate) {
    Template_Skin s;
    Skin_Node_List l = get_node_list(s.def, s.view.root, "gain_knob/param", true, true);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].val(), "gain");
    EXPECT_EQ(l[1].val(), "none");
    EXPECT_EQ(read_val1<sz::string>(s.def, s.view.root, "gain_knob/param"), "gain");
    EXPECT_EQ(read_val1<sz::string>(s.def, s.view.root, "gain_knob/type"), "knob");
    EXPECT_EQ(read_val1<int32_t>(s.def, s.view.root, "gain_knob/size"), 40);

    // The entry itself: with the data flag only the template root survives.
    l = get_node_list(s.def, s.view.root, "gain_knob", false, true);
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(l[0].is_map());
    EXPECT_EQ(l[1], s.knob.root);
    l = get_node_list(s.def, s.view.root, "gain_knob", true, true);
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0], s.knob.root);

    // Keys of both, direct first, a shared key twice.
    Str_List keys = get_sub_node_list(s.def, s.view.root, "gain_knob", true);
    std::vector<std::string> got(keys.begin(), keys.end());
    EXPECT_EQ(got, (std::vector<std::string>{"template", "param", "pos", "type", "param", "size"}));
}

TEST(Template_Expansion, RelativeNameFirstThenBareName) {
    Template_Skin s;
    EXPECT_EQ(read_val1<sz::string>(s.def, s.view.root, "panel_view/type"), "panel_knob");
    // "box" is no relative name at the top; the bare name finds panels/box.
    EXPECT_EQ(read_val1<sz::string>(s.def, s.view.root, "bare_box/type"), "box");
}

TEST(Template_Expansion, BadEntriesAndMissingTemplates) {
    struct Case {
        const char* path;
        bool readers_silent; // through the readers (data flag set, error clear)
        const char* error;   // line of is_valid_loc / get_sub_node_list with error flag
    };
    const Case cases[] = {
        {"mapped/type", true, "error: template entry must be a scalar"},
        {"seq_tpl/type", false, "error: template entry must be a scalar"},
        {"blank_tpl/type", true, nullptr},
        {"lost/type", true, "error: failed to find template"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Template_Skin s;
        {
            Log_Capture log;
            EXPECT_TRUE(read_val1<sz::string>(s.def, s.view.root, c.path).empty());
            if (c.readers_silent) {
                EXPECT_EQ(log.text().find("error"), std::string::npos) << log.text();
            }
        }
        Log_Capture log;
        (void)get_sub_node_list(s.def, s.view.root, c.path, true);
        if (c.error) EXPECT_NE(log.text().find(c.error), std::string::npos) << log.text();
        else EXPECT_EQ(log.text().find("error"), std::string::npos) << log.text();
    }
    // A missing template never hides the entry's own keys.
    Template_Skin s;
    EXPECT_EQ(read_val1<int32_t>(s.def, s.view.root, "lost/own"), 1);
}

TEST(Template_Expansion, DirectNodeWithoutChildrenEndsKeyList) {
    Yaml_Root v{"a:\n  template: knob\n  x: {}\n"};
    Yaml_Root t{"x: {k: 1}\n"};
    UI_Def def;
    def.template_roots["knob"] = t.root;
    EXPECT_TRUE(get_sub_node_list(def, v.root, "a/x", false).empty());
}

TEST(Validity, EmptyPathAndDataLocations) {
    Template_Skin s;
    EXPECT_TRUE(is_valid_loc(s.def, s.view.root, ""));
    EXPECT_TRUE(is_valid_data_loc(s.def, s.view.root, ""));
    EXPECT_FALSE(is_valid_loc(s.def, Skin_Node(), ""));
    EXPECT_TRUE(is_valid_loc(s.def, s.view.root, "plain/a"));
    EXPECT_FALSE(is_valid_data_loc(s.def, s.view.root, "plain/a"));
    EXPECT_TRUE(is_valid_data_loc(s.def, s.view.root, "plain/empty"));
    EXPECT_TRUE(is_valid_data_loc(s.def, s.view.root, "gain_knob/size"));
    // An empty path reads the node itself, not the default.
    Skin_Node num = get_node(s.view.root, "plain/num", true);
    EXPECT_EQ(read_val1_def<int32_t>(s.def, num, "", 7), 12);
    EXPECT_EQ(read_val1_def<int32_t>(s.def, s.view.root, "plain/none", 7), 7);
}

struct Read_Case {
    const char* name;
    const char* yaml; // the value of key v
    const char* text; // read_val1<str>
    double f;         // read_val1<float>; NaN: conversion failure
    int64_t i;        // read_val1<int>; INT64_MIN: conversion failure
};

constexpr int64_t k_fail = std::numeric_limits<int64_t>::min();
const double k_nan = std::numeric_limits<double>::quiet_NaN();

class Read_Val1 : public testing::TestWithParam<Read_Case> {};

TEST_P(Read_Val1, ConvertsTrimmedText) {
    const Read_Case& c = GetParam();
    Yaml_Root y{std::string("v: ") + c.yaml + "\n"};
    UI_Def def;
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "v"), c.text);
    {
        Log_Capture log;
        const float f = read_val1<float>(def, y.root, "v");
        const float fd = read_val1_def<float>(def, y.root, "v", -5.0f);
        if (std::isnan(c.f)) {
            EXPECT_EQ(f, 0.0f);
            EXPECT_EQ(fd, -5.0f);
            EXPECT_NE(log.text().find("error: not a float value"), std::string::npos) << log.text();
            EXPECT_NE(log.text().find("[fixture.yaml]"), std::string::npos) << log.text();
        } else if (std::isinf(c.f)) {
            EXPECT_EQ(f, static_cast<float>(c.f));
        } else {
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.f));
            EXPECT_FLOAT_EQ(fd, static_cast<float>(c.f));
        }
    }
    Log_Capture log;
    const int32_t i = read_val1<int32_t>(def, y.root, "v");
    if (c.i == k_fail) {
        EXPECT_EQ(i, 0);
        EXPECT_EQ(read_val1_def<int32_t>(def, y.root, "v", 9), 9);
        EXPECT_NE(log.text().find("error: not an integer value"), std::string::npos);
    } else {
        EXPECT_EQ(i, c.i);
    }
    if (!std::isnan(c.f) && c.i != k_fail) {
        EXPECT_EQ(def.read_errors, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Read_Val1,
    testing::Values(Read_Case{"int", "12", "12", 12.0, 12},
                    Read_Case{"quoted_blanks", "\"  12\t\"", "12", 12.0, 12},
                    Read_Case{"decimal", "12.0", "12.0", 12.0, k_fail},
                    Read_Case{"plus_sign", "+3", "+3", 3.0, 3},
                    Read_Case{"exponent", "1e3", "1e3", 1000.0, k_fail},
                    Read_Case{"dangling_exponent", "1e", "1e", k_nan, k_fail},
                    Read_Case{"dangling_sign", "\"2-\"", "2-", k_nan, k_fail},
                    Read_Case{"minus_inf", "-INF", "-INF", -std::numeric_limits<double>::infinity(), k_fail},
                    Read_Case{"infinity", "Infinity", "Infinity", std::numeric_limits<double>::infinity(), k_fail},
                    Read_Case{"int_max", "2147483647", "2147483647", 2147483647.0, 2147483647},
                    Read_Case{"int_overflow", "2147483648", "2147483648", 2147483648.0, k_fail},
                    Read_Case{"int_min", "-2147483648", "-2147483648", -2147483648.0, -2147483648LL},
                    Read_Case{"two_signs", "\"+-1\"", "+-1", k_nan, k_fail},
                    Read_Case{"word", "abc", "abc", k_nan, k_fail},
                    Read_Case{"carriage_return_kept", "\"5\\r\"", "5\r", k_nan, k_fail}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence where one value is read (`k: [a]`) gives no text and is an
// error naming the file and the key, counted once per read.
TEST(Read_Val1, SequenceWhereOneValueIsReadIsAnError) {
    Yaml_Root y{"k: [a]\nempty: []\n"};
    UI_Def def;
    Log_Capture log;
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "k"), "");
    EXPECT_EQ(read_val1<float>(def, y.root, "k"), 0.0f);
    EXPECT_EQ(read_val1<int32_t>(def, y.root, "empty"), 0);
    EXPECT_EQ(read_val1_def<int32_t>(def, y.root, "k", 9), 9);
    EXPECT_EQ(def.read_errors, 4);
    EXPECT_NE(log.text().find("error: a list where one value is read\n\t[fixture.yaml]\n\t[/k]"), std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("not a float value"), std::string::npos) << log.text();
    // A reader of lists takes it as it is.
    EXPECT_EQ(read_seq<sz::string>(def, y.root, "k"), (std::vector<sz::string>{"a"}));
    EXPECT_EQ(def.read_errors, 4);
}

TEST(Read_Val1, MissingValuesAreNotErrors) {
    Yaml_Root y{"a: {b: 1}\n"};
    UI_Def def;
    Log_Capture log;
    EXPECT_TRUE(read_val1<sz::string>(def, y.root, "a/x").empty());
    EXPECT_EQ(read_val1<float>(def, y.root, "a/x"), 0.0f);
    EXPECT_EQ(read_val1<int32_t>(def, Skin_Node(), "a/b"), 0);
    EXPECT_EQ(read_val1<int32_t>(def, y.root, "a"), 0); // a map is not data: missing
    EXPECT_EQ(def.read_errors, 0);
    EXPECT_EQ(log.text().find("error"), std::string::npos);
}

TEST(Read_Seq, ScalarsSequencesAndMaps) {
    Yaml_Root y{R"(
one: "1, 2"
two: [1, 2]
mixed: [1, {a: 2}, 3]
strs: [" a ", "", b]
)"};
    UI_Def def;
    auto s1 = read_seq<sz::string>(def, y.root, "one");
    ASSERT_EQ(s1.size(), 1u);
    EXPECT_EQ(s1[0], "1, 2");
    EXPECT_EQ(read_seq<int32_t>(def, y.root, "two"), (std::vector<int32_t>{1, 2}));
    auto strs = read_seq<sz::string>(def, y.root, "strs");
    ASSERT_EQ(strs.size(), 3u);
    EXPECT_EQ(strs[0], "a");
    EXPECT_EQ(strs[1], "");
    EXPECT_TRUE(read_seq<sz::string>(def, y.root, "none").empty());
    // With an empty path a map is neither value nor sequence.
    EXPECT_TRUE(read_seq<sz::string>(def, y.root, "").empty());
    // A map element has no text: a conversion failure, reported, read as 0.
    Log_Capture log;
    EXPECT_EQ(read_seq<float>(def, y.root, "mixed"), (std::vector<float>{1.0f, 0.0f, 3.0f}));
    EXPECT_NE(log.text().find("error: not a float value"), std::string::npos);
    EXPECT_EQ(def.read_errors, 1);
}

// yaml-cpp reads nulls and plain scalars differently from the parser the skin
// format was made for; the readers keep that format's observable answers
// where the text allows it.
TEST(Yaml_Reading, NullAndStrictScalars) {
    Yaml_Root y{"empty:\ntilde: ~\nquoted: \"@{title}\"\nfmt: \"%3.1f dB\"\ncolon: \"x > 0 ? 1 : 2\"\n"};
    UI_Def def;
    // "key:" is a value with empty text: a data location, so a reader's
    // default does not apply.
    EXPECT_TRUE(is_valid_data_loc(def, y.root, "empty"));
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "empty"), "");
    EXPECT_EQ(read_val1_def<int32_t>(def, y.root, "empty", 5), 5); // present but no number
    // "~" is a null to yaml-cpp: a value with empty text (its spelling is
    // gone); write "\"~\"" for the text.
    EXPECT_TRUE(is_valid_data_loc(def, y.root, "tilde"));
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "tilde"), "");
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "quoted"), "@{title}");
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "fmt"), "%3.1f dB");
    EXPECT_EQ(read_val1<sz::string>(def, y.root, "colon"), "x > 0 ? 1 : 2");
    // Unquoted, such texts make yaml-cpp reject the whole file: no root, no
    // crash, and the file's loader reports it.
    for (const char* bad : {"k: @{title}\n", "k: %3.1f\n", "k: x > 0 ? 1 : 2\n"}) {
        Log_Capture log;
        Yaml_Root b{bad};
        EXPECT_FALSE(b.root.valid()) << bad;
        EXPECT_EQ(skin_doc_status(b.doc), YAML_Text::k_malformed) << bad;
    }
    // "<STOP>", "~b", ".macro" and "prop(*)" are plain keys.
    Yaml_Root k{"<STOP>: 1\n~b: 2\n.macro: 3\nprop(*): 4\n"};
    Str_List keys = get_sub_node_list(def, k.root, "", false);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()),
              (std::vector<std::string>{"<STOP>", "~b", ".macro", "prop(*)"}));
}

TEST(Split_List, TrimsAndDropsEmptyPieces) {
    Str_List l = split_list(" a, ,b ,, c ", cs_comma, cs_whitespace);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace

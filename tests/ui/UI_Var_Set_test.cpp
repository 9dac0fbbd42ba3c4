// UI variable sets: the constant pass, the five sweeps, expressions over
// settled variables and skin values turned into floats.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Var_Set.h"

#include <gtest/gtest.h>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;

namespace {

struct Var_Skin {
    Temp_Dir dir;
    UI_Def def;
    UI_Var_Set set;
    bool ok = false;

    // files: relative name -> text, written into the var folder
    explicit Var_Skin(std::initializer_list<std::pair<const char*, const char*>> files) {
        for (const auto& [name, text] : files) dir.write(std::string("var/") + name, text);
        def.var_folder = "var";
        def.var_path = sz::string(dir.path() + "/var");
        Log_Capture quiet;
        ok = eval_var_sets(set, def, 1.5f);
    }
    const UI_Var& var(const char* name) { return set.vars.at(name); }
};

TEST(Var_Sets, KindsAtLoadAndAfterTheSweeps) {
    Var_Skin s{{"a.yaml", "w: 800\nw_half: w / 2\nlabel.str: 12\nalias: w_half\nconst: 2 * 3\nneg: -1.5\nempty:\n"}};
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.set.aspect, 1.5f);
    struct Expect {
        const char* name;
        bool evaluated;
        int32_t type;
        float value;
        const char* value_text;
    };
    for (const Expect& e : {Expect{"w", true, 1, 800.0f, "800"}, Expect{"w_half", true, 2, 400.0f, "400"},
                            Expect{"label.str", true, 0, 0.0f, ""}, Expect{"alias", true, 2, 400.0f, "400"},
                            Expect{"neg", true, 1, -1.5f, "-1.5"},
                            // no variable in it: never evaluates
                            Expect{"const", false, 0, 0.0f, ""},
                            // a number text that is no number waits like an expression
                            Expect{"empty", false, 0, 0.0f, ""}}) {
        SCOPED_TRACE(e.name);
        const UI_Var& v = s.var(e.name);
        EXPECT_EQ(v.evaluated, e.evaluated);
        EXPECT_EQ(v.type, e.type);
        EXPECT_FLOAT_EQ(v.value, e.value);
        EXPECT_EQ(v.value_text, e.value_text);
    }
    EXPECT_EQ(s.set.get_text("label.str"), "12");
    EXPECT_EQ(s.set.count_unevaluated(), 2);
}

TEST(Var_Sets, ChainsSettleOneLinkPerSweepAtWorst) {
    // Each link refers to the next one down, declared in reverse: one link
    // settles per sweep, so five links settle and a sixth does not.
    Var_Skin s{{"a.yaml", "v6: v5 + 1\nv5: v4 + 1\nv4: v3 + 1\nv3: v2 + 1\nv2: v1 + 1\nv1: v0 + 1\nv0: 10\n"}};
    ASSERT_TRUE(s.ok);
    for (const char* n : {"v1", "v2", "v3", "v4", "v5"}) EXPECT_TRUE(s.var(n).evaluated) << n;
    EXPECT_FLOAT_EQ(s.var("v5").value, 15.0f);
    EXPECT_FALSE(s.var("v6").evaluated);
    Log_Capture log;
    EXPECT_EQ(parse_var_float(s.set, "v6"), 0.0f);
    EXPECT_NE(log.text().find("[not evaluated yet]"), std::string::npos);
}

TEST(Var_Sets, CompileFailureSettlesAsText) {
    Var_Skin s{{"a.yaml", "x: 2\nbad: x +* (\nuses_s: sin(x) + x\n"}};
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.var("bad").evaluated);
    EXPECT_EQ(s.var("bad").type, 0);
    ASSERT_EQ(s.set.failed_exprs.size(), 1u);
    EXPECT_EQ(s.set.failed_exprs[0], "x +* (");
    EXPECT_NEAR(s.var("uses_s").value, std::sin(2.0f) + 2.0f, 1e-5);
    Log_Capture log;
    EXPECT_EQ(parse_var_float(s.set, "bad"), 0.0f);
    EXPECT_NE(log.text().find("[type = string]"), std::string::npos);
}

TEST(Var_Sets, NameInsideAnotherNameCountsAsReference) {
    // "s" occurs inside "sin": the expression waits for s, which never settles.
    Var_Skin s{{"a.yaml", "x: 1\ns: 2 * 3\ny: sin(x) + x\n"}};
    EXPECT_FALSE(s.var("y").evaluated);
}

TEST(Var_Sets, LaterFileWinsAndFilesLoadInNameOrder) {
    Var_Skin s{{"b.yaml", "k: 2\n"}, {"a.yaml", "k: k_text\nk2: 5\n"}, {"sub/c.yaml", "k2: 7\n"}};
    ASSERT_TRUE(s.ok);
    EXPECT_FLOAT_EQ(s.var("k").value, 2.0f);
    EXPECT_FLOAT_EQ(s.var("k2").value, 7.0f);
}

TEST(Var_Sets, NoVarFolderNamedReadsNothing) {
    Temp_Dir dir;
    dir.write("ui.yaml", "a: 1\n"); // would be read as variables if the skin folder were listed
    UI_Def def;
    def.var_path = sz::string(dir.path() + "/");
    UI_Var_Set set;
    EXPECT_TRUE(eval_var_sets(set, def, 1.0f));
    EXPECT_TRUE(set.vars.empty());
}

TEST(Parse_Var_Float, SkinValues) {
    Var_Skin s{{"a.yaml", "w: 800\nw_half: w / 2\nname.str: x\n"}};
    struct Case {
        const char* text;
        float value;
        const char* line; // console line, or nullptr for none
    };
    for (const Case& c : {Case{"1.5", 1.5f, nullptr}, Case{"-2", -2.0f, nullptr}, Case{"w_half", 400.0f, nullptr},
                          Case{"w_half * 2 + 1", 801.0f, nullptr}, Case{"name.str", 0.0f, "[type = string]"},
                          Case{"2 * 3", 0.0f, "[parsing: failed]"}, Case{"1e3", 0.0f, "[parsing: failed]"},
                          Case{"+-", 0.0f, "[parsing: failed]"}, Case{"w +", 0.0f, "[parsing: type = string]"}}) {
        SCOPED_TRACE(c.text);
        Log_Capture log;
        EXPECT_FLOAT_EQ(parse_var_float(s.set, c.text), c.value);
        if (c.line) {
            EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        } else {
            EXPECT_EQ(log.text().find("error"), std::string::npos) << log.text();
        }
    }
    // A parsed expression is cached.
    EXPECT_TRUE(s.set.expr_cache.contains("w_half * 2 + 1"));
}

} // namespace

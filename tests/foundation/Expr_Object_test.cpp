/*
 * Checks Expr_Object, which compiles a formula against a list of variable names, then the number
 * readers and Axis_Record, whose warp is such a formula. The usual order is set_text, set_vars,
 * compile, then evaluate with name and value pairs, or get_value with the values already stored.
 * The status follows: 0 for a new object, 1 after a good compile, -1 after a failed one, and -2
 * once a failed one is evaluated. An evaluation that cannot be done gives NaN, so the tests look
 * at status and value together.
 */
#include "foundation/Axis_Record.h"
#include "foundation/Expr_Object.h"
#include "foundation/Number_Text.h"

#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Dialect_Case {
    const char* text;
    float x;
    float expected;
};
// gtest finds this function through the namespace of its argument, so it must stay beside the
// type. It makes a failing row show its formula and x.
void PrintTo(const Dialect_Case& c, std::ostream* os) { *os << "\"" << c.text << "\", x = " << c.x; }

// The dialect the skins, rule lists and variable sets are written in.
const Dialect_Case k_dialect[] = {
    {"2*x", 3, 6},
    {"x = 3", 3, 1},         // a lone "=" compares
    {"x = 3", 2, 0},
    {"x == 3", 3, 1},
    {"x != 3", 3, 0},
    {"x <= 3 && x >= 3", 3, 1},
    {"x < 1 || x > 2", 3, 1},
    {"x > 1 and x < 5", 3, 1},
    {"x > 1 and x < 2", 3, 0},
    {"x < 1 or x > 2", 3, 1},
    {"not (x > 2)", 3, 0},
    {"!(x > 5)", 3, 1},
    {"x > 2 ? 10 : 20", 3, 10},
    {"if(x > 5, 10, 20)", 3, 20},
    {"min(x, 1) + max(x, 5)", 3, 6},
    {"abs(-x) + sqrt(16)", 3, 7},
    {"log(exp(2))", 0, 2},
    {"log10(1000) + log2(8)", 0, 6},
    {"pow(x, 2)", 3, 9},
    {"x^2", 3, 9},
    {"-2^2", 0, -4},
    {"floor(2.7) + ceil(2.2)", 0, 5},
    {"round(2.5) + round(-2.5)", 0, 0},
    {"clamp(0, x, 1)", 3, 1},
    {"sgn(-x) + sgn(0)", 3, -1},
    {"x % 2", 7, 1},
    {"pi", 0, 3.14159265f},
    {"1e-3 * 1000 + .5", 0, 1.5f},
    {"x/0", 3, INFINITY},
};

class Expr_Dialect : public ::testing::TestWithParam<Dialect_Case> {};

// The rows fix points on which formula languages differ: "-2^2" is -4 because the power binds
// before the sign, log is the natural logarithm, and clamp takes the value in the middle, so
// clamp(0, x, 1) with x = 3 gives 1.
TEST_P(Expr_Dialect, EvaluatesAsWritten) {
    const Dialect_Case& c = GetParam();
    Expr_Object<float> e;
    e.set_text(c.text);
    // x is declared for rows that do not use it too, such as "pi"; an unused variable must not
    // upset the compile.
    e.set_vars({"x"});
    ASSERT_TRUE(e.compile()) << c.text;
    EXPECT_EQ(e.get_status(), 1);
    float r = e.evaluate({{"x", c.x}});
    // One infinity minus another is NaN, so the "x/0" row cannot be checked by distance. Dividing
    // by zero counts as a result: the status stays 1.
    if (std::isinf(c.expected)) EXPECT_TRUE(std::isinf(r)) << c.text;
    else EXPECT_NEAR(r, c.expected, 1e-5f) << c.text;
    EXPECT_EQ(e.get_status(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Expr_Dialect, ::testing::ValuesIn(k_dialect));

// Among the refused texts are "2x", since multiplication is not implied, "y * 2", whose y was not
// declared, and the empty text.
TEST(Expr_Object, SyntaxErrorsFailAtCompile) {
    // Each must fail at compile, never pass and fail later.
    for (const char* text : {"x+", "2x", "x := 1", "y * 2", "a, b", "x > 1, x < 5", "(x", ""}) {
        Expr_Object<float> e;
        e.set_text(text);
        e.set_vars({"x"});
        testing::internal::CaptureStdout();
        EXPECT_FALSE(e.compile()) << text;
        std::string out = testing::internal::GetCapturedStdout();
        // The message is followed by the formula as given, so the empty text leaves an empty
        // second line.
        EXPECT_EQ(out, std::string("failed to compile exprtk\n") + text + "\n");
        EXPECT_EQ(e.get_status(), -1);
        // Evaluating after a failed compile is an evaluation error.
        EXPECT_TRUE(std::isnan(e.evaluate({{"x", 1.0f}})));
        EXPECT_EQ(e.get_status(), -2);
        EXPECT_TRUE(std::isnan(e.get_value()));
        EXPECT_EQ(e.get_status(), -2);
    }
}

TEST(Expr_Object, StatusTransitionsAndVariables) {
    Expr_Object<float> e;
    EXPECT_EQ(e.get_status(), 0);
    // Before the first compile the result is NaN as well, but the status stays 0; the step to -2
    // belongs to a failed compile.
    EXPECT_TRUE(std::isnan(e.evaluate({{"x", 1.0f}})));
    EXPECT_EQ(e.get_status(), 0);

    e.set_text("2*x");
    e.set_vars({"x"});
    ASSERT_TRUE(e.compile());
    EXPECT_FLOAT_EQ(e.evaluate({{"x", 3.0f}}), 6.0f);
    // A name the object does not have is skipped; x keeps its value.
    EXPECT_FLOAT_EQ(e.evaluate({{"nope", 9.0f}, {nullptr, 1.0f}}), 6.0f);
    // set_var tells by its result what evaluate passes over in silence. The stored 5 then gives 2
    // * 5 = 10.
    EXPECT_TRUE(e.set_var("x", 5.0f));
    EXPECT_FALSE(e.set_var("nope", 5.0f));
    EXPECT_FLOAT_EQ(e.get_value(), 10.0f);

    // A new text keeps the old expression until compile runs.
    e.set_text("x +");
    EXPECT_FLOAT_EQ(e.get_value(), 10.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(e.compile());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.get_status(), -1);
    // Called only for its effect on the status, which goes from -1 to -2.
    e.get_value();
    EXPECT_EQ(e.get_status(), -2);
    // Only compile brings the status back.
    e.set_text("x + 1");
    EXPECT_TRUE(e.compile());
    EXPECT_EQ(e.get_status(), 1);
    EXPECT_FLOAT_EQ(e.evaluate({{"x", 1.0f}}), 2.0f);
}

TEST(Expr_Object, SetVarsNeverLeavesTheExpressionOnOldVariables) {
    Expr_Object<double> e;
    e.set_text("a * 2");
    e.set_vars({"a"});
    ASSERT_TRUE(e.compile());
    EXPECT_DOUBLE_EQ(e.evaluate({{"a", 4.0}}), 8.0);

    // Same names again: recompiled against the new variables (all 0).
    e.set_vars({"a", "b"});
    // set_vars has compiled the text again by itself, so no compile call is needed. The 4.0 stored
    // before is lost, and a * 2 is 0 until a is set again.
    EXPECT_EQ(e.get_status(), 1);
    EXPECT_DOUBLE_EQ(e.get_value(), 0.0);
    EXPECT_DOUBLE_EQ(e.evaluate({{"a", 2.5}}), 5.0);

    // The variable is gone: the expression is no longer usable.
    testing::internal::CaptureStdout();
    e.set_vars({"b"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.get_status(), -1);
    EXPECT_TRUE(std::isnan(e.evaluate({{"a", 1.0}})));
    EXPECT_EQ(e.get_status(), -2);
}

TEST(Expr_Object, DottedNamesAndListOrder) {
    Expr_Object<float> e;
    // A dot is part of a name, so these are two separate variables though one name begins with the
    // other. With the later 800 in force the result is 800 / 2 + 1 = 401.
    e.set_text("knob.size / 2 + knob.size.max");
    Str_List names{sz::string("knob.size"), sz::string("knob.size.max")};
    e.set_vars(names);
    ASSERT_TRUE(e.compile());
    // Assignments follow list order: the later one wins.
    EXPECT_FLOAT_EQ(e.evaluate({{"knob.size", 1.0f}, {"knob.size", 800.0f}, {"knob.size.max", 1.0f}}), 401.0f);
}

TEST(Expr_Object, SharedBetweenThreads) {
    Expr_Object<double> e;
    e.set_text("x * 2 + y");
    e.set_vars({"x", "y"});
    ASSERT_TRUE(e.compile());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Setting both variables and computing must act as one step. If another thread's
                // values came in between, the result would be off: t = 3 and i = 10 must give 16.
                // Such whole numbers are exact in a double, so != is a fair test.
                double r = e.evaluate({{"x", double(t)}, {"y", double(i)}});
                if (r != t * 2.0 + i) ++wrong;
                if (e.get_status() != 1) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Number_Text, ReadsInTheCLocaleWhateverTheProcessLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the text that the returned pointer
    // leads to.
    std::string saved = old ? old : "C";
    // A host may switch to a locale with a decimal comma.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    float f = 0.0f;
    EXPECT_TRUE(read_float_prefix(" 0.5abc", f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());

    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"10)", true, 10}, {"0x10", true, 16}, {"-2e1", true, -20}, {"abc", false, 0},
                 {"", false, 0},    {"-", false, 0},    {"1e99", false, 0},  {"1e-45", false, 0}};
    for (const auto& c : cases) {
        // 123 shows whether a failed read left the variable alone. "1e99" is too large for a float
        // and "1e-45" too small for a normal one, and both are refused; "10)" is read up to the
        // bracket.
        float v = 123.0f;
        EXPECT_EQ(read_float_prefix(c.text, v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.ok ? c.value : 123.0f) << c.text;
    }
    int32_t i = 7;
    EXPECT_TRUE(read_int_prefix(" 42x", i));
    EXPECT_EQ(i, 42);
    // Too large for 32 bits, and then a sign without digits: both fail and must leave the 42 in
    // place.
    EXPECT_FALSE(read_int_prefix("99999999999", i));
    EXPECT_FALSE(read_int_prefix("+", i));
    EXPECT_EQ(i, 42);
    // A plain cast of NaN or 1e20 to an integer is undefined in C++. Here NaN gives 0, fractions
    // are cut towards zero and large values stop at the limit.
    EXPECT_EQ(trunc_to_i32(NAN), 0);
    EXPECT_EQ(trunc_to_i32(-1.9f), -1);
    EXPECT_EQ(trunc_to_i32(1e20f), INT32_MAX);
}

// ---- axis mapping ----

TEST(Axis_Record, LinearBipolarAndDegenerate) {
    Axis_Record a;
    a.min = 0.0;
    a.max = 10.0;
    EXPECT_DOUBLE_EQ(a.value_to_pos(5.0), 0.5);
    a.bipolar = true;
    EXPECT_DOUBLE_EQ(a.value_to_pos(-5.0), -0.5);
    EXPECT_DOUBLE_EQ(a.pos_to_value(-0.5), -5.0);
    // max == min must not give inf or NaN positions.
    a.max = 0.0;
    EXPECT_DOUBLE_EQ(a.value_to_pos(3.0), 0.0);
    EXPECT_DOUBLE_EQ(a.pos_to_value(0.7), 0.0);
}

TEST(Axis_Record, WarpServesBothDirections) {
    Axis_Record a;
    a.warp = 2.0f;
    // One formula serves both ways: d is 1 from value to position, and the other branch is the
    // inverse. With w = 2, 0.5^2 = 0.25 and 0.25^(1/2) = 0.5.
    a.e_fn.set_text("d == 1 ? x^w : x^(1/w)");
    a.e_fn.set_vars({"x", "w", "d"});
    ASSERT_TRUE(a.e_fn.compile());
    EXPECT_NEAR(a.value_to_pos(0.5), 0.25, 1e-12);
    EXPECT_NEAR(a.pos_to_value(0.25), 0.5, 1e-12);

    a.grid_val = {0.0f, 0.5f, 1.0f};
    // Positions are rebuilt from grid_val only by this call, so it must follow each change of the
    // list; an empty list empties them.
    a.map_values();
    ASSERT_EQ(a.grid_pos.size(), 3u);
    EXPECT_FLOAT_EQ(a.grid_pos[1], 0.25f);
    a.grid_val.clear();
    a.map_values();
    EXPECT_TRUE(a.grid_pos.empty());
}

TEST(Axis_Record, UnusableWarpFallsBackToLinearWithAStatusLine) {
    Axis_Record a;
    a.min = 0.0;
    a.max = 10.0;
    a.e_fn.set_text("x ^");
    a.e_fn.set_vars({"x", "w", "d"});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.e_fn.compile());
    testing::internal::GetCapturedStdout();
    // A new capture, so that the compile message is not part of the text compared below.
    testing::internal::CaptureStdout();
    EXPECT_DOUBLE_EQ(a.value_to_pos(5.0), 0.5);
    EXPECT_DOUBLE_EQ(a.pos_to_value(0.5), 5.0);
    // One line for each conversion. The second still says -1, so the first did not evaluate the
    // broken formula, which would have made it -2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "e_fn.status = -1\ne_fn.status = -1\n");
}

} // namespace

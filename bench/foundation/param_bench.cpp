// Costs of the parameter model's hot calls: key lookup, a setter with its
// A/B push, display texts by mechanism, and expression evaluation against
// the raw expression engine.

#include "foundation/Expr_Object.h"
#include "foundation/Format.h"
#include "foundation/Fx_Converters.h"
#include "foundation/Param_Table.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <string>
#include <vector>

using namespace QEV::PRM;

namespace {

// Split over two groups in Bench_Table: 628 parameters in the first and the remaining 402 in the
// second.
constexpr int k_param_count = 1030;

// A table shaped like the product's: about 1000 keys of 10 to 50 characters
// with aliases, A/B and undo tags on the first 635.
struct Bench_Table {
    Param_Table t;
    std::vector<std::string> keys;
    Bench_Table() {
        t.groups.resize(2);
        (void)t.declare_group(0, 0, "host", 628);
        (void)t.declare_group(1, 1, "state", k_param_count - 628);
        // The parameters must exist before the loop can name them through at(), so both groups are
        // declared ahead of this call.
        t.build_params();
        const char* stems[] = {"cnv_fx_tf0_p", "band_param", "pref_ui_color_global_fx_transition_time_adjust",
                               "cv_band_freq", "ht_profile_loc", "view_page"};
        // The index in suffix and alias keeps names distinct although only six stems rotate:
        // parameter 7 gets the stem "band_param", the suffix "(7,x)" and the alias "[7]".
        for (int i = 0; i < k_param_count; ++i) {
            Param& p = t.at(i);
            std::string suffix = "(" + std::to_string(i) + ",x)";
            std::string alias = "[" + std::to_string(i) + "]";
            p.set_names("", "", stems[i % 6], suffix, alias);
            // Copied from the parameter itself, so the lookups search for exactly the key the
            // table stores.
            keys.emplace_back(p.key.c_str());
            if (i < 635) {
                p.add_tag("shared", "ab", "");
                p.add_tag("shared", "undo", "");
            }
            p.rules[0].parse("%2.1f");
        }
        // Runs once names, tags and rules are all in place; the benchmarks use the table only
        // after it.
        t.sync_param();
    }
};

// Walks through all keys in turn, so the result averages over the whole table and does not depend
// on where one key happens to sit.
void BM_FindIndex(benchmark::State& state) {
    Bench_Table b;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.t.find_index(b.keys[i], true));
        if (++i == b.keys.size()) i = 0;
    }
}
BENCHMARK(BM_FindIndex);

void BM_FindIndexByAlias(benchmark::State& state) {
    Bench_Table b;
    std::vector<std::string> aliases;
    // Copied into strings before timing, so the loop measures the lookup and not the conversion.
    // Aliases run from "[0]" to "[1029]", much shorter than the keys.
    for (const auto& p : b.t.params) aliases.emplace_back(p.alias.c_str());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.t.find_index(aliases[i], true));
        if (++i == aliases.size()) i = 0;
    }
}
BENCHMARK(BM_FindIndexByAlias);

// A value change of an A/B-tagged parameter: clamp, store, push into the
// active slot's entry (value and both texts).
void BM_SetValueWithABPush(benchmark::State& state) {
    Bench_Table b;
    // Index 600 is below 635 and so carries the A/B tag. Another index must stay below that limit,
    // or this measures the untagged path.
    Param& p = b.t.at(600);
    // Formats the text once up front, so any first-call work stays outside the loop.
    p.get_display_text();
    float v = 0.0f;
    for (auto _ : state) {
        // Alternates between 0.9 and 0.1, so every call brings a value that differs from the last
        // one.
        v = v > 0.5f ? 0.1f : 0.9f;
        p.set_value(v);
    }
    benchmark::DoNotOptimize(b.t.ab_slot(0).data());
}
BENCHMARK(BM_SetValueWithABPush);

// The host tempo's path: no ring, no A/B entry, numbers only.
void BM_SetValueUntagged(benchmark::State& state) {
    Bench_Table b;
    // Index 900 lies beyond the 635 tagged parameters, so it has neither the A/B nor the undo tag.
    Param& p = b.t.at(900);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.1f : 0.9f;
        p.set_value(v);
    }
    benchmark::DoNotOptimize(p.cur.value);
}
BENCHMARK(BM_SetValueUntagged);

// The value 42.125 decides which rule the display benchmarks reach, so changing it changes what
// they measure. A null rule string leaves the rules unset, for scales that need none.
Param make_display_param(const char* rules, int32_t scale) {
    Param p;
    p.min = -200.0f;
    p.max = 200.0f;
    p.text_scale = scale;
    if (rules) p.rules[0].parse(rules);
    p.set_value(42.125f);
    return p;
}

void BM_DisplayPlainRule(benchmark::State& state) {
    Param p = make_display_param("%2.1f", Param::k_scale_rules);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayPlainRule);

void BM_DisplayRuleList(benchmark::State& state) {
    // 42.125 fits neither [0] nor (0,10), so the third entry applies and two ranges are tested in
    // vain first.
    Param p = make_display_param("[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", Param::k_scale_rules);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayRuleList);

void BM_DisplayRuleWithTransform(benchmark::State& state) {
    // 42.125 lies outside the first two ranges, so the last entry applies and its transform is
    // evaluated: 0.042125, shown with two decimals and a "k".
    Param p = make_display_param("[0]=OFF; (0,1)=%1.2f; <x*0.001>%2.2fk", Param::k_scale_rules);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayRuleWithTransform);

void BM_DisplayRuleWithCondition(benchmark::State& state) {
    // At 42.125 the first condition holds and x<10 fails, so both are needed to reject the entry
    // before the fallback formats the value.
    Param p = make_display_param("(x>1, x<10)=%1.2f; %3.0f", Param::k_scale_rules);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayRuleWithCondition);

void BM_DisplayPercent(benchmark::State& state) {
    Param p = make_display_param(nullptr, Param::k_scale_percent);
    // Replaces the helper's 42.125 with a fraction suited to the percent scale.
    p.set_value(0.4237f);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayPercent);

void BM_DisplayConverter(benchmark::State& state) {
    Param p;
    setup_fx_param_text(p, 1, 1);
    p.set_value(0.548455f);
    for (auto _ : state) benchmark::DoNotOptimize(p.get_display_text().size());
}
BENCHMARK(BM_DisplayConverter);

// The host's text path: a given normalised value, nothing written.
void BM_FormatNormText(benchmark::State& state) {
    Param p = make_display_param("[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", Param::k_scale_rules);
    for (auto _ : state) benchmark::DoNotOptimize(p.format_norm_text(0.61f).size());
}
BENCHMARK(BM_FormatNormText);

// With w = 2, an x of 0.5 gives 0.25 when d is 1 and about 0.707 otherwise. The benchmarks below
// keep d at 1 and so take the first branch.
const char* k_warp = "d == 1 ? x^w : x^(1/w)";

void BM_ExprEvaluate(benchmark::State& state) {
    Expr_Object<double> e;
    // Text, variables and compilation come before the loop, which leaves only evaluation to be
    // timed.
    e.set_text(k_warp);
    e.set_vars({"x", "w", "d"});
    (void)e.compile();
    double x = 0.0;
    for (auto _ : state) {
        x = x > 0.9 ? 0.1 : x + 0.01;
        // Values are paired with names, so their order here may differ from the order in set_vars.
        benchmark::DoNotOptimize(e.evaluate({{"x", x}, {"d", 1.0}, {"w", 2.0}}));
    }
}
BENCHMARK(BM_ExprEvaluate);

void BM_MuParserEvalRaw(benchmark::State& state) {
    mu::Parser p;
    double x = 0.0, w = 2.0, d = 1.0;
    // muParser keeps the address, so each new x in the loop is seen without another call, and the
    // variables must outlive their use by the parser.
    p.DefineVar("x", &x);
    p.DefineVar("w", &w);
    p.DefineVar("d", &d);
    p.SetExpr("d == 1 ? x^w : x^(1/w)");
    // The first Eval parses the text into bytecode; doing it here keeps parsing out of the timing.
    p.Eval();
    for (auto _ : state) {
        x = x > 0.9 ? 0.1 : x + 0.01;
        benchmark::DoNotOptimize(p.Eval());
    }
}
BENCHMARK(BM_MuParserEvalRaw);

void BM_HandWrittenWarp(benchmark::State& state) {
    double x = 0.0;
    // Volatile forces a read on every pass, so the compiler cannot fold the branch or the exponent
    // into constants and the work stays comparable with the parsers'.
    volatile double w = 2.0, d = 1.0;
    for (auto _ : state) {
        x = x > 0.9 ? 0.1 : x + 0.01;
        benchmark::DoNotOptimize(d == 1.0 ? std::pow(x, w) : std::pow(x, 1.0 / w));
    }
}
BENCHMARK(BM_HandWrittenWarp);

} // namespace

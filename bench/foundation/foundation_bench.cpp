// Costs of the calls every subsystem makes on hot paths: the log's level
// test for a tag that is off, and formatting a display text.

#include "foundation/Debug_Log.h"
#include "foundation/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>

static void BM_IsEnabledAbsentTag(benchmark::State& state) {
    Debug_Log log;
    for (auto _ : state) benchmark::DoNotOptimize(log.is_enabled("CORE.UPD.PROC", 1));
}
BENCHMARK(BM_IsEnabledAbsentTag);

static void BM_FormatStr(benchmark::State& state) {
    double v = 12.345;
    for (auto _ : state) benchmark::DoNotOptimize(format_str("%2.1f dB", v));
}
BENCHMARK(BM_FormatStr);

static void BM_Snprintf(benchmark::State& state) {
    double v = 12.345;
    char buf[1000];
    for (auto _ : state) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%2.1f dB", v));
}
BENCHMARK(BM_Snprintf);

static void BM_SplitTrim(benchmark::State& state) {
    for (auto _ : state) {
        Str_List out;
        split_trim(out, " low, mid , high ,, top", cs_comma, cs_whitespace);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SplitTrim);

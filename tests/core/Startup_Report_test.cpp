#include "core/Startup_Report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QEV::CORE;

TEST(StartupReport, SimdLevelsAndTexts) {
    struct Case {
        const char* name;
        int level;
        const char* text;
        const char* short_text;
    } cases[] = {
        {"AVX3_ZEN4", 10, "AVX3_ZEN4", "AVX512"}, {"AVX3_SPR", 11, "AVX3_SPR", "AVX512"},
        {"AVX10_2_512", 11, "AVX10_2_512", "AVX512"}, {"AVX3", 10, "AVX3", "AVX512"},
        {"AVX2", 7, "AVX2", "AVX2"},              {"SSE4", 5, "SSE4", "SSE2"},
        {"SSSE3", 3, "SSSE3", "SSE2"},            {"NEON_BF16", 12, "NEON_BF16", "NEON"},
        {"EMU128", 0, "EMU128", "SSE2"},          {"", 0, "None", "SSE2"},
        {"Unknown", 0, "None", "SSE2"},
    };
    for (const auto& c : cases) {
        const int level = simd_level_from_name(c.name);
        EXPECT_EQ(level, c.level) << c.name;
        EXPECT_EQ(std::string(simd_level_text(level, c.name)), c.text) << c.name;
        EXPECT_STREQ(simd_short_text(level), c.short_text) << c.name;
    }
    EXPECT_EQ(std::string(simd_level_text(3, "")), "SSE3");
    EXPECT_EQ(std::string(simd_level_text(9, "")), "AVX-512 DQ");
    EXPECT_EQ(std::string(simd_level_text(42, "")), "Unknown");
}

TEST(StartupReport, ThisMachine) {
    // Whatever the processor, the texts are consistent with each other.
    const sz::string best = best_simd_target_name();
    const int level = simd_level_from_name(as_view(best));
    EXPECT_FALSE(simd_level_text(level, as_view(best)).empty());
    EXPECT_LT(get_cpu_brand().size(), 49u);
}

TEST(StartupReport, HostKindTexts) {
    EXPECT_STREQ(host_kind_text(-1), "APP");
    EXPECT_STREQ(host_kind_text(0), "VST3");
    EXPECT_STREQ(host_kind_text(1), "CLAP");
    EXPECT_STREQ(host_kind_text(2), "AUV2");
    EXPECT_EQ(host_kind_text(7), nullptr);
}

TEST(StartupReport, UiScaleEstimate) {
    struct Case {
        int width;
        float scale;
        float want;
    } cases[] = {{2560, 1.0f, 1.3f}, {1920, 1.5f, 0.6f}, {1000, 1.0f, 0.5f}, {3840, 2.0f, 1.0f},
                 {800, 1.0f, 0.4f},  {6000, 1.0f, 0.75f}, {0, 1.0f, 0.75f}, {1920, 0.0f, 0.75f},
                 {1920, -1.0f, 0.75f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(estimate_ui_scale(c.width, c.scale), c.want) << c.width << "@" << c.scale;
}

} // namespace

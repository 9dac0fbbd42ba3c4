/*
 * Covers the helpers that describe the processor and host at start-up and pick the first window
 * scale. A SIMD target name is turned into a numeric level, and the level then gives a long and a
 * short text. The scale is found in two steps: estimate_ui_scale works from the screen width, and
 * start_ui_scale corrects that estimate against the work area. ui_scale_fits answers the fitting
 * question for a single scale. Most expectations are fixed tables; the test that asks the real
 * processor checks only properties that hold on any machine.
 */
#include "core/Startup_Report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QEV::CORE;

TEST(StartupReport, SimdLevelsAndTexts) {
    // Several names share a level, so the long text needs the name as well: "EMU128" and "" both
    // have level 0, yet only the first is shown by name. The short text depends on the level alone
    // and is coarser: levels 0, 3 and 5 all read "SSE2".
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
    // With no name the text is chosen by level, so level 3 reads "SSE3" here although "SSSE3" has
    // the same level. A level outside the known range gives "Unknown".
    EXPECT_EQ(std::string(simd_level_text(3, "")), "SSE3");
    EXPECT_EQ(std::string(simd_level_text(9, "")), "AVX-512 DQ");
    EXPECT_EQ(std::string(simd_level_text(42, "")), "Unknown");
}

TEST(StartupReport, ThisMachine) {
    // Whatever the processor, the texts are consistent with each other.
    const sz::string best = best_simd_target_name();
    const int level = simd_level_from_name(as_view(best));
    // Even when no target is detected there must be something to print; level 0 with an empty name
    // gives "None".
    EXPECT_FALSE(simd_level_text(level, as_view(best)).empty());
    // The x86 brand string fills at most 48 bytes, so a longer result would mean reading past it.
    EXPECT_LT(get_cpu_brand().size(), 49u);
}

TEST(StartupReport, HostKindTexts) {
    EXPECT_STREQ(host_kind_text(-1), "APP");
    EXPECT_STREQ(host_kind_text(0), "VST3");
    EXPECT_STREQ(host_kind_text(1), "CLAP");
    EXPECT_STREQ(host_kind_text(2), "AUV2");
    // An unlisted kind gives a null pointer, not a placeholder text, so a caller has to check
    // before printing.
    EXPECT_EQ(host_kind_text(7), nullptr);
}

TEST(StartupReport, UiScaleEstimate) {
    // The ordinary rows fit width / display scale / 2000, rounded to one decimal: 2560 gives 1.28
    // and so 1.3, while 1920 at 1.5 gives 0.64 and so 0.6. A very wide screen, a width of 0 or a
    // display scale that is not positive yields 0.75.
    struct Case {
        int width;
        float scale;
        float want;
    } cases[] = {{2560, 1.0f, 1.3f}, {1920, 1.5f, 0.6f}, {1000, 1.0f, 0.5f}, {3840, 2.0f, 1.0f},
                 {800, 1.0f, 0.4f},  {6000, 1.0f, 0.75f}, {0, 1.0f, 0.75f}, {1920, 0.0f, 0.75f},
                 {1920, -1.0f, 0.75f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(estimate_ui_scale(c.width, c.scale), c.want) << c.width << "@" << c.scale;
}

// The first start's scale: the width-based estimate, raised to 100 % where a
// 100 % window (1000 x 621 layout units, with its title bar) fits the work
// area; a larger estimate and an unknown work area keep the estimate.
TEST(StartupReport, StartScaleIsAtLeast100WhereItFits) {
    // Height over width of the layout, from which the fitting code derives the height for any
    // scale.
    constexpr float k_ratio = 621.0f / 1000.0f;
    struct Case {
        const char* screen;
        int width, work_w, work_h;
        float display_scale;
        float want;
    } cases[] = {
        {"1366 x 768, a panel of 27 px", 1366, 1366, 741, 1.0f, 1.0f},
        {"1366 x 768, no panel", 1366, 1366, 768, 1.0f, 1.0f},
        {"1280 x 720, a panel of 27 px", 1280, 1280, 693, 1.0f, 1.0f},
        {"1920 x 1080", 1920, 1920, 1053, 1.0f, 1.0f},
        {"2560 x 1440 keeps its larger estimate", 2560, 2560, 1413, 1.0f, 1.3f},
        {"1024 x 600: 100 % does not fit", 1024, 1024, 573, 1.0f, 0.5f},
        {"880 x 700: too narrow for 100 %", 880, 880, 700, 1.0f, 0.4f},
        {"1366 x 768 at display scale 1.25: 1250 x 776 px does not fit", 1366, 1366, 741, 1.25f, 0.5f},
        {"unknown work area keeps the estimate", 1366, 0, 0, 1.0f, 0.7f},
    };
    for (const auto& c : cases) {
        // The estimate comes from the real function, so a change to its rounding moves these rows
        // too. For 1024 x 600 the 1000 px width fits, but 621 px is more than the 573 px of
        // height, and the estimate 0.5 stands.
        const float estimate = estimate_ui_scale(c.width, c.display_scale);
        EXPECT_FLOAT_EQ(start_ui_scale(estimate, c.work_w, c.work_h, c.display_scale, k_ratio), c.want) << c.screen;
    }
}

// The scales a window fits at: width and height (with the title bar's
// allowance) within the work area; an unknown work area holds every scale.
TEST(StartupReport, WhichScalesFitTheWorkArea) {
    constexpr float k_ratio = 621.0f / 1000.0f;
    // The rows sit close to the limits. Scale 1.2 needs about 745 px of height where 741 are free,
    // 1.7 needs about 1056 of 1053, and a work area 999 px wide misses 100 % by one pixel. Scale
    // 0.8 at display scale 1.25 takes the same pixels as 1.0 at 1.0. A scale of 0 is refused
    // although it would take no room.
    struct Case {
        float scale;
        int work_w, work_h;
        float display_scale;
        bool fits;
    } cases[] = {
        {1.0f, 1366, 741, 1.0f, true},   {1.1f, 1366, 741, 1.0f, true},  {1.2f, 1366, 741, 1.0f, false},
        {1.3f, 1366, 741, 1.0f, false},  {2.5f, 1366, 741, 1.0f, false}, {1.6f, 1920, 1053, 1.0f, true},
        {1.7f, 1920, 1053, 1.0f, false}, {1.0f, 999, 2000, 1.0f, false}, {0.8f, 1366, 741, 1.25f, true},
        {2.5f, 0, 0, 1.0f, true},        {0.0f, 1366, 741, 1.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui_scale_fits(c.scale, c.work_w, c.work_h, c.display_scale, k_ratio), c.fits)
            << c.scale << " in " << c.work_w << " x " << c.work_h << " at " << c.display_scale;
}

} // namespace

/*
 * Gathers facts about processor, host and screen for the start-up report, and picks the first
 * window scale. The SIMD functions form a chain: the target name found through Highway leads to a
 * level number, and that to a display text. The scale functions are pure arithmetic on the sizes
 * passed in.
 */
#include "core/Startup_Report.h"

#include <hwy/targets.h>

#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <dlfcn.h>

namespace QEV::CORE {

// Both start at the value estimate_ui_scale falls back to.
std::atomic<float> UI_Scale::estimated{0.75f};
std::atomic<float> UI_Scale::window{0.75f};

// Three leaves of 16 bytes fill 48 of the 49 bytes; the last stays zero, so strlen ends inside the
// buffer. The highest leaf is checked first because the text needs all three.
sz::string get_cpu_brand() {
    char brand[49] = {};
    unsigned int max_leaf = __get_cpuid_max(0x80000000u, nullptr);
    if (max_leaf < 0x80000004u) return {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int r[4] = {};
        __cpuid_count(0x80000002u + leaf, 0, r[0], r[1], r[2], r[3]);
        std::memcpy(brand + leaf * 16, r, 16);
    }
    return sz::string(brand, std::strlen(brand));
}

namespace {

// Highway's library measures the timer's resolution when it is loaded (a few
// million instructions). Linked to the plug-in module, every host scan would
// pay for it; loaded here, only the first core start of a process does, and
// the library is released again once the answer is known.
constexpr const char* k_highway_library = "libhwy.so.1";
constexpr const char* k_supported_targets_symbol = "_ZN3hwy16SupportedTargetsEv"; // hwy::SupportedTargets()

// Returns 0 alike for a missing library, a missing symbol and an empty answer. The function has to
// run before dlclose, which may unmap its code.
int64_t highway_supported_targets() {
    void* lib = dlopen(k_highway_library, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 0;
    int64_t mask = 0;
    if (auto* fn = reinterpret_cast<int64_t (*)()>(dlsym(lib, k_supported_targets_symbol))) mask = fn();
    dlclose(lib);
    return mask;
}

} // namespace

sz::string best_simd_target_name() {
    // The processor does not change while the process runs: asked once.
    static const int64_t mask = highway_supported_targets();
    if (mask == 0) return {};
    // For example, a mask of binary 10100 gives 100.
    const int64_t best = mask & -mask; // lowest set bit: Highway's best target
    const char* name = hwy::TargetName(best);
    if (!name || std::strcmp(name, "Unknown") == 0) return {};
    return sz::string(name);
}

// The order of the tests matters: "AVX3_SPR" also contains "AVX3", so level 11 is tested before
// level 10. The older names are compared whole, which keeps "AVX" from matching "AVX2".
int32_t simd_level_from_name(std::string_view n) noexcept {
    if (n.empty() || n == "Unknown") return 0;
    auto has = [&](std::string_view w) { return n.find(w) != std::string_view::npos; };
    if (has("AVX10_2_512") || has("AVX3_SPR")) return 11;
    if (has("AVX10_2") || has("AVX3_ZEN4") || has("AVX3_DL") || has("AVX3")) return 10;
    if (n == "AVX2") return 7;
    if (n == "AVX") return 6;
    if (n == "SSE4" || n == "SSE4.2") return 5;
    if (n == "SSE4.1") return 4;
    if (n == "SSSE3") return 3;
    if (n == "SSE2") return 2;
    if (n == "SSE") return 1;
    if (n == "NEON" || n == "NEON_BF16" || n == "NEON_WITHOUT_AES") return 12;
    return 0;
}

// The level counts only when there is no usable name. It indexes the table directly, so the texts
// must stay in level order.
sz::string simd_level_text(int32_t level, std::string_view best_name) {
    if (!best_name.empty() && best_name != "Unknown") return sz::string(best_name);
    static constexpr const char* k_texts[] = {"None",   "SSE", "SSE2", "SSE3", "SSE4.1", "SSE4.2",
                                              "AVX",    "AVX2", "AVX-512 Foundation", "AVX-512 DQ",
                                              "AVX-512 BW", "AVX-512 VL", "NEON"};
    if (level >= 0 && level <= 12) return sz::string(k_texts[level]);
    return sz::string("Unknown");
}

// Level 6 (AVX) shares the AVX2 text, and levels outside the listed ranges, 0 included, give
// "SSE2".
const char* simd_short_text(int32_t level) noexcept {
    if (level >= 8 && level <= 11) return "AVX512";
    if (level == 6 || level == 7) return "AVX2";
    if (level == 12) return "NEON";
    return "SSE2";
}

// The cases repeat the values of Host_Kind. Callers must expect nullptr before printing the
// result.
const char* host_kind_text(int32_t host_kind) noexcept {
    switch (host_kind) {
    case 0: return "VST3";
    case 1: return "CLAP";
    case 2: return "AUV2";
    case -1: return "APP";
    default: return nullptr;
    }
}

// A width of 1920 at display scale 1 gives 0.96; 0.9 is 0.06 away, so 1.0 is returned. A width of
// 7680 gives 3.84, beyond the last step, and so 0.75.
float estimate_ui_scale(int32_t screen_width, float display_scale) noexcept {
    if (screen_width < 1 || !(display_scale > 0.0f) || !std::isfinite(display_scale)) return 0.75f;
    const float ratio = static_cast<float>(screen_width) / display_scale;
    // Keeps the cast to int32_t in range, since a tiny display scale can make the ratio huge or
    // infinite.
    if (!(ratio < 2.0e9f)) return 0.75f;
    const float t = static_cast<float>(static_cast<int32_t>(ratio)) * 0.0005f;
    for (int k = 3; k <= 25; ++k) {
        const float c = static_cast<float>(k) * 0.1f;
        if (std::fabs(c - t) <= 0.05f) return c;
    }
    return 0.75f;
}

bool ui_scale_fits(float scale, int32_t work_width, int32_t work_height, float display_scale,
                   float height_ratio) noexcept {
    // Comes before the check of `scale`, so an unknown work area accepts even an invalid scale.
    if (work_width <= 0 || work_height <= 0) return true;
    const double ds = display_scale > 0.0f && std::isfinite(display_scale) ? display_scale : 1.0;
    const double r = height_ratio > 0.0f && std::isfinite(height_ratio) ? height_ratio : 0.625;
    if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
    const double w = std::round(1000.0 * ds * scale);
    const double h = std::round(1000.0 * ds * scale * r);
    // At scale 1.0, display scale 1 and ratio 0.625 the window is 1000 x 625 and needs a height of
    // 665 with its frame.
    return w <= work_width && h + k_window_frame_allowance_px <= work_height;
}

// Only ever raises the estimate: one of 1.0 or more is returned without a fit test. An estimate of
// 0.7 stays on a 1366 x 640 area at ratio 0.625, because 665 pixels are needed.
float start_ui_scale(float estimate, int32_t work_width, int32_t work_height, float display_scale,
                     float height_ratio) noexcept {
    if (estimate >= 1.0f || work_width <= 0 || work_height <= 0) return estimate;
    return ui_scale_fits(1.0f, work_width, work_height, display_scale, height_ratio) ? 1.0f : estimate;
}

} // namespace QEV::CORE

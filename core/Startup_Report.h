#pragma once
// What the start-up report says about the machine and the build: processor
// brand, SIMD level (from Highway's run-time target detection, its library
// loaded on first use), host kind, display metrics and the UI scale
// estimated from them.

#include "foundation/Str.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace QEV::CORE {

/// The processor's brand text (cpuid leaves 0x80000002..4), ending at its
/// first zero byte; empty where the processor gives none.
sz::string get_cpu_brand();

/// Name of the best SIMD target Highway finds on this processor ("AVX2",
/// "AVX3_ZEN4", ...), or "" when it finds none.
sz::string best_simd_target_name();

/// SIMD level number of a Highway target name: 0 none, 1 SSE ... 7 AVX2,
/// 10/11 AVX-512 families, 12 NEON; unknown names give 0.
int32_t simd_level_from_name(std::string_view name) noexcept;
/// The target name itself when there is one, else the text of the level.
sz::string simd_level_text(int32_t level, std::string_view best_name);
/// "AVX512", "AVX2", "NEON" or "SSE2".
const char* simd_short_text(int32_t level) noexcept;
/// "APP", "VST3", "CLAP", "AUV2"; nullptr for any other host kind.
const char* host_kind_text(int32_t host_kind) noexcept;

/// The first of 0.3, 0.4 ... 2.5 within 0.05 of trunc(width / scale) x
/// 0.0005; 0.75 when none is (or the width or scale is not positive).
float estimate_ui_scale(int32_t screen_width, float display_scale) noexcept;

/// Pixels a window manager's title bar and borders may add around a window
/// whose frame is not known yet.
constexpr int32_t k_window_frame_allowance_px = 40;

/// True when a window at `scale` (1000 x 1000·`height_ratio` layout units of
/// `display_scale` x `scale` pixels each), with its frame
/// (`k_window_frame_allowance_px` tall), fits a work area of `work_width` x
/// `work_height` pixels. An unknown work area (a side 0 or less) holds every
/// scale.
bool ui_scale_fits(float scale, int32_t work_width, int32_t work_height, float display_scale,
                   float height_ratio) noexcept;

/// The window scale a first start opens at: `estimate`, raised to 1.0 when
/// it is smaller and a window at 1.0 fits the work area (a width-based
/// estimate of 0.7 on a 1366 x 768 screen would draw capitals some 7 pixels
/// tall while 100 % fits).
float start_ui_scale(float estimate, int32_t work_width, int32_t work_height, float display_scale,
                     float height_ratio) noexcept;

/// Process-wide UI scale values shared by every core of the process.
struct UI_Scale {
    static std::atomic<float> estimated; ///< default of the window-scale preference
    static std::atomic<float> window;    ///< the current window scale
};

} // namespace QEV::CORE

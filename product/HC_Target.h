#pragma once
// The hearing-correction target: from the user curves, the reference and the
// multiband-edit weights on the frequency grid to the two curves (dB) the
// filter designer turns into FIR filters. Every intermediate curve is kept on
// its grid plane for the displays. Plain functions on the update side.

#include <cstdint>

namespace QEV::CORE::IMPL {

/// Planes of the frequency-grid buffer (`MB_XS`), 32 in all. Pairs are left,
/// right; "p" is the profile (0 or 1).
enum XS_Plane : int32_t {
    xs_grid = 0,     ///< grid frequency, Hz
    xs_limited = 1,  ///< 1, 2: target after the limit to the maximum correction
    xs_corrected = 3, ///< 3, 4: after the global factors and the correction weight
    xs_smoothed = 5, ///< 5, 6: smoothed target, handed to the designer
    xs_user = 7,     ///< 7 + 2p + ear: user profile p on the grid
    xs_ref = 11,     ///< reference curve
    xs_ref_adj = 12, ///< 12 + 2p + ear: adjusted reference
    xs_loss = 16,    ///< 16 + 2p + ear: hearing loss (profile minus adjusted reference)
    xs_blend = 20,   ///< 20, 21: blended hearing loss
    xs_stereo = 22,  ///< 22, 23: after the stereo processing
    xs_mbe = 24,     ///< 24 + set: multiband-edit weight of EQ set 0..7
    k_xs_plane_count = 32,
};

/// Multiband-edit sets as the target uses them.
enum MBE_Set : int32_t { mbe_ref = 0, mbe_htb, mbe_ms_m, mbe_ms_s, mbe_lr_p, mbe_lr_l, mbe_lr_r, mbe_cr };

/// Stereo processing modes ("stereo_mode").
enum Stereo_Mode : int32_t { stereo_ms = 0, stereo_lr_c = 1, stereo_lr_s = 2 };

/// The parameters of one target computation (plain values).
struct HC_Target_Settings {
    int32_t profiles = 1;      ///< 1 or 2 profiles in use
    float ht_blend = 0.0f;     ///< weight of profile 2
    int32_t stereo_mode = stereo_ms; ///< clamped into 0..2 by the caller
    float lr_mono = 0.0f;      ///< "glob_lr_mono"
    float stereo_limit = 1.0f; ///< 10^(max_stereo_corr / 20)
    float max_corr_db = 50.0f;
    float corr_up = 0.3f;
    float corr_down = 0.3f;
};

/// Where each profile ear starts relative to the reference.
struct HC_Profile_Start {
    float usr_fq_min[2][2] = {};
    float ref_min_usr_mag[2][2] = {};
};

/// Fills planes 12..23 (profile 2's only when two profiles are used) and
/// 1..4 for the `n` grid points from planes 0, 7..11 and 24..31. `planes`
/// holds the 32 plane pointers, each of at least `n` floats.
void compute_hc_target(const HC_Target_Settings& s, const HC_Profile_Start& start, float* const* planes,
                       int32_t n);

/// Smooths `in` into `out` (n points; may not alias): with `amount` <= 0 a
/// copy; otherwise point j is the mean of the points j - h - 1 .. j + h + 1
/// inside the curve, h growing with j and widest at low frequencies, where
/// the frequency of point j is (sample_rate / 2) * j / n.
void smooth_curve(const float* in, float* out, int32_t n, float amount, float sample_rate);

} // namespace QEV::CORE::IMPL

// "DIFFUSE" and "GDELAY": two phase reshapes that leave the magnitudes as
// they are.
//
// DIFFUSE adds seeded noise of at most +-pi p0 radians to the phases inside
// its band (p6, p7; the upper edge always fades over the sixth of an octave
// below it), smoothed over trunc(32 p1) + 1 bins, then cross-fades from the
// dry channel to the diffused one over 5 ms after an onset of up to 50 ms
// (p4), with a wet share of p5 (or p0 when p5 is 0). The noise of channel c
// comes from a 32-bit Mersenne Twister seeded from c and round(999 p2), or
// from one fixed seed for every channel when p3 >= 0.999, so the result does
// not depend on the thread that computes it.
//
// GDELAY delays a Gaussian bump (in octaves around fc = 80 Hz..8 kHz, p1;
// width p2, shape exponent p3) by up to 30 ms (0.03 p0 p4 p5 s) as a phase
// slope inside the band (p6, p7).

#include "engine/CNV_Transforms.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace QEV::DSP::IMPL::dsp {
namespace {

struct Diffuse_Scratch {
    std::vector<float> dry, noise, smoothed, wet;
    std::vector<double> phase;
};

struct GDelay_Scratch {
    std::vector<double> phase;
};

/// The DIFFUSE band: edges capped at fN and sorted; the lower weight is 0 at
/// f = 0 even without a lower edge, the upper one always applies.
struct Diffuse_Band {
    double lo = 0.0, hi = 0.0;

    Diffuse_Band(double p6, double p7, double fn) noexcept {
        double fl = p6 > 0.0 ? map_20_2k(p6) : 0.0;
        double fh = p7 > 0.0 ? map_upper(p7, fn) : fn;
        fl = std::min(fl, fn);
        fh = std::min(fh, fn);
        lo = std::min(fl, fh);
        hi = std::max(fl, fh);
    }
    double weight(double f) const noexcept {
        const double r = k_tf_band_ratio;
        const double la = lo / r, lb = lo * r;
        const double wl = f <= la ? 0.0 : (f >= lb ? 1.0 : smoothstep((f - la) / (lb - la)));
        const double ha = hi / r, hb = hi * r;
        const double wh = f <= ha ? 1.0 : (f >= hb ? 0.0 : 1.0 - smoothstep((f - ha) / (hb - ha)));
        return wl * wh;
    }
};

} // namespace

bool tf_diffuse(float* x, int32_t len, float sr, int32_t /*nch*/, int32_t channel, const float* p) {
    if (x == nullptr || len <= 0) return true;
    const double p0 = clamp01(p[0]), p1 = clamp01(p[1]), p2 = clamp01(p[2]), p3 = clamp01(p[3]);
    const double p4 = clamp01(p[4]), p5 = clamp01(p[5]);
    const double sr_d = static_cast<double>(sr);

    double onset = std::trunc(0.05 * sr_d * p4);
    if (!std::isfinite(onset)) onset = 0.0;
    const int64_t D = static_cast<int64_t>(std::clamp(onset, 0.0, static_cast<double>(len)));
    double fade = std::trunc(0.005 * sr_d);
    if (!(fade >= 2.0)) fade = 1.0;
    const double mu = p5 > 0.0 ? p5 : p0;
    const auto n = static_cast<uint32_t>(std::lround(999.0 * p2));
    const uint32_t seed =
        p3 >= 0.999 ? 0x1234567u : (static_cast<uint32_t>(channel + 1) * 0x85EBCA6Bu) ^ n ^ 0x9E3779B9u;

    TF_Analysis a;
    if (const int32_t r = tf_begin(a, x, len, sr); r < 1) return r == 0;
    auto& [sp, B, delta, fn] = a;

    Diffuse_Scratch& s = tf_scratch<Diffuse_Scratch>();
    const auto nb = static_cast<std::size_t>(B);
    s.dry.assign(x, x + len);
    s.noise.resize(nb);
    std::mt19937 gen(seed);
    for (int32_t j = 0; j < B; ++j) s.noise[j] = static_cast<float>(static_cast<double>(gen()) * 0x1p-31 - 1.0);
    if (p1 > 0.0 && B >= 3) {
        const int64_t r = static_cast<int64_t>(std::trunc(32.0 * p1)) + 1;
        s.smoothed.resize(nb);
        // Sliding sum over max(m - r, 0) .. min(m + r, B - 1).
        double sum = 0.0;
        int64_t lo = 0, hi = -1;
        for (int64_t m = 0; m < B; ++m) {
            const int64_t want_hi = std::min<int64_t>(m + r, B - 1), want_lo = std::max<int64_t>(m - r, 0);
            while (hi < want_hi) sum += s.noise[static_cast<std::size_t>(++hi)];
            while (lo < want_lo) sum -= s.noise[static_cast<std::size_t>(lo++)];
            s.smoothed[static_cast<std::size_t>(m)] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
        }
        s.noise.swap(s.smoothed);
    }

    const Diffuse_Band band(clamp01(p[6]), clamp01(p[7]), fn);
    const float* phase = sp.planes.ptr_i(vdsp::fft_spectrum::PHASE);
    s.phase.resize(nb);
    for (int32_t k = 0; k < B; ++k) {
        double ph = phase[k];
        const double w = band.weight(k * delta);
        if (w > 0.0) ph += w * M_PI * p0 * s.noise[k];
        s.phase[k] = ph;
    }
    s.phase[0] = 0.0;
    if (B != 1) s.phase[nb - 1] = 0.0;
    tf_write_polar(sp, sp.planes.ptr_i(vdsp::fft_spectrum::MAG), s.phase.data());
    s.wet.resize(static_cast<std::size_t>(len));
    tf_resynthesize(sp, s.wet.data(), len);

    for (int64_t i = 0; i < len; ++i) {
        const double g = i < D ? 0.0 : (i < D + static_cast<int64_t>(fade) ? smoothstep((i - D) / fade) : 1.0);
        const double dry = s.dry[static_cast<std::size_t>(i)];
        x[i] = static_cast<float>(dry + (s.wet[static_cast<std::size_t>(i)] - dry) * g * mu);
    }
    return true;
}

bool tf_gdelay(float* x, int32_t len, float sr, const float* p) {
    const double C = 0.03 * clamp01(p[0]) * clamp01(p[4]) * clamp01(p[5]);
    if (x == nullptr || len <= 0 || !(C > 0.0)) return true;
    TF_Analysis a;
    if (const int32_t r = tf_begin(a, x, len, sr); r < 1) return r == 0;
    auto& [sp, B, delta, fn] = a;

    const double fc = std::min(fn, std::max(map_80_8k(clamp01(p[1])), 1.0));
    const double sigma = std::max(0.975 * clamp01(p[2]) + 0.025, 0.0001);
    const double e = 0.5 + 3.5 * clamp01(p[3]);
    const TF_Band band(clamp01(p[6]), clamp01(p[7]), fn, k_tf_band_ratio);

    GDelay_Scratch& s = tf_scratch<GDelay_Scratch>();
    const float* phase = sp.planes.ptr_i(vdsp::fft_spectrum::PHASE);
    s.phase.assign(phase, phase + B);
    for (int32_t k = 1; k < B; ++k) {
        const double f = k * delta;
        const double w = band.weight(f);
        if (!(w > 0.0)) continue;
        const double o = std::log2(std::max(f, 1.0) / fc);
        const double shape = std::pow(std::exp(-0.5 * o * o / (sigma * sigma)), e);
        s.phase[static_cast<std::size_t>(k)] -= 2.0 * M_PI * f * C * w * shape;
    }
    tf_write_polar(sp, sp.planes.ptr_i(vdsp::fft_spectrum::MAG), s.phase.data());
    tf_resynthesize(sp, x, len);
    return true;
}

} // namespace QEV::DSP::IMPL::dsp

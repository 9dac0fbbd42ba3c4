// "RESAMPLE" and "TILT": two magnitude reshapes along the frequency axis,
// both inside the band window and both able to end minimum phase.
//
// RESAMPLE reads each bin l from the old position W(f) / (R * bin width),
// W(f) = fp' (f / fp')^S: p0 ratio R = 2^(4 - 8 p0), p1 pivot 80 Hz..8 kHz,
// p2 warp S = 0.5 + 1.5 p2, p3 edge transition ratio, p4 linear or cubic
// lookup, p5 mode (complex / magnitude with the bin's own phase / magnitude
// then minimum phase), p6 and p7 band edges. Inside the transitions the
// source position blends between the bin itself and the warped one. With
// S = 1, content at bin j lands at bin j * R.
//
// TILT adds (24 p2 - 12) p0 dB per octave around the pivot (p1), faded in
// over a knee of p3 (1/48 .. 1 octave) with shape exponent 0.5 + 1.5 p4;
// p5 >= 0.666 ends minimum phase; p6 and p7 band edges. DC is never changed.

#include "engine/CNV_Transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QEV::DSP::IMPL::dsp {
namespace {

struct Resample_Scratch {
    std::vector<float> spectrum, mag, td;
};

struct Tilt_Scratch {
    std::vector<float> td;
};

/// Value of table v (stride between values) at fractional position pos.
double lookup(const float* v, int32_t stride, int32_t B, double pos, bool cubic) noexcept {
    auto at = [&](int64_t i) { return static_cast<double>(v[i * stride]); };
    if (pos <= 0.0) return at(0);
    if (pos >= B - 1) return at(B - 1);
    const int64_t i = static_cast<int64_t>(std::floor(pos));
    const double t = pos - static_cast<double>(i);
    if (!cubic) return at(i) + (at(i + 1) - at(i)) * t;
    const double ym = at(std::max<int64_t>(i - 1, 0)), y0 = at(i);
    const double y1 = at(std::min<int64_t>(i + 1, B - 1)), y2 = at(std::min<int64_t>(i + 2, B - 1));
    const double c1 = 0.5 * (y1 - ym);
    const double c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

/// The resynthesised channel, or its minimum-phase version.
bool finish(vdsp::fft_spectrum& sp, float* x, int32_t len, bool min_phase, std::vector<float>& td) {
    td.resize(static_cast<std::size_t>(len));
    tf_resynthesize(sp, td.data(), len);
    if (min_phase) return tf_min_phase(td.data(), len, x);
    std::copy(td.begin(), td.end(), x);
    return true;
}

} // namespace

bool tf_resample(float* x, int32_t len, float sr, const float* p) {
    if (x == nullptr || len <= 0) return true;
    const float p0 = clamp01(p[0]), p2 = clamp01(p[2]), p3 = clamp01(p[3]);
    const double p4 = clamp01(p[4]), p5 = clamp01(p[5]);
    TF_Analysis a;
    if (const int32_t r = tf_begin(a, x, len, sr); r < 1) return r == 0;
    auto& [sp, B, delta, fn] = a;

    const double R = std::exp2(static_cast<double>(4.0f - 8.0f * p0));
    const double fp = std::min(fn, std::max(map_80_8k(clamp01(p[1])), 1.0));
    const double S = 0.5f + 1.5f * p2;
    const double F = std::exp2(static_cast<double>(0.3125f * p3 + 0.020833334f));
    const bool cubic = p4 >= 0.333;
    const int mode = p5 < 0.333 ? 0 : (p5 < 0.666 ? 1 : 2);
    const TF_Band band(clamp01(p[6]), clamp01(p[7]), fn, F);

    Resample_Scratch& s = tf_scratch<Resample_Scratch>();
    const float* il = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
    const float* mag = sp.planes.ptr_i(vdsp::fft_spectrum::MAG);
    const float* phase = sp.planes.ptr_i(vdsp::fft_spectrum::PHASE);
    s.spectrum.assign(il, il + 2 * static_cast<std::size_t>(B));
    s.mag.resize(static_cast<std::size_t>(B));
    for (int32_t k = 0; k < B; ++k) s.mag[k] = std::max(mag[k], 1e-12f);

    float* hc = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    for (int32_t l = 0; l < B; ++l) {
        const double f = l * delta;
        const double w = band.weight(f);
        if (!(w > 0.0)) continue;
        const double W = f > 0.0 ? fp * std::pow(f / fp, S) : 0.0;
        double pos = std::max(W / (R * delta), 0.0);
        pos = l + (std::min(pos, static_cast<double>(B - 1)) - l) * w;
        if (mode == 0) {
            hc_re(hc, l) = static_cast<float>(lookup(s.spectrum.data(), 2, B, pos, cubic));
            hc_im(hc, l) = static_cast<float>(lookup(s.spectrum.data() + 1, 2, B, pos, cubic));
        } else {
            const double M = lookup(s.mag.data(), 1, B, pos, cubic);
            hc_re(hc, l) = static_cast<float>(mode == 1 ? M * std::cos(static_cast<double>(phase[l])) : M);
            hc_im(hc, l) = static_cast<float>(mode == 1 ? M * std::sin(static_cast<double>(phase[l])) : 0.0);
        }
    }
    return finish(sp, x, len, mode == 2, s.td);
}

bool tf_tilt(float* x, int32_t len, float sr, const float* p) {
    if (x == nullptr || len <= 0) return true;
    const float A = clamp01(p[0]), p2 = clamp01(p[2]), p3 = clamp01(p[3]), p4 = clamp01(p[4]);
    const bool min_phase = clamp01(p[5]) >= 0.666f;
    TF_Analysis a;
    if (const int32_t r = tf_begin(a, x, len, sr); r < 1) return r == 0;
    auto& [sp, B, delta, fn] = a;

    const double slope = static_cast<double>((24.0f * p2 - 12.0f) * A);
    const double knee = std::max(0.9791667f * p3 + 0.020833334f, 0.020833334f);
    const double Q = 0.5f + 1.5f * p4;
    const double fp = std::min(fn, std::max(map_80_8k(clamp01(p[1])), 1.0));
    const TF_Band band(clamp01(p[6]), clamp01(p[7]), fn, k_tf_band_ratio);

    float* mag = sp.planes.ptr_i(vdsp::fft_spectrum::MAG);
    const float* phase = sp.planes.ptr_i(vdsp::fft_spectrum::PHASE);
    if (A > 0.0f)
        for (int32_t k = 1; k < B; ++k) {
            const double f = k * delta;
            const double w = band.weight(f);
            if (!(w > 0.0)) continue;
            const double o = std::log2(std::max(f, 1.0) / fp);
            const double shape = std::pow(smoothstep(std::min(std::fabs(o) / knee, 1.0)), Q);
            const double gain = slope * o * shape * w;
            mag[k] = static_cast<float>(
                std::pow(10.0, (20.0 * std::log10(std::max(static_cast<double>(mag[k]), 1e-12)) + gain) / 20.0));
        }
    float* hc = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    for (int32_t k = 0; k < B; ++k) {
        const double m = std::max(static_cast<double>(mag[k]), 1e-12);
        hc_re(hc, k) = static_cast<float>(min_phase ? m : m * std::cos(static_cast<double>(phase[k])));
        hc_im(hc, k) = static_cast<float>(min_phase ? 0.0 : m * std::sin(static_cast<double>(phase[k])));
    }
    return finish(sp, x, len, min_phase, tf_scratch<Tilt_Scratch>().td);
}

} // namespace QEV::DSP::IMPL::dsp

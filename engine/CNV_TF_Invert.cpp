// "INVERT": reshapes the magnitude along one axis, from unchanged (amount 0)
// through flat (0.5) to inverted in dB (1), after optional proportional
// smoothing and a regularisation floor, limited in how far a level may move
// and faded in above a low and below a high frequency. The phase is kept,
// scaled (zero phase, negated) or blended towards minimum phase.
//
// Parameters: p0 amount; p1 smoothing scale (0 = none); p2 change limit
// (0 = none, else at most 2 (100 - 100 p2) dB); p3 regularisation floor;
// p4 smoothing width and a second, wider smoothing above 0.5; p5 phase
// factor (<= 0.5) or minimum-phase blend (> 0.5); p6 low fade 20 Hz..2 kHz;
// p7 high fade 2 kHz..min(fN, 25 kHz). Unless it ends minimum phase, the
// result is rotated by half its length, so a zero-phase response sits in
// the middle.

#include "engine/CNV_Transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QEV::DSP::IMPL::dsp {
namespace {

struct Invert_Scratch {
    std::vector<float> level, smooth1, smooth2, mag, td, min_phase;
    std::vector<double> prefix, unwrapped, phase, kept;
};

/// out_k = mean of level_j over j = k - h - 1 .. k + h + 1 inside 0 .. B-1,
/// h = trunc(k * scale), from prefix sums.
void smooth_levels(const std::vector<double>& prefix, int32_t B, double scale, std::vector<float>& out) {
    out.resize(static_cast<std::size_t>(B));
    for (int32_t k = 0; k < B; ++k) {
        const int64_t h = static_cast<int64_t>(std::trunc(static_cast<double>(k) * scale));
        const int64_t lo = std::max<int64_t>(0, k - h - 1);
        const int64_t hi = std::min<int64_t>(B - 1, k + h + 1);
        out[static_cast<std::size_t>(k)] = static_cast<float>((prefix[static_cast<std::size_t>(hi + 1)] -
                                                                prefix[static_cast<std::size_t>(lo)]) /
                                                               static_cast<double>(hi - lo + 1));
    }
}

/// DC and the last bin: a floor on the magnitude and a real phase of 0 or pi.
void real_end_bins(float* mag, double* phase, int32_t B) noexcept {
    auto real_bin = [&](int32_t k) {
        mag[k] = std::max(mag[k], 1e-12f);
        phase[k] = std::cos(phase[k]) >= 0.0 ? 0.0 : M_PI;
    };
    if (B > 0) real_bin(0);
    if (B > 1) real_bin(B - 1);
}

} // namespace

bool tf_invert(float* x, int32_t len, float sr, const float* p) {
    if (x == nullptr || len <= 0) return true;
    const double amount = clamp01(p[0]);
    const float E = clamp01(p[1]);
    const double limit = clamp01(p[2]);
    const double p3 = clamp01(p[3]);
    const float p4 = clamp01(p[4]);
    const double p5 = clamp01(p[5]);
    const double p6 = clamp01(p[6]), p7 = clamp01(p[7]);

    const double fn = nyquist(sr);
    vdsp::fft_spectrum sp;
    if (!tf_analyse(sp, x, len)) return false;
    const int32_t N = sp.fft_size, B = sp.bins;
    const double delta = N < 1 ? 0.0 : static_cast<double>(sr) / N;

    const double eps = p3 > 0.0 ? std::pow(10.0, 8.0 * p3 - 10.0) : 0.0;
    const double floor_db = p3 > 0.0 ? 160.0 * p3 - 194.0 : -114.0;
    float q = 0.12499999f;
    double m2 = 0.0;
    if (p4 <= 0.5f) q = 0.01f + 0.45999998f * p4;
    else m2 = 2.0 * p4 - 1.0;
    const double Z = p5 <= 0.5 ? 4.0 * p5 : 0.0;
    const double mp = p5 > 0.5 ? 2.0 * p5 - 1.0 : 0.0;
    const double f_low = p6 > 0.0 ? map_20_2k(p6) : 0.0;
    double f_top = fn;
    if (const double top = std::min(fn, 25000.0); p7 > 0.0 && top > 2000.0)
        f_top = std::max(0.0, std::min(2000.0 * std::pow(top / 2000.0, p7), fn));
    const bool high_fade = !(f_top <= 0.0 || f_top >= 0.999 * fn || fn - f_top <= 1e-6);

    Invert_Scratch& s = tf_scratch<Invert_Scratch>();
    const auto nb = static_cast<std::size_t>(B);
    s.level.resize(nb);
    s.mag.resize(nb);
    s.unwrapped.resize(nb);
    s.phase.resize(nb);
    const float* mag_in = sp.planes.ptr_i(vdsp::fft_spectrum::MAG);
    for (int32_t k = 0; k < B; ++k) s.level[k] = 20.0f * std::log10(std::max(mag_in[k], 1e-12f));

    if (E > 0.0f) {
        s.prefix.resize(nb + 1);
        s.prefix[0] = 0.0;
        for (int32_t k = 0; k < B; ++k) s.prefix[k + 1] = s.prefix[k] + s.level[k];
        smooth_levels(s.prefix, B, static_cast<double>(E) * q, s.smooth1);
        if (m2 > 0.0) smooth_levels(s.prefix, B, static_cast<double>(E) * 0.24f, s.smooth2);
    }
    tf_unwrap(sp.planes.ptr_i(vdsp::fft_spectrum::PHASE), s.unwrapped.data(), B);

    for (int32_t k = 0; k < B; ++k) {
        const double f = k * delta;
        double H = 1.0;
        if (f_low > 0.0) {
            const double u = f / f_low;
            H = u <= 0.0 ? 0.0 : (u >= 1.0 ? 1.0 : std::sqrt(u));
        }
        double G = 1.0;
        if (high_fade) {
            const double y = (f - f_top) / (fn - f_top);
            G = y <= 0.0 ? 1.0 : (y >= 1.0 ? 0.0 : 1.0 - std::sqrt(y));
        }
        const double v = std::clamp(H * G, 0.0, 1.0);
        const double K = v * amount;
        double J = s.level[k];
        if (K > 0.0 && E > 0.0f) {
            double T = s.smooth1[k];
            if (m2 > 0.0) {
                const double z = std::clamp((J - floor_db) / 24.0, 0.0, 1.0);
                const double beta = (1.0 - smoothstep(z)) * m2;
                if (beta > 0.0) T += (s.smooth2[k] - T) * beta;
            }
            J += (T - J) * K;
        }
        if (eps > 0.0 && K > 0.0) {
            double g = std::pow(10.0, J / 20.0);
            g += (std::sqrt(g * g + eps * eps) - g) * K;
            J = 20.0 * std::log10(std::max(g, 1e-12));
        }
        double c = std::fabs(J) * K;
        if (limit > 0.0) c = std::min(c, 100.0 - 100.0 * limit);
        const double J_new = J >= 0.0 ? J - 2.0 * c : J + 2.0 * c;
        s.mag[k] = static_cast<float>(std::pow(10.0, J_new / 20.0));
        s.phase[k] = (1.0 - v * Z) * s.unwrapped[k];
    }
    real_end_bins(s.mag.data(), s.phase.data(), B);

    s.td.resize(static_cast<std::size_t>(len));
    if (mp > 0.0) {
        s.kept.assign(s.phase.begin(), s.phase.end());
        std::fill(s.phase.begin(), s.phase.end(), 0.0);
        tf_write_polar(sp, s.mag.data(), s.phase.data());
        tf_resynthesize(sp, s.td.data(), len);
        s.min_phase.resize(static_cast<std::size_t>(len));
        if (!tf_min_phase(s.td.data(), len, s.min_phase.data())) return false;
        vdsp::fft_spectrum sp_mp;
        if (!tf_analyse(sp_mp, s.min_phase.data(), len)) return false;
        tf_unwrap(sp_mp.planes.ptr_i(vdsp::fft_spectrum::PHASE), s.phase.data(), std::min(B, sp_mp.bins));
        for (int32_t k = 0; k < B; ++k) s.phase[k] = s.kept[k] + (s.phase[k] - s.kept[k]) * mp;
        real_end_bins(s.mag.data(), s.phase.data(), B);
    }
    tf_write_polar(sp, s.mag.data(), s.phase.data());
    tf_resynthesize(sp, s.td.data(), len);

    if (mp > 0.0) {
        std::copy(s.td.begin(), s.td.end(), x);
    } else {
        const int32_t half = len / 2;
        for (int32_t i = 0; i < len; ++i) x[i] = s.td[static_cast<std::size_t>((i + half) % len)];
    }
    return true;
}

} // namespace QEV::DSP::IMPL::dsp

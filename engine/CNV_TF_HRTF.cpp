// "HRTF": a parametric crossfeed on a channel pair. Each channel gets the
// other one added, delayed by an interaural time (p1, up to 0.8 ms) as a
// phase slope, attenuated by a head-shadow shelf (up to 12 p2 dB towards fN
// from a corner of 200 Hz..2 kHz, p3) and a notch (12 p4 dB, Gaussian in
// log2 f with a 0.2-octave deviation, centre 2..12 kHz, p5), scaled by the
// amount p0, inside the band window (p6, p7). Both new spectra are computed
// from the unchanged ones. No data files are read.

#include "engine/CNV_Transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QEV::DSP::IMPL::dsp {
namespace {

struct HRTF_Scratch {
    std::vector<float> left, right;
};

} // namespace

bool tf_hrtf(float* left, float* right, int32_t len, float sr, const float* p) {
    const double A = clamp01(p[0]);
    if (left == nullptr || right == nullptr || len <= 0 || !(A > 0.0)) return true;
    const double p2 = clamp01(p[2]), p4 = clamp01(p[4]);
    const double fn = nyquist(sr);
    const double tau = 0.0008 * clamp01(p[1]);
    double fc = std::max(200.0 * std::pow(10.0, static_cast<double>(clamp01(p[3]))), 10.0);
    if (fn < fc) fc = fn;
    double f_notch = std::max(2000.0 * std::pow(6.0, static_cast<double>(clamp01(p[5]))), 10.0);
    if (fn < f_notch) f_notch = fn;
    const double notch_floor = std::pow(10.0, -0.6 * p4);
    const TF_Band band(clamp01(p[6]), clamp01(p[7]), fn, k_tf_band_ratio);

    vdsp::fft_spectrum sp_l, sp_r;
    if (!sp_l.analyse(len, left) || !sp_r.analyse(len, right)) return false;
    const int32_t B = sp_l.bins;
    const double delta = static_cast<double>(sr) / sp_l.fft_size;
    if (!(delta > 0.0)) return true;

    HRTF_Scratch& s = tf_scratch<HRTF_Scratch>();
    const float* il_l = sp_l.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
    const float* il_r = sp_r.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
    s.left.assign(il_l, il_l + 2 * static_cast<std::size_t>(B));
    s.right.assign(il_r, il_r + 2 * static_cast<std::size_t>(B));
    float* hc_l = sp_l.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    float* hc_r = sp_r.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    const bool shelf_span = fn > 1.001 * fc;

    for (int32_t k = 0; k < B; ++k) {
        const double f = k * delta;
        const double w = band.weight(f);
        if (!(w > 0.0)) continue;
        double s_pos = 0.0;
        if (f > fc) s_pos = shelf_span ? smoothstep(std::clamp(std::log(f / fc) / std::log(fn / fc), 0.0, 1.0)) : 1.0;
        const double hs = std::pow(10.0, -0.6 * p2 * s_pos);
        double nt = 1.0;
        if (f > 0.0 && p4 > 0.0) {
            const double o = std::log2(std::max(f, 1.0) / f_notch);
            nt = std::clamp(1.0 - std::exp(-12.499999 * o * o) * (1.0 - notch_floor), 0.0, 1.0);
        }
        const double g = w * A * nt * hs;
        if (!(g > 0.0)) continue;
        const double phi = 2.0 * M_PI * f * tau;
        const double er = std::cos(phi), ei = -std::sin(phi);
        const double lr = s.left[2 * k], li = s.left[2 * k + 1];
        const double rr = s.right[2 * k], ri = s.right[2 * k + 1];
        hc_re(hc_l, k) = static_cast<float>(lr + g * (rr * er - ri * ei));
        hc_im(hc_l, k) = static_cast<float>(li + g * (rr * ei + ri * er));
        hc_re(hc_r, k) = static_cast<float>(rr + g * (lr * er - li * ei));
        hc_im(hc_r, k) = static_cast<float>(ri + g * (lr * ei + li * er));
    }
    tf_resynthesize(sp_l, left, len);
    tf_resynthesize(sp_r, right, len);
    return true;
}

} // namespace QEV::DSP::IMPL::dsp

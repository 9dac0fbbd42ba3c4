/*
 * Zero-pads a block of real samples to a power of two, transforms it and keeps every result as a
 * plane of one shared buffer. The path through analyse is input plane, half-complex spectrum,
 * interleaved spectrum; calc_mag_phase later reads the interleaved plane alone. The size fields
 * are written last, so ok() reports true only when all earlier steps went through.
 */
#include "dsplib/fft_spectrum.h"

#include <cmath>
#include <cstring>

namespace vdsp {

fft_spectrum::fft_spectrum() : planes(PLANE_COUNT) { planes.resize_ne(); }

fft_spectrum::fft_spectrum(int32_t n, const float* data) : fft_spectrum() { (void)analyse(n, data); }

fft_spectrum::~fft_spectrum() = default;

bool fft_spectrum::analyse(int32_t n, const float* data) {
    // Clearing the sizes first keeps ok() false on each early return, so a failed call cannot pass
    // off the previous block's result as current.
    fft_size = bins = padded_bins = 0;
    input_len = n;
    if (n < 0 || n > k_max_size || (n > 0 && data == nullptr)) return false;
    int64_t N = k_min_size; // blocks of fewer than 9 samples are padded to the smallest transform
    while (N < n) N *= 2;
    if (!setup(static_cast<int32_t>(N))) return false;
    // Rounds the N/2 + 1 bins up to a multiple of four: N = 16 has 9 bins and gets 12, so the loop
    // below covers 24 floats in three whole steps of eight.
    const int64_t bp = N / 2 + 4;
    planes.elem_i(INPUT).set_len(N);
    planes.elem_i(SPARE_TD).set_len(N);
    planes.elem_i(SPECTRUM_HC).set_len(2 * bp);
    planes.elem_i(SPECTRUM_IL).set_len(2 * bp);
    for (int k = SPARE_RE; k <= PHASE; ++k) planes.elem_i(k).set_len(bp);
    planes.mb_sync();
    if (!planes.ok()) return false;

    float* in = planes.ptr_i(INPUT);
    if (n > 0) std::memcpy(in, data, static_cast<std::size_t>(n) * sizeof(float));
    std::memset(in + n, 0, static_cast<std::size_t>(N - n) * sizeof(float));
    float* hc = planes.ptr_i(SPECTRUM_HC);
    std::memset(hc, 0, static_cast<std::size_t>(2 * bp) * sizeof(float)); // the spare floats after Nyquist
    forward(in, hc);
    float* il = planes.ptr_i(SPECTRUM_IL);
    // Each eight floats hold four real parts, then four imaginary parts. At b = 8, hc[8] and
    // hc[12] become the pair il[8], il[9].
    for (int64_t b = 0; b < 2 * bp; b += 8)
        for (int j = 0; j < 4; ++j) {
            il[b + 2 * j] = hc[b + j];
            il[b + 2 * j + 1] = hc[b + 4 + j];
        }
    fft_size = static_cast<int32_t>(N);
    bins = static_cast<int32_t>(N / 2 + 1);
    padded_bins = static_cast<int32_t>(bp);
    return true;
}

void fft_spectrum::calc_mag_phase() noexcept {
    if (!ok()) return;
    const float* il = planes.ptr_i(SPECTRUM_IL);
    float* mag = planes.ptr_i(MAG);
    float* phase = planes.ptr_i(PHASE);
    for (int32_t k = 0; k < bins; ++k) {
        const double x = il[2 * k], y = il[2 * k + 1];
        const double m = std::sqrt(x * x + y * y);
        double p;
        // A zero y skips the division, which would be 0 / 0 for a silent bin; the sign of x then
        // picks 0 or pi.
        if (y != 0.0 && !std::isnan(y)) {
            double c = x / m;
            c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); // rounding must not leave acos's range
            p = std::acos(c);
            if (y < 0.0) p = -p;
        } else {
            p = x >= 0.0 ? 0.0 : M_PI;
        }
        mag[k] = static_cast<float>(m);
        phase[k] = static_cast<float>(p);
    }
}

} // namespace vdsp

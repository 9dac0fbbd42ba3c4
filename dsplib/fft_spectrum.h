#pragma once
// `vdsp::fft_spectrum`: the spectrum of a block of real samples of any
// length, zero-padded to the next power of two (at least 16), in the
// half-complex and the interleaved layout, with magnitude and phase on
// request. Callers read and write the planes directly (`planes.ptr_i(k)`).
//
// Analysis allocates (buffers and twiddle tables): update side only, never
// the audio thread. One analyser is used by one thread.

#include "dsplib/fft_hc.h"

#include <cstdint>

namespace vdsp {

class fft_spectrum : public fft_hc {
public:
    /// Planes of the analysis buffer (N = FFT size, B' = N/2 + 4).
    enum Plane : int32_t {
        INPUT = 0,       ///< N: the input, zero-padded
        SPARE_TD = 1,    ///< N: free for a resynthesised time signal
        SPECTRUM_HC = 2, ///< N + 8: the spectrum, half-complex layout
        SPECTRUM_IL = 3, ///< N + 8: the same, interleaved (re, im) pairs
        SPARE_RE = 4,    ///< B': free for real parts
        SPARE_IM = 5,    ///< B': free for imaginary parts
        MAG = 6,         ///< B': magnitude of each bin
        PHASE = 7,       ///< B': phase of each bin, radians in -pi .. pi
        PLANE_COUNT = 8,
    };

    fft_spectrum();
    /// Constructs and runs `analyse(n, data)`; check `ok()`.
    fft_spectrum(int32_t n, const float* data);
    ~fft_spectrum();

    /// Sizes (N = the smallest power of two >= n, at least 16), transforms and
    /// converts; data holds n floats (n = 0 analyses silence). False, with
    /// nothing analysed, when n < 0, data is null with n > 0, n is beyond
    /// 2^28 or storage could not be had. May be called again with another
    /// block. [any-thread & not audio-thread]
    [[nodiscard]] bool analyse(int32_t n, const float* data);
    /// Magnitude and phase of bins 0 .. N/2 from the interleaved plane (in
    /// double precision). Call after `analyse`.
    void calc_mag_phase() noexcept;
    /// True after a successful `analyse`.
    bool ok() const noexcept { return fft_size > 0; }

    buf_type planes;          ///< [8], see Plane
    int32_t input_len = 0;    ///< n
    int32_t fft_size = 0;     ///< N (0 until a successful analysis)
    int32_t bins = 0;         ///< N/2 + 1
    int32_t padded_bins = 0;  ///< N/2 + 4
};

} // namespace vdsp

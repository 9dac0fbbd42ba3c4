#pragma once
// `vdsp::poly_resampler`: sample-rate conversion of a whole block with a
// polyphase windowed-sinc kernel (no state between calls apart from the
// kernel). The user fills the fields, then calls `check_params`,
// `build_kernel` and `process` once per channel.
//
// Output frame k is the band-limited interpolation of the input at position
// k * src_rate / dst_rate (no delay), taken from the nearest lower of
// `phases` fractional positions (no interpolation between phases); edge
// samples are repeated beyond both ends of the input.
//
// Errors are reported by exceptions (std::invalid_argument,
// std::runtime_error) with fixed texts; the caller catches them.
// Threads: one object per thread; it allocates (update side only).

#include <cstdint>
#include <vector>

namespace vdsp {

class poly_resampler {
public:
    enum Window : int32_t { HAMMING = 0, KAISER = 1, BLACKMAN = 2 }; ///< any other value: rectangular

    /// Largest ratio between the two rates (either way).
    static constexpr double k_max_ratio = 256.0;
    /// Largest kernel (phases x taps per phase).
    static constexpr int64_t k_max_kernel = int64_t(1) << 24;

    double src_rate = 0.0;     ///< Hz
    double dst_rate = 0.0;     ///< Hz
    int32_t phases = 0;        ///< fractional positions between two input samples
    int32_t taps_per_phase = 0; ///< made odd by check_params
    int32_t window = KAISER;
    double kaiser_beta = 10.0;
    double cutoff_scale = 0.95; ///< fraction of the lower Nyquist frequency
    std::vector<float> kernel; ///< phases x taps, phase after phase
    double cutoff = 0.0;       ///< cycles per input sample (build_kernel)

    /// Validates the fields and makes the tap count odd (64 -> 65). Throws
    /// std::invalid_argument: "Sample rates must be positive" (a rate not above
    /// 0, NaN included), "phases must be > 0", "tapsPerPhase must be > 0" (in
    /// this order), then "Sample rate ratio out of range" (beyond k_max_ratio)
    /// and "Kernel too large" (beyond k_max_kernel).
    void check_params();
    /// Computes the cutoff and the kernel; each phase sums to 1. Throws
    /// std::runtime_error "Invalid kernel parameters" when phases or taps
    /// per phase is not above 0.
    void build_kernel();
    /// Resamples in[0], in[S], in[2S], ... into out[0], out[R], ...; `out` is
    /// resized to ceil(F * dst/src) * R (F = in.size() / S input frames) and
    /// overwritten, with 0 between strided samples and for non-finite results.
    /// Fewer than S input samples give an empty output. Throws
    /// std::invalid_argument "Strides must be positive", and the texts of
    /// check_params for invalid rates; builds the kernel when it is missing.
    void process(const std::vector<float>& in, std::vector<float>& out, int32_t in_stride, int32_t out_stride);

    /// The input step per output frame as 32.32 fixed point (at least 1).
    uint64_t step() const noexcept;

private:
    void check_rates() const;
};

} // namespace vdsp

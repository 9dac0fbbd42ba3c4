/*
 * Converts a block from one sample rate to another by weighting input frames around each output
 * position with a precomputed row of filter taps. build_kernel fills one row per fractional
 * position, and process walks the input with a fixed-point position whose upper half selects the
 * frame and whose lower half selects the row. Both use the same centre tap, T / 2, so they must
 * agree on the tap count. check_params belongs before them, because it may raise that count.
 */
#include "dsplib/poly_resampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vdsp {

namespace {

constexpr double k_pi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double z) {
    // Successive terms differ by the factor q / (k * k), so no factorials or powers are needed.
    const double q = (z / 2) * (z / 2);
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        // Written as a negation so that a NaN term also ends the loop.
        if (!(term > 1e-12)) break;
    }
    return sum;
}

} // namespace

void poly_resampler::check_rates() const {
    if (!(src_rate > 0.0) || !(dst_rate > 0.0)) throw std::invalid_argument("Sample rates must be positive");
    const double ratio = dst_rate / src_rate;
    if (!(ratio <= k_max_ratio) || !(ratio >= 1.0 / k_max_ratio))
        throw std::invalid_argument("Sample rate ratio out of range");
}

void poly_resampler::check_params() {
    if (!(src_rate > 0.0) || !(dst_rate > 0.0)) throw std::invalid_argument("Sample rates must be positive");
    if (phases <= 0) throw std::invalid_argument("phases must be > 0");
    if (taps_per_phase <= 0) throw std::invalid_argument("tapsPerPhase must be > 0");
    // An odd count gives a true centre tap at T / 2 with equally many taps on each side.
    if (taps_per_phase % 2 == 0) ++taps_per_phase;
    // Comes after the count checks so that a bad count is reported before a ratio out of range.
    check_rates();
    // Widened to 64 bits before multiplying, since the product of two large counts would overflow
    // 32 bits.
    if (static_cast<int64_t>(phases) * taps_per_phase > k_max_kernel) throw std::invalid_argument("Kernel too large");
}

void poly_resampler::build_kernel() {
    if (phases <= 0 || taps_per_phase <= 0) throw std::runtime_error("Invalid kernel parameters");
    if (static_cast<int64_t>(phases) * taps_per_phase > k_max_kernel) throw std::invalid_argument("Kernel too large");
    const int32_t T = taps_per_phase, H = T / 2;
    kernel.assign(static_cast<std::size_t>(phases) * T, 0.0f);
    // Halving the rate gives 0.5 * 0.5 * 0.95 = 0.2375 cycles per input sample. Raising the rate
    // caps the first factor at 1, hence 0.475.
    cutoff = std::min(dst_rate / src_rate, 1.0) * 0.5 * cutoff_scale;
    const double i0_beta = bessel_i0(kaiser_beta);
    for (int32_t p = 0; p < phases; ++p) {
        const double f = static_cast<double>(p) / phases;
        float* k = kernel.data() + static_cast<std::size_t>(p) * T;
        double sum = 0.0;
        for (int32_t j = 0; j < T; ++j) {
            // Distance from the output position, f past the centre frame, to tap j. In row 0 the
            // centre tap has distance 0, where sin(x) / x is replaced by its limit 1.
            const double x = ((j - H) - f) * 2.0 * k_pi * cutoff;
            const double s = std::fabs(x) < 1e-14 ? 1.0 : std::sin(x) / x;
            // The window follows the tap index and does not shift with f; a single tap sits at its
            // middle.
            const double t = T > 1 ? static_cast<double>(j) / (T - 1) : 0.5;
            double w;
            switch (window) {
                case HAMMING: w = 0.54 - 0.46 * std::cos(2 * k_pi * t); break;
                case BLACKMAN: w = 0.42 - 0.5 * std::cos(2 * k_pi * t) + 0.08 * std::cos(4 * k_pi * t); break;
                case KAISER: {
                    const double r = 2 * t - 1;
                    // The centre tap has r = 0 and weight 1; the outer taps have r = -1 and 1 and
                    // weight 1 / i0_beta. The max keeps rounding from passing a negative value to
                    // sqrt.
                    w = bessel_i0(kaiser_beta * std::sqrt(std::max(1 - r * r, 0.0))) / (i0_beta > 0 ? i0_beta : 1.0);
                    break;
                }
                default: w = 1.0; break;
            }
            double c = 2 * cutoff * s * w;
            if (!std::isfinite(c)) c = 0.0;
            k[j] = static_cast<float>(c);
            sum += c;
        }
        // Dividing by the sum makes a constant input come out at the same level in each row, so
        // the level does not ripple from phase to phase.
        if (sum != 0.0 && std::isfinite(sum)) {
            const double inv = 1.0 / sum;
            for (int32_t j = 0; j < T; ++j) k[j] = static_cast<float>(static_cast<double>(k[j]) * inv);
        } else {
            std::fill(k, k + T, 0.0f);
        }
    }
}

uint64_t poly_resampler::step() const noexcept {
    // The factor is 2 to the power 32. Going from 48000 to 32000 gives 1.5 input frames per output
    // frame, stored as 1.5 times that factor.
    const double s = src_rate * 4294967296.0 / dst_rate;
    if (!(s >= 1.0)) return 1;                 // also invalid rates
    // Keeps the value within the signed 64-bit range that llround returns.
    if (s >= 9.0e18) return uint64_t(9.0e18); // far beyond any ratio check_params lets through
    return static_cast<uint64_t>(std::llround(s));
}

void poly_resampler::process(const std::vector<float>& in, std::vector<float>& out, int32_t S, int32_t R) {
    if (S < 1 || R < 1) throw std::invalid_argument("Strides must be positive");
    if (in.empty() || in.size() < static_cast<std::size_t>(S)) {
        out.clear();
        return;
    }
    check_rates();
    const int64_t F = static_cast<int64_t>(in.size() / static_cast<std::size_t>(S));
    // Rounds up so that a last partial step still gets a frame: 101 frames at half the rate give
    // 51.
    const int64_t G = static_cast<int64_t>(std::ceil(static_cast<double>(F) * dst_rate / src_rate));
    out.assign(static_cast<std::size_t>(G) * R, 0.0f);
    if (F == 0 || G == 0) return;
    if (phases <= 0 || taps_per_phase <= 0) throw std::runtime_error("Invalid kernel parameters");
    // A kernel of matching size is reused as it stands, so changing rates, window, beta or cutoff
    // scale calls for a new build_kernel.
    if (kernel.empty() || kernel.size() != static_cast<std::size_t>(phases) * taps_per_phase) build_kernel();

    const int64_t T = taps_per_phase, H = T / 2;
    const uint64_t st = step();
    const float* x = in.data();
    uint64_t P = 0;
    for (int64_t k = 0; k < G; ++k, P += st) {
        const int64_t n = static_cast<int64_t>(P >> 32);
        // Scales the 32-bit fraction to a row number and truncates: fraction 0.7 with 4 phases
        // gives 2.8, so row 2. The product stays below 2 to the power 63.
        int64_t p = static_cast<int64_t>(((P & 0xFFFFFFFFull) * static_cast<uint64_t>(phases)) >> 32);
        p = std::clamp<int64_t>(p, 0, phases - 1);
        const float* c = kernel.data() + p * T;
        const int64_t first = n - H;
        double y = 0.0;
        // When all taps fall inside the input, the loop can skip the clamping of each index.
        if (first >= 0 && first + T <= F) {
            const float* w = x + first * S;
            for (int64_t j = 0; j < T; ++j) y += static_cast<double>(c[j]) * w[j * S];
        } else {
            // Taps before the first or after the last frame take the edge sample.
            for (int64_t j = 0; j < T; ++j) {
                const int64_t i = std::clamp<int64_t>(first + j, 0, F - 1);
                y += static_cast<double>(c[j]) * x[i * S];
            }
        }
        out[static_cast<std::size_t>(k * R)] = std::isfinite(y) ? static_cast<float>(y) : 0.0f;
    }
}

} // namespace vdsp

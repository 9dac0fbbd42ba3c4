#pragma once
// Small signals and a slow, obvious DFT for the convolution-slot tests.

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace cnvtest {

using Signal = std::vector<float>;

inline Signal impulse(int32_t len, int32_t at, float gain = 1.0f) {
    Signal x(static_cast<std::size_t>(len), 0.0f);
    if (at >= 0 && at < len) x[static_cast<std::size_t>(at)] = gain;
    return x;
}

/// Decaying noise, a typical room response.
inline Signal decaying_noise(int32_t len, uint32_t seed, double decay = 6.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Signal x(static_cast<std::size_t>(len));
    for (int32_t i = 0; i < len; ++i) x[i] = u(rng) * static_cast<float>(std::exp(-decay * i / len));
    return x;
}

/// A Gaussian-windowed tone: frequency f (Hz), centre and deviation in samples.
inline Signal tone_burst(int32_t len, double sr, double f, double centre, double sigma) {
    Signal x(static_cast<std::size_t>(len));
    for (int32_t i = 0; i < len; ++i) {
        const double t = (i - centre) / sigma;
        x[i] = static_cast<float>(std::exp(-0.5 * t * t) * std::cos(2.0 * M_PI * f * (i - centre) / sr));
    }
    return x;
}

/// Bin k of the DFT of x, in double.
inline std::complex<double> dft_bin(const Signal& x, int64_t k) {
    const auto n = static_cast<int64_t>(x.size());
    std::complex<double> s = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double a = -2.0 * M_PI * static_cast<double>((k * i) % n) / static_cast<double>(n);
        s += static_cast<double>(x[static_cast<std::size_t>(i)]) * std::complex<double>(std::cos(a), std::sin(a));
    }
    return s;
}

/// |X_k| for k = 0 .. N/2 (N = x.size()).
inline std::vector<double> dft_mag(const Signal& x) {
    std::vector<double> m(x.size() / 2 + 1);
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = std::abs(dft_bin(x, static_cast<int64_t>(k)));
    return m;
}

/// The real signal of N samples whose bins 0 .. N/2 are X (slow inverse DFT).
inline Signal idft(const std::vector<std::complex<double>>& X, int32_t n) {
    Signal x(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        double s = X[0].real();
        for (int32_t k = 1; k < n / 2; ++k) {
            const double a = 2.0 * M_PI * static_cast<double>((static_cast<int64_t>(k) * i) % n) / n;
            s += 2.0 * (X[static_cast<std::size_t>(k)] * std::complex<double>(std::cos(a), std::sin(a))).real();
        }
        s += X[static_cast<std::size_t>(n / 2)].real() * ((i % 2) ? -1.0 : 1.0);
        x[static_cast<std::size_t>(i)] = static_cast<float>(s / n);
    }
    return x;
}

inline int32_t peak_index(const Signal& x) {
    int32_t best = 0;
    for (int32_t i = 1; i < static_cast<int32_t>(x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

inline double max_abs_diff(const Signal& a, const Signal& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::fabs(double(a[i]) - b[i]));
    return m;
}

} // namespace cnvtest

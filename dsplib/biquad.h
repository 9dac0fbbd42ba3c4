#pragma once
// Second-order (and first-order) filter design in double precision:
// `biquad_spec` describes a section, `biquad` holds its coefficients
// (normalised by a0: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)),
// `biquad_chain` designs a list of sections at once.
//
// Kinds: 9 two-pole resonator; 10 first-order sections (type 0 or 10
// high-pass, 1 low-pass, 6 all-pass, others pass-through); 11 the cookbook
// set (type 0 high-pass, 1 low-pass, 2 low shelf, 3 high shelf, 4 band-pass,
// 5 notch, 6 all-pass, 7 peaking). A section that cannot be designed (an
// unknown kind, type or form, a sample rate that is not above 0, values that
// give non-finite coefficients) becomes a pass-through; the scale applies.
//
// Designing allocates nothing; `biquad_chain::resize` allocates. Any thread
// that owns the objects.

#include <cstdint>
#include <vector>

namespace vdsp {

struct biquad_spec {
    double freq = 1.0;    ///< Hz
    double gain = 1.0;    ///< linear amplitude factor (the cookbook's A is its square root)
    double q = 0.707;     ///< Q; for the shelves the slope S
    double scale = 1.0;   ///< multiplies b0, b1 and b2 after the design
    int32_t kind = 11;    ///< 9, 10 or 11
    int32_t type = 0;     ///< per kind, see above
    int32_t form = 0;     ///< kind 11 types 0 and 1: 0 cookbook, 1 bilinear with K = tan(pi f / fs)
    int32_t passes = 1;   ///< carried into the designed record
    uint8_t normalise = 0; ///< kind 11 types 0 to 3: peak (or shelf) gain normalisation
};

struct biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    int32_t kind = 11;
    int32_t passes = 1;

    /// Designs by kind, then scales b0, b1, b2 and copies kind and passes.
    void design(const biquad_spec& design, double fs) noexcept;
    /// The kind-11 part (no scale). False when it designed nothing.
    bool design_rbj(const biquad_spec& design, double fs) noexcept;
};

struct biquad_chain {
    std::vector<biquad_spec> specs;
    std::vector<biquad> coefs;
    int32_t count = 0;

    /// n sections; new specs take the defaults above (normalise off).
    void resize(int32_t n);
    /// Designs every section for the sample rate fs.
    void design(double fs) noexcept;
};

} // namespace vdsp

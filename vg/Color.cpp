// Colour helpers with NanoVG's arithmetic (single precision throughout).

#include "vg/nanovg.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN fails both comparisons and is returned unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One channel of the HSL to RGB conversion; h in turns.
float hue_channel(float h, float m1, float m2) {
    // One wrap is enough, since nvgHSL passes a hue in [0, 1) shifted by at most a third of a
    // turn.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1.0f / 6.0f) return m1 + (m2 - m1) * h * 6.0f;
    if (h < 3.0f / 6.0f) return m2;
    if (h < 4.0f / 6.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}

} // namespace

NVGcolor nvgRGBAf(float r, float g, float b, float a) { return NVGcolor{r, g, b, a}; }

NVGcolor nvgHSL(float h, float s, float l) {
    h = std::fmod(h, 1.0f);
    // fmod keeps the sign of its input: -1.25 gives -0.25, which becomes 0.75 here.
    if (h < 0.0f) h += 1.0f;
    s = clampf(s, 0.0f, 1.0f);
    l = clampf(l, 0.0f, 1.0f);
    // m2 is the highest channel value and m1 the lowest: s = 1, l = 0.5 gives 1 and 0.
    const float m2 = l <= 0.5f ? (l * (1 + s)) : (l + s - l * s);
    const float m1 = 2 * l - m2;
    NVGcolor c;
    c.r = clampf(hue_channel(h + 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
    c.g = clampf(hue_channel(h, m1, m2), 0.0f, 1.0f);
    c.b = clampf(hue_channel(h - 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
    c.a = 1.0f;
    return c;
}

// Clamping u prevents extrapolation.
NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
    u = clampf(u, 0.0f, 1.0f);
    const float k = 1.0f - u;
    return NVGcolor{c0.r * k + c1.r * u, c0.g * k + c1.g * u, c0.b * k + c1.b * u, c0.a * k + c1.a * u};
}

#version 330 core
// Shared vertex stage of every shape program. No vertex attributes: the six
// vertices (two triangles) are made from gl_VertexID. The quad covers the
// union of the rectangles of the elements that are on, grown by a margin for
// anti-aliasing, overlap growth and soft edges, so only pixels near the
// shapes are shaded. Coordinates are window pixels, origin top-left, y down;
// the viewport is the whole window (W_W x W_H).

uniform float W_W;
uniform float W_H;
uniform float E_X[4];
uniform float E_Y[4];
uniform float E_W[4];
uniform float E_H[4];
uniform int E_ON[4];
uniform float E_AA_OVL[16];
uniform vec3 color[16];  // HSL, 4 per element
uniform float color_a[16];  // alpha of each colour of `color`
uniform int N_CLR[4];

out vec2 v_px;  // window pixel position (top-left origin)
// Element 0's colours 0 to 2 as RGB with their alpha (a missing one repeats the one before),
// worked out once per vertex instead of once per pixel for the programs
// that draw element 0 alone (the plain and the hint programs).
flat out vec4 v_c0;
flat out vec4 v_c1;
flat out vec4 v_c2;

vec3 hsl_to_rgb(vec3 c) {
    vec3 k = clamp(abs(mod(c.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return c.z + c.y * (k - 0.5) * (1.0 - abs(2.0 * c.z - 1.0));
}

void main() {
    vec2 lo = vec2(1e9);
    vec2 hi = vec2(-1e9);
    for (int e = 0; e < 4; ++e) {
        if (E_ON[e] != 1) break;
        float grow = 2.0 + max(E_AA_OVL[4 * e], 1.0) + max(E_AA_OVL[4 * e + 1], 0.0) + max(E_AA_OVL[4 * e + 3], 0.0);
        lo = min(lo, vec2(E_X[e], E_Y[e]) - grow);
        hi = max(hi, vec2(E_X[e] + E_W[e], E_Y[e] + E_H[e]) + grow);
    }
    if (hi.x < lo.x) {  // nothing on: a degenerate quad
        lo = vec2(0.0);
        hi = vec2(0.0);
    }
    // 0 1 2 / 2 1 3 corners of the quad
    const int corner[6] = int[6](0, 1, 2, 2, 1, 3);
    int c = corner[gl_VertexID % 6];
    vec2 p = vec2((c & 1) != 0 ? hi.x : lo.x, (c & 2) != 0 ? hi.y : lo.y);
    v_px = p;
    v_c0 = vec4(hsl_to_rgb(color[0]), clamp(color_a[0], 0.0, 1.0));
    v_c1 = N_CLR[0] >= 2 ? vec4(hsl_to_rgb(color[1]), clamp(color_a[1], 0.0, 1.0)) : v_c0;
    v_c2 = N_CLR[0] >= 3 ? vec4(hsl_to_rgb(color[2]), clamp(color_a[2], 0.0, 1.0)) : v_c1;
    vec2 size = vec2(max(W_W, 1.0), max(W_H, 1.0));
    gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}

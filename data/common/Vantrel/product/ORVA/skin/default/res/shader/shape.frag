#version 330 core
// Shape programs of the box render views. The shader library builds 18
// programs from this one text by rewriting the #define lines below: five
// hint programs (one element, a fixed look), twelve general programs
// (1, 2 or 4 elements with 0, 1, 2 or 4 paint functions each) and the plain
// program (one plain element, below). What every
// shape, reference, paint function, operation, blend type, stop and overlap
// value means is written down in README.md beside this file.
//
// The numbers the box render view writes into the uniforms (element
// quantities Q_*, encoded arguments ARG_*, paint functions FN_*, paint
// operations and their short paths OP_*, shapes SHAPE_*) are named here as
// in render/Shape_Codes.h: the shader library writes their #define lines
// after the #version line.

#define kShaderHint_None -1
#define kShaderHint_Panel 0
#define kShaderHint_KnobRing 1
#define kShaderHint_KnobDualRing 2
#define kShaderHint_RoundRect 3
#define kShaderHint_RoundDualRect 4
#define kShaderHint_Plain 5

#define SHADER_HINT kShaderHint_None
#define MAX_NUM_EMB 1
#define MAX_NUM_CLR 1
#define MAX_NUM_PAINT_FN 1
#define MAX_NUM_PAINT_FN_ARG 1
#define MAX_NUM_PAINT_OP 1
#define MAX_NUM_PAINT_OP_ARG 1
#define MAX_NUM_PAINT_SH_ARG 6

uniform vec3 color[16];       // HSL, 4 per element
uniform int N_CLR[4];
uniform float V_X;
uniform float V_Y;
uniform float V_W;
uniform float V_H;
uniform float E_X[4];
uniform float E_Y[4];
uniform float E_W[4];
uniform float E_H[4];
uniform float W_W;
uniform float W_H;
uniform float S_W;
uniform float S_H;
uniform int E_ON[4];
uniform float E_ALPHA[4];
uniform int E_STOP[4];
uniform float E_AA_OVL[16];
uniform int E_SH[4];
uniform float E_SH_ARG[24];
uniform int inst;
uniform float alpha;
uniform float val[16];
uniform int paint_fn[16];
uniform float paint_fn_arg[64];
uniform int paint_op[16];
uniform float paint_op_arg[64];
uniform int val_mode[16];
uniform float val_mode_arg[16];
uniform int blend_type[4];
uniform int value_range_mode;
uniform float tm_sec;
uniform float tm_tr_s;
uniform float tm_tr_e;
uniform int tm_frame;
uniform float color_a[16];     // alpha of each colour of `color`

// Element 0's colours as RGB from the vertex stage (see box2d.vert).
flat in vec4 v_c0;
flat in vec4 v_c1;
flat in vec4 v_c2;

out vec4 frag_color;

const float PI = 3.14159265358979;
const float TAU = 6.28318530717959;
const float UNSET = float(ARG_UNSET);
// Encoded arguments below this are unset, above REF_ABOVE references.
const float UNSET_BELOW = float(ARG_UNSET) + 0.5;
const float REF_ABOVE = float(ARG_REF) - 0.5;

// ---- colours -----------------------------------------------------------------

vec3 hsl_to_rgb(vec3 c) {
    vec3 k = clamp(abs(mod(c.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return c.z + c.y * (k - 0.5) * (1.0 - abs(2.0 * c.z - 1.0));
}

vec3 elem_color(int e, int c) {
    int n = max(N_CLR[e], 1);
    return hsl_to_rgb(color[4 * e + clamp(c, 0, n - 1)]);
}

// The colour with its own alpha (straight, not premultiplied).
vec4 elem_rgba(int e, int c) {
    int n = max(N_CLR[e], 1);
    int i = 4 * e + clamp(c, 0, n - 1);
    return vec4(hsl_to_rgb(color[i]), clamp(color_a[i], 0.0, 1.0));
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// ---- signed distances (pixels, negative inside) -------------------------------

float sd_box(vec2 p, vec2 half_size, float r) {
    r = clamp(r, 0.0, min(half_size.x, half_size.y));
    vec2 q = abs(p) - half_size + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// An arc of radius ra and half thickness rb with round ends; start and sweep
// in turns, clockwise from the top. A sweep of a whole turn is a ring.
float sd_arc(vec2 p, float ra, float rb, float start, float sweep) {
    if (sweep >= 0.999) return abs(length(p) - ra) - rb;
    if (sweep <= 0.0) return 1e6;
    float mid = (start + 0.5 * sweep) * TAU;
    // rotate so that the middle of the arc points up (y up in q)
    vec2 q = vec2(p.x * cos(mid) - (-p.y) * sin(mid), p.x * sin(mid) + (-p.y) * cos(mid));
    float ap = 0.5 * sweep * TAU;
    vec2 sc = vec2(sin(ap), cos(ap));
    q.x = abs(q.x);
    return ((sc.y * q.x > sc.x * q.y) ? length(q - sc * ra) : abs(length(q) - ra)) - rb;
}

// An equilateral triangle of circumradius rc, pointing up, turned clockwise.
float sd_eqltriangle(vec2 p, float rc, float turns) {
    float r = rc * 0.8660254;  // half the side
    float a = turns * TAU;
    p = vec2(p.x * cos(a) + p.y * sin(a), -p.x * sin(a) + p.y * cos(a));
    p.y = -p.y;  // point up on screen
    const float k = sqrt(3.0);
    p.x = abs(p.x) - r;
    p.y = p.y + r / k;
    if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
    p.x -= clamp(p.x, -2.0 * r, 0.0);
    return -length(p) * sign(p.y);
}

// Coverage of a distance with an anti-aliasing width and an outer softness.
float coverage(float d, float aa, float soft) {
    return 1.0 - smoothstep(-0.5 * aa, 0.5 * aa + soft, d);
}

// ---- per-element context -------------------------------------------------------

vec2 g_px;        // pixel centre, window pixels, y down
int g_e;          // element being shaded
float g_sdf;      // its shape distance
float g_f[4];     // paint function results
vec4 g_r[4];      // paint operation results (straight RGB, alpha)

vec2 elem_half(int e) { return 0.5 * vec2(E_W[e], E_H[e]); }
vec2 elem_centre(int e) { return vec2(E_X[e], E_Y[e]) + elem_half(e); }

float elem_angle(int e) {  // turns, clockwise from the top
    vec2 d = g_px - elem_centre(e);
    return fract(atan(d.x, -d.y) / TAU + 1.0);
}

// The element quantities of the pixel, indexed by reference number (Q_F0
// to Q_F3, the paint function results, live in g_f). Filled once per element,
// so that resolving a reference is a lookup and not a copy of this code.
float g_q[Q_COUNT];

void fill_quantities(int e) {
    float w = max(E_W[e], 1e-3), h = max(E_H[e], 1e-3);
    g_q[Q_X_S] = (g_px.x - E_X[e]) / w * 2.0 - 1.0;
    g_q[Q_X_W] = g_px.x / max(W_W, 1.0);
    g_q[Q_X_V] = (g_px.x - V_X) / max(V_W, 1e-3);
    g_q[Q_X_E] = (g_px.x - E_X[e]) / w;
    g_q[Q_Y_S] = (g_px.y - E_Y[e]) / h * 2.0 - 1.0;
    g_q[Q_Y_W] = g_px.y / max(W_H, 1.0);
    g_q[Q_Y_V] = (g_px.y - V_Y) / max(V_H, 1e-3);
    g_q[Q_Y_E] = (g_px.y - E_Y[e]) / h;
    g_q[Q_S] = 0.0;  // depth into the shape: set once the shape is known
    for (int k = 0; k < 4; ++k) g_q[Q_V0 + k] = val[4 * e + k];
    g_q[Q_T] = tm_sec;
    g_q[Q_TR] = elem_angle(e);
}

void set_depth(int e, float sdf) { g_q[Q_S] = -sdf / max(0.5 * min(E_W[e], E_H[e]), 1e-3); }

float quantity(int n) {
    if (n >= Q_F0 && n <= Q_F3) return g_f[n - Q_F0];
    return n >= 0 && n < Q_COUNT ? g_q[n] : 0.0;
}

// An encoded argument as a number; `def` when unset.
float arg_num(float a, float def) {
    if (a < UNSET_BELOW) return def;
    if (a > REF_ABOVE) {
        int code = int(a - float(ARG_REF) + 0.5);
        if (code < ARG_COLOR) return quantity(code);
        if (code < ARG_RESULT) return luma(elem_color(g_e, code - ARG_COLOR));
        if (code < ARG_RESULT + 4) { vec4 r = g_r[code - ARG_RESULT]; return luma(r.rgb) * r.a; }
        return 0.0;
    }
    return a;
}

// An encoded argument as a colour: c0..c3, r0..r3 or a colour index.
vec4 arg_color(float a, int def) {
    if (a < UNSET_BELOW) return elem_rgba(g_e, def);
    int code = int(a - float(ARG_REF) + 0.5);
    if (a > REF_ABOVE && code >= ARG_COLOR && code < ARG_COLOR + 4) return elem_rgba(g_e, code - ARG_COLOR);
    if (a > REF_ABOVE && code >= ARG_RESULT && code < ARG_RESULT + 4) return g_r[code - ARG_RESULT];
    if (a > REF_ABOVE) return elem_rgba(g_e, def);
    return elem_rgba(g_e, int(a + 0.5));
}

// ---- noise -----------------------------------------------------------------------

float hash1(float n) { return fract(sin(n * 12.9898) * 43758.5453); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float value_noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1, 0)), u.x), mix(hash2(i + vec2(0, 1)), hash2(i + vec2(1, 1)), u.x), u.y);
}

// ---- paint functions ----------------------------------------------------------

// An unset argument (the encoded value ARG_UNSET) takes a default.
float def(float a, float d) { return a < UNSET_BELOW ? d : a; }

// An argument with its reference read; an unset one stays unset.
float resolve_arg(float raw) { return raw < UNSET_BELOW ? raw : arg_num(raw, 0.0); }

// How many leading paint function arguments at `base` are given (the last
// given one and all before it). Every argument is resolved by one loop
// whose bound depends on the data: a software rasteriser compiles each
// copy of the reference code separately, and a loop with a constant bound
// would be unrolled into four copies.
int resolve_count(int base) {
    int n = 4;
    while (n > 0 && paint_fn_arg[base + n - 1] < UNSET_BELOW) --n;
    return n;
}

float paint_function(int id, int base) {
    // Each argument is resolved once (references read here), then each
    // function applies its own defaults.
    float r[4];
    int n_arg = resolve_count(base);
    for (int i = 0; i < 4; ++i) r[i] = paint_fn_arg[base + i];
    for (int i = 0; i < n_arg; ++i) r[i] = resolve_arg(r[i]);
    float a0 = def(r[0], 0.0);
    float r1 = r[1], r2 = r[2], r3 = r[3];
    if (id == FN_INV) return 1.0 - a0;                                                      // inv
    if (id == FN_LIN) return a0 * def(r1, 1.0) + def(r2, 0.0);                    // lin
    if (id == FN_TRI) { float p = max(def(r1, 1.0), 1e-6); return 1.0 - abs(2.0 * fract(a0 / p) - 1.0); }  // tri
    if (id == FN_SEG) { float n = max(def(r1, 4.0), 1.0); return floor(a0 * n) / n; }  // seg
    if (id == FN_STEP) return step(def(r1, 0.5), a0);                                  // step
    if (id == FN_SOFTSTEP) return smoothstep(def(r1, 0.0), def(r2, 1.0), a0);          // softstep
    if (id == FN_PULSE) return step(def(r1, 0.25), a0) * (1.0 - step(def(r2, 0.75), a0));  // pulse
    if (id == FN_SOFTPULSE) {                                                                   // softpulse
        float e0 = def(r1, 0.25), e1 = def(r2, 0.75), w = max(def(r3, 0.05), 1e-6);
        return smoothstep(e0 - w, e0 + w, a0) * (1.0 - smoothstep(e1 - w, e1 + w, a0));
    }
    if (id == FN_POW) return pow(max(a0, 0.0), def(r1, 2.0));                         // pow
    if (id == FN_POWMIX) return mix(a0, pow(max(a0, 0.0), def(r1, 2.0)), def(r2, 0.5));  // powmix
    if (id == FN_SIN) return 0.5 + 0.5 * sin(TAU * (a0 * def(r1, 1.0) + def(r2, 0.0)));  // sin
    if (id == FN_HSIN) return abs(sin(PI * a0 * def(r1, 1.0)));                        // hsin
    if (id == FN_NOISE) return hash1(floor(a0 * def(r1, 64.0)));                        // noise
    if (id == FN_CNOISE) return hash2(floor(vec2(a0, def(r1, 0.0)) * def(r2, 64.0)));  // cnoise
    if (id == FN_VNOISE) return value_noise(vec2(a0, def(r1, 0.0)) * def(r2, 8.0));  // vnoise
    if (id == FN_ANGLE) {                                                                   // angle
        float start = a0, span = max(def(r1, 1.0), 1e-6);
        return clamp(fract(elem_angle(g_e) - start) / span, 0.0, 1.0);
    }
    if (id == FN_DISTANCE) return length(vec2(a0, def(r1, 0.0)));                          // distance
    if (id == FN_CLAMP) return clamp(a0, def(r1, 0.0), def(r2, 1.0));               // clamp
    if (id == FN_CLAMPINV) return 1.0 - clamp(a0, def(r1, 0.0), def(r2, 1.0));         // clampinv
    if (id == FN_REMAP) {                                                                   // remap
        float i0 = def(r1, 0.0), i1 = def(r2, 1.0);
        return clamp((a0 - i0) / (abs(i1 - i0) < 1e-6 ? 1e-6 : i1 - i0), 0.0, 1.0);
    }
    if (id == FN_BLEND) return mix(a0, def(r1, 0.0), smoothstep(0.0, 1.0, def(r2, 0.5)));  // blend
    if (id == FN_MIX) return mix(a0, def(r1, 0.0), def(r2, 0.5));                 // mix
    if (id == FN_MUL) return a0 * def(r1, 1.0);                                       // mul
    if (id == FN_ADD) return a0 + def(r1, 0.0);                                       // add
    if (id == FN_SUB) return a0 - def(r1, 0.0);                                       // sub
    if (id == FN_MADD) return a0 * def(r1, 1.0) + def(r2, 0.0);                    // madd
    if (id == FN_MSUB) return a0 * def(r1, 1.0) - def(r2, 0.0);                    // msub
    if (id == FN_STEPSMOOTH) { float e = def(r1, 0.5), w = def(r2, 0.1); return smoothstep(e - w, e + w, a0); }  // stepsmooth
    if (id == FN_STEPSEAT) {                                                                  // stepseat
        float n = max(def(r1, 4.0), 1.0), x = a0 * n;
        return (floor(x) + smoothstep(0.0, 1.0, fract(x))) / n;
    }
    if (id == FN_STEPSIG) return 1.0 / (1.0 + exp(-def(r1, 10.0) * (a0 - def(r2, 0.5))));  // stepsig
    if (id == FN_QUADBEZIER) { float p = def(r1, 0.5), t = clamp(a0, 0.0, 1.0); return 2.0 * (1.0 - t) * t * p + t * t; }  // quadbezier
    if (id == FN_SHIFT) return fract(a0 + def(r1, 0.0));                               // shift
    if (id == FN_FM) {                                                                  // fm
        float f = def(r1, 1.0), m = def(r2, 0.5);
        return 0.5 + 0.5 * sin(TAU * (a0 * f + m * sin(TAU * a0 * f)));
    }
    if (id == FN_BITMASK) return ((int(a0) & int(def(r1, 1.0))) != 0) ? 1.0 : 0.0;       // bitmask
    return a0;
}

// ---- paint operations ------------------------------------------------------------

vec4 gradient_by(int e, float t) {
    return mix(elem_rgba(e, 0), elem_rgba(e, 1), clamp(t, 0.0, 1.0));
}

vec4 paint_color(int e) {
    int first = paint_op[4 * e];
    if (first == OP_PLAIN_COLOR) return elem_rgba(e, 0);
    if (first >= OP_GRADIENT_X && first <= OP_GRADIENT_Y_E) {
        // The quantity of each gradient short path, from OP_GRADIENT_X on.
        const int refs[7] = int[7](Q_X_V, Q_Y_V, Q_S, Q_F0, Q_V0, Q_T, Q_Y_E);
        return gradient_by(e, quantity(refs[first - OP_GRADIENT_X]));
    }
    if (first < 0) return N_CLR[e] >= 2 ? gradient_by(e, quantity(Q_Y_E)) : elem_rgba(e, 0);
    vec4 result = elem_rgba(e, 0);
    int n_op = 0;
    while (n_op < 4 && paint_op[4 * e + n_op] >= 0) ++n_op;
    for (int k = 0; k < n_op; ++k) {
        int op = paint_op[4 * e + k];
        int base = 4 * (4 * e + k);
        if (op == OP_COLOR || op == OP_COLOR_GRADIENT) {
            // OP_COLOR takes a colour and an alpha, OP_COLOR_GRADIENT two
            // colours, a position between them and an alpha. Colours and
            // numbers are each read by one loop (one copy of the reference
            // code, see resolve_count).
            int n_col = op == OP_COLOR_GRADIENT ? 2 : 1;
            vec4 c[2];
            for (int i = 0; i < n_col; ++i) c[i] = arg_color(paint_op_arg[base + i], i);
            float num[2] = float[2](UNSET, UNSET);
            for (int i = 0; i < n_col; ++i) num[i] = resolve_arg(paint_op_arg[base + n_col + i]);
            vec4 col = c[0];
            float alpha_arg = num[0];
            if (op == OP_COLOR_GRADIENT) {
                col = mix(c[0], c[1], clamp(def(num[0], quantity(Q_Y_E)), 0.0, 1.0));
                alpha_arg = num[1];
            }
            result = vec4(col.rgb, col.a * clamp(def(alpha_arg, 1.0), 0.0, 1.0));
        }
        g_r[k] = result;
    }
    return result;
}

// ---- general shapes ---------------------------------------------------------------

float g_sa[4];  // the shape's arguments, references read (unset stays unset)

float shape_arg(int e, int i, float d) { return def(g_sa[i], d); }

float shape_sdf(int e) {
    vec2 hs = elem_half(e);
    vec2 p = g_px - elem_centre(e);
    float rmax = min(hs.x, hs.y);
    int sh = E_SH[e];
    // One loop reads the arguments the shape uses (see resolve_count).
    int n_arg = sh == SHAPE_RING ? 4 : sh == SHAPE_EQLTRIANGLE ? 2 : sh == SHAPE_RECT || sh == SHAPE_CIRCLE ? 1 : 0;
    for (int i = 0; i < n_arg; ++i) g_sa[i] = resolve_arg(E_SH_ARG[6 * e + i]);
    if (sh == SHAPE_RECT) return sd_box(p, hs, shape_arg(e, 0, 0.0));
    if (sh == SHAPE_CIRCLE) return length(p) - rmax * shape_arg(e, 0, 1.0);
    if (sh == SHAPE_RING) {
        float ro = rmax * shape_arg(e, 0, 1.0);
        float th = ro * clamp(shape_arg(e, 1, 0.2), 0.0, 1.0);
        return sd_arc(p, ro - 0.5 * th, 0.5 * th, shape_arg(e, 2, 0.0), shape_arg(e, 3, 1.0));
    }
    if (sh == SHAPE_EQLTRIANGLE) return sd_eqltriangle(p, rmax * shape_arg(e, 0, 1.0), shape_arg(e, 1, 0.0));
    return sd_box(p, hs, 0.0);
}

// Overlap values: anti-aliasing width, growth, outline width, soft edge.
float shape_cover(int e, float d) {
    float aa = E_AA_OVL[4 * e] > 0.0 ? E_AA_OVL[4 * e] : 1.0;
    d -= E_AA_OVL[4 * e + 1];
    float ow = E_AA_OVL[4 * e + 2];
    if (ow > 0.0) d = abs(d + 0.5 * ow) - 0.5 * ow;
    return coverage(d, aa, max(E_AA_OVL[4 * e + 3], 0.0));
}

vec4 blend_into(vec4 acc, vec4 src, int mode) {  // premultiplied
    if (mode == BLEND_ADD) return vec4(acc.rgb + src.rgb, min(1.0, acc.a + src.a));
    if (mode == BLEND_MULTIPLY) return vec4(acc.rgb * mix(vec3(1.0), src.rgb / max(src.a, 1e-6), src.a), acc.a);
    if (mode == BLEND_ERASE) return acc * (1.0 - src.a);
    return src + acc * (1.0 - src.a);  // BLEND_OVER
}

vec4 shade_general() {
    vec4 acc = vec4(0.0);
    float cov[4] = float[4](0.0, 0.0, 0.0, 0.0);
    // Loop bounds read from the uniforms keep the compiler from unrolling
    // the element and function loops (and copying the paint code 16 times).
    int n_e = 0;
    while (n_e < MAX_NUM_EMB && E_ON[n_e] == 1) ++n_e;
    for (int e = 0; e < n_e; ++e) {
        g_e = e;
        fill_quantities(e);
        g_sdf = shape_sdf(e);
        set_depth(e, g_sdf);
        cov[e] = shape_cover(e, g_sdf);
        for (int j = 0; j < 4; ++j) g_f[j] = 0.0;
        int n_f = 0;
        while (n_f < MAX_NUM_PAINT_FN && paint_fn[4 * e + n_f] >= 0) ++n_f;
        for (int j = 0; j < n_f; ++j) g_f[j] = paint_function(paint_fn[4 * e + j], 4 * (4 * e + j));
        for (int k = 0; k < 4; ++k) g_r[k] = vec4(0.0);
        float c = cov[e];
        int stop = E_STOP[e];
        if (stop >= 0 && stop < e) c *= cov[stop];
        if (c <= 0.0) continue;
        vec4 pc = paint_color(e);
        float a = clamp(pc.a * c * E_ALPHA[e], 0.0, 1.0);
        acc = blend_into(acc, vec4(pc.rgb * a, a), blend_type[e]);
    }
    return acc;
}

// ---- the plain program -------------------------------------------------------------

// One element: a rectangle (or no shape) or a disc whose argument is a plain
// number, painted one colour or a two-colour gradient by x, y, s, v0, t or
// y.e (also the paint of two colours without operations), blended normally
// or added. The box render view picks
// this program for such an element; backdrops, panels, plot backgrounds and
// frames are drawn with it and cover most of a frame. It holds none of the
// general code: a software rasteriser runs every branch of a program for
// every pixel, so what a program contains is what each of its pixels costs.
vec4 shade_plain() {
    vec2 hs = elem_half(0);
    vec2 p = g_px - elem_centre(0);
    float a0 = E_SH_ARG[0];
    float d = E_SH[0] == SHAPE_CIRCLE ? length(p) - min(hs.x, hs.y) * def(a0, 1.0)
                                      : sd_box(p, hs, E_SH[0] == SHAPE_RECT ? def(a0, 0.0) : 0.0);
    float c = shape_cover(0, d);
    if (c <= 0.0) discard;
    vec4 col = v_c0;
    int op = paint_op[0];
    if (op != OP_PLAIN_COLOR) {
        float t = (g_px.y - E_Y[0]) / max(E_H[0], 1e-3);  // OP_GRADIENT_Y_E and no operation
        if (op == OP_GRADIENT_X) t = (g_px.x - V_X) / max(V_W, 1e-3);
        if (op == OP_GRADIENT_Y) t = (g_px.y - V_Y) / max(V_H, 1e-3);
        if (op == OP_GRADIENT_S) t = -d / max(min(hs.x, hs.y), 1e-3);
        if (op == OP_GRADIENT_V0) t = val[0];
        if (op == OP_GRADIENT_T) t = tm_sec;
        col = mix(v_c0, v_c1, clamp(t, 0.0, 1.0));  // one colour: v_c1 is v_c0
    }
    float a = clamp(c * E_ALPHA[0] * col.a, 0.0, 1.0);
    return vec4(col.rgb * a, a);
}

// ---- hint programs -------------------------------------------------------------------

float aa_width() { return E_AA_OVL[0] > 0.0 ? E_AA_OVL[0] : 1.0; }

vec4 over(vec4 acc, vec3 rgb, float a) { return vec4(rgb * a, a) + acc * (1.0 - a); }
// A colour with its own alpha over the accumulated colour, at a coverage.
vec4 over(vec4 acc, vec4 c, float cover) { return over(acc, c.rgb, c.a * cover); }

// A knob ring of element 0: the track over the whole sweep and the value arc
// (from the start, or from the top when the view is bipolar).
vec4 knob_ring(vec4 acc, float ro, float th, float v, vec4 track, vec4 fill) {
    const float start = 0.625, sweep = 0.75;
    vec2 p = g_px - elem_centre(0);
    float ra = ro - 0.5 * th, rb = 0.5 * th, aa = aa_width();
    if (abs(length(p) - ra) > rb + aa) return acc;  // off the band: no arc reaches here
    acc = over(acc, track, coverage(sd_arc(p, ra, rb, start, sweep), aa, 0.0));
    v = clamp(v, 0.0, 1.0);
    float s0 = start, sw = v * sweep;
    if (value_range_mode == RANGE_BIPOLAR) {
        float d = (v - 0.5) * sweep;
        s0 = d >= 0.0 ? 0.0 : d;
        sw = abs(d);
    }
    if (sw > 1e-4) acc = over(acc, fill, coverage(sd_arc(p, ra, rb, s0, sw), aa, 0.0));
    return acc;
}

// Hint arguments are plain numbers; a reference or an unset one takes the default.
float hint_arg(float a, float d) { return (a < UNSET_BELOW || a > REF_ABOVE) ? d : a; }

vec4 shade_hint(int hint) {
    g_e = 0;
    vec2 hs = elem_half(0);
    vec2 p = g_px - elem_centre(0);
    float rmax = min(hs.x, hs.y);
    float aa = aa_width();
    int n = N_CLR[0];
    vec4 c0 = v_c0, c1 = v_c1, c2 = v_c2;
    vec4 acc = vec4(0.0);
    if (hint == kShaderHint_Panel || hint == kShaderHint_RoundRect) {
        float def_r = hint == kShaderHint_Panel ? min(rmax * 0.08, 8.0) : rmax * 0.4;
        float r = hint_arg(E_SH_ARG[0], def_r);
        float d = sd_box(p, hs, r);
        if (d > 0.5 * aa) discard;
        float t = clamp((g_px.y - E_Y[0]) / max(E_H[0], 1e-3), 0.0, 1.0);
        vec4 fill = n >= 2 ? mix(c0, c1, t) : c0;
        acc = over(acc, fill, coverage(d, aa, 0.0));
        if (n >= 3) acc = over(acc, c2, coverage(abs(d + 0.5) - 0.5, aa, 0.0));
    } else if (hint == kShaderHint_RoundDualRect) {
        float r = hint_arg(E_SH_ARG[0], rmax * 0.4);
        float d = sd_box(p, hs, r);
        float v = clamp(val[0], 0.0, 1.0);
        bool vertical = E_H[0] > E_W[0];
        float pos = vertical ? (E_Y[0] + E_H[0] - g_px.y) / max(E_H[0], 1e-3) : (g_px.x - E_X[0]) / max(E_W[0], 1e-3);
        float len = vertical ? E_H[0] : E_W[0];
        float lo = 0.0, hi = v;
        if (value_range_mode == RANGE_BIPOLAR) { lo = min(0.5, v); hi = max(0.5, v); }
        // distance along the axis to the filled span, in pixels
        float dv = max(lo - pos, pos - hi) * len;
        float cover = coverage(d, aa, 0.0);
        acc = over(acc, c0, cover);
        acc = over(acc, c1, cover * coverage(dv, aa, 0.0));
    } else {
        float th = rmax * clamp(hint_arg(E_SH_ARG[0], 0.14), 0.02, 1.0);
        float ro = rmax - 0.5 * aa;
        vec4 fill = n >= 2 ? c1 : vec4(mix(c0.rgb, vec3(1.0), 0.5), c0.a);
        acc = knob_ring(acc, ro, th, val[0], c0, fill);
        if (hint == kShaderHint_KnobDualRing) {
            float ri = ro - th * 1.6;
            acc = knob_ring(acc, ri, th * 0.8, val[1], c0, n >= 3 ? c2 : fill);
        }
    }
    return acc * clamp(E_ALPHA[0], 0.0, 1.0);
}

void main() {
    g_px = vec2(gl_FragCoord.x, W_H - gl_FragCoord.y);
    for (int j = 0; j < 4; ++j) { g_f[j] = 0.0; g_r[j] = vec4(0.0); }
    g_sdf = 0.0;
    g_e = 0;
    vec4 acc;
#if SHADER_HINT == kShaderHint_None
    acc = shade_general();
#elif SHADER_HINT == kShaderHint_Plain
    acc = shade_plain();
#else
    if (E_ON[0] != 1) discard;
    acc = shade_hint(SHADER_HINT);
#endif
    float a = acc.a * clamp(alpha, 0.0, 1.0);
    if (a <= 0.0) discard;
    frag_color = vec4(acc.rgb / max(acc.a, 1e-6), a);
}

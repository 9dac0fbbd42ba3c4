#pragma once
// A GL 3.3 core context under Xvfb with a window whose shader library is
// built from the product's shader files, a host window of the framebuffer's
// size (so the programs place shapes in its pixels), and box render views
// over properties set in code.

#include "render/RV_Paint.h"
#include "render/Render_Wnd.h"
#include "render/RenderView.h"
#include "support/GL_Test_Context.h"
#include "support/Temp_Dir.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

using namespace QEV::UI;

struct Sized_Host : UI_Wnd_I {
    int32_t w = 0, h = 0;
    void send_param_value_to_host(int32_t, double) override {}
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
};

/// One box render view of its own owner view, with up to four elements.
struct Box_Scene {
    explicit Box_Scene(UI_Wnd& wnd) : view(&wnd) {
        view.name = "box";
        box.set_owner_wnd(&wnd);
        box.set_owner(&view);
    }
    /// Adds an element filling the rectangle (pixels, UI scale 1) in colour
    /// `c0` (and `c1` when given), painted with the "color" operation.
    RV_Prop_Box& add(float x, float y, float w, float h, Color4 c0, Color4 c1 = {-1, 0, 0, 0}) {
        auto p = std::make_unique<RV_Prop_Box>();
        p->pos = {x - view.pos[0], y - view.pos[1]};
        p->size = {w, h};
        p->colors.count = c1[0] < 0 ? 1 : 2;
        p->colors.adj[0] = c0;
        if (c1[0] >= 0) p->colors.adj[1] = c1;
        p->paint.op[0] = k_op_color;
        ctx.elem[props.size()] = p.get();
        props.push_back(std::move(p));
        return *props.back();
    }
    bool draw() { return box.run(ctx); }

    UI_View view;
    RV_Box box;
    Render_Ctx ctx;
    std::vector<std::unique_ptr<RV_Prop_Box>> props;
};

struct Shader_Fixture : testing::Test {
    static constexpr int32_t W = 320, H = 200;
    testsupport::GL_Test_Context gl{W, H, testsupport::GL_Test_Context::Profile::core_3_2};
    Sized_Host host;
    testsupport::Temp_Dir cache;
    Render_Wnd wnd;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        host.w = W;
        host.h = H;
        wnd.set_host(&host);
        wnd.shader_dir = ORVA_TEST_SHADER_DIR;
        wnd.shader_cache_dir = cache.path();
        gl.bind();
        gl.clear(0, 0, 0, 0);
    }
    void TearDown() override { wnd.release_gl(); }

    /// 0xAARRGGBB at (x, y), top-left origin.
    uint32_t pixel(const std::vector<uint32_t>& px, int32_t x, int32_t y) const {
        return px[static_cast<std::size_t>(y * W + x)];
    }
};

inline int32_t alpha_of(uint32_t p) { return static_cast<int32_t>(p >> 24); }
inline int32_t chan(uint32_t p, int32_t i) { return static_cast<int32_t>((p >> (16 - 8 * i)) & 0xff); }

/// The 8-bit RGB of an HSL colour.
inline std::array<int32_t, 3> rgb8(const Color4& hsl) {
    Color4 rgb;
    hsl_to_rgb(rgb, hsl);
    return {static_cast<int32_t>(rgb[0] * 255.0f + 0.5f), static_cast<int32_t>(rgb[1] * 255.0f + 0.5f),
            static_cast<int32_t>(rgb[2] * 255.0f + 0.5f)};
}

/// Opaque and within `tol` of `rgb` on every channel.
inline testing::AssertionResult is_colour(uint32_t p, std::array<int32_t, 3> rgb, int32_t tol = 3) {
    bool ok = alpha_of(p) == 255;
    for (int32_t i = 0; i < 3; ++i) ok = ok && std::abs(chan(p, i) - rgb[static_cast<std::size_t>(i)]) <= tol;
    if (ok) return testing::AssertionSuccess();
    char buf[96];
    std::snprintf(buf, sizeof buf, "pixel %08X, expected FF%02X%02X%02X", p, rgb[0], rgb[1], rgb[2]);
    return testing::AssertionFailure() << buf;
}

} // namespace rendertest

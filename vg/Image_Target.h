#pragma once
// A composite target that blends each flush over an image of its own, as the
// GL target blends over the framebuffer. For tests and off-screen drawing.

#include "vg/Composite_Target.h"

#include <vector>

namespace vg {

class Image_Target final : public I_Composite_Target {
public:
    void frame_size(float width, float height, float pixel_ratio, int32_t& out_w, int32_t& out_h) override;
    void composite(const Surface_View& image, const Rect_I& dirty, int32_t layer, Frame_Stats& stats) override;
    Image_View image() const override;
    void clear_image(uint32_t argb) override;

private:
    std::vector<uint32_t> pixels_;
    int32_t width_ = 0, height_ = 0;
};

} // namespace vg

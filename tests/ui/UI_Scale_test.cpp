// Window size and UI scale against a started core (the scale preference
// lives in the core's parameter table).

#include "UI_Fakes.h"

#include "../core/Core_Fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace uitest;

class Scale_Wnd : public Test_Wnd {
public:
    void on_wnd_resize_done() override { ++layout_passes; }
    int layout_passes = 0;
};

class UiScale : public testing::Test {
protected:
    coretest::Started_Core started;
    QEV::CORE::Core& core = *started.core;
    Fake_Host host;
    std::unique_ptr<Scale_Wnd> wnd = std::make_unique<Scale_Wnd>();

    void SetUp() override {
        wnd->set_core(&core);
        wnd->set_host(&host);
        core.set_ui_wnd(wnd.get());
        core.display_scale = 1.0f;
        core.ui_aspect_inv = 0.625f;
        wnd->add(make_view(wnd.get(), "v", 0, {10, 10}, {100, 50}));
        wnd->build();
        host.resizes.clear();
        wnd->layout_passes = 0;
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        wnd.reset();
        testing::internal::GetCapturedStdout();
    }
    float v() const { return wnd->get_ui_scale_param(); }
};

TEST_F(UiScale, SizesFollowDisplayAndWindowScale) {
    core.display_scale = 1.25f;
    core.ui_aspect_inv = 0.62f;
    EXPECT_EQ(wnd->get_width(0), 1250);
    EXPECT_EQ(wnd->get_height(0), 775);
    EXPECT_EQ(wnd->get_width(1), 1000);  // flag 1 ignores the display scale
    EXPECT_FLOAT_EQ(wnd->get_ui_scale(0), 1.25f);
    EXPECT_FLOAT_EQ(wnd->get_ui_scale(1), 1.0f);
}

TEST_F(UiScale, StoredScaleIsSnappedAndClamped) {
    struct Case {
        float in, stored;
    } cases[] = {{1.234f, 1.23f}, {0.05f, 0.1f}, {7.0f, 5.0f}, {NAN, 0.1f}, {0.994f, 0.99f}, {2.5f, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        wnd->set_ui_scale_val(c.in);
        EXPECT_FLOAT_EQ(v(), c.stored);
    }
}

TEST_F(UiScale, HostResizes) {
    wnd->set_ui_scale_by_size(1000, 625, true);  // the size it has
    EXPECT_FLOAT_EQ(v(), 1.0f);
    EXPECT_TRUE(host.resizes.empty());
    EXPECT_EQ(wnd->layout_passes, 0);

    // Only the width sets the scale; a height off the ratio makes the window
    // ask the host for its own size.
    wnd->set_ui_scale_by_size(1300, 100, true);
    EXPECT_FLOAT_EQ(v(), 1.3f);
    ASSERT_EQ(host.resizes.size(), 1u);
    // 1000 x 1.3f x 0.625 = 812.49..., the float scale being just below 1.3.
    EXPECT_EQ(host.resizes[0], (std::pair<int32_t, int32_t>{1300, 812}));
    EXPECT_TRUE(wnd->find_view("v")->hit_test(13 + 130, 13 + 65));  // laid out at the new scale

    // A minimised window reports 0 x 0: the preference keeps its scale.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 500}, std::pair{800, 0}, std::pair{-5, -5}}) {
        wnd->set_ui_scale_by_size(w, h, true);
        EXPECT_FLOAT_EQ(v(), 1.3f);
    }
}

TEST_F(UiScale, OffsetScaleMultipliesAndLaysOut) {
    wnd->offset_ui_scale(0.1f);
    EXPECT_FLOAT_EQ(v(), 1.1f);
    EXPECT_EQ(wnd->layout_passes, 1);
    wnd->set_ui_scale_val(0.1f);
    wnd->offset_ui_scale(-0.1f);  // 0.09 is clamped back to 0.1, the pass still runs
    EXPECT_FLOAT_EQ(v(), 0.1f);
    EXPECT_EQ(wnd->layout_passes, 2);
    // The scale list parameter follows the stored value.
    wnd->set_ui_scale_and_resize(1.5f, 0);
    EXPECT_FLOAT_EQ(core.params().at(static_cast<uint32_t>(core.core_param(QEV::CORE::grp_ui_sh,
                                                                         QEV::CORE::pref_ui_wnd_scale_list)))
                        .get_plain_value(),
                    1.5f);
}

} // namespace

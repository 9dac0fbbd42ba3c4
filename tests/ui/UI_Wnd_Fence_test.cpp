// Closing the window while timer 0 and the audio thread still call it: no
// thread reaches a view once the window began its destruction, and the audio
// thread never waits. Meaningful under AddressSanitizer and ThreadSanitizer
// (ORVA_SANITIZE=address / thread).

#include "UI_Fakes.h"

#include "../core/Core_Fixture.h"
#include "foundation/Thread_Role.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace uitest;
using QEV::CORE::Core;

class Fence_Wnd : public UI_Wnd {
public:
    explicit Fence_Wnd(Core& core) {
        set_core(&core);
        std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
        for (int32_t i = 0; i < 50; ++i) {
            auto v = make_view(this, "v", i % 10, {0, 0}, {10, 10});
            v->name = v->str_id = format_id(i);
            v->param_names = {"in_gain"};
            built.emplace_back(v->name, std::move(v));
        }
        register_views(std::move(built));
        opened.store(1);
    }
    ~Fence_Wnd() override { close(); }  // before this class' members go
    void update_param_view(UI_View* v, int32_t) override {
        v->view_value += 1.0f;  // a view's memory, as a real refresh touches it
        refreshes.fetch_add(1, std::memory_order_relaxed);
    }
    void on_product_param_changed(int32_t) override {
        for (UI_View* v : get_views()) v->param_slot = 0;
    }
    static sz::string format_id(int32_t i) { return sz::string("v") + sz::string(std::to_string(i)); }
    std::atomic<int64_t> refreshes{0};
};

TEST(UiWndFence, ClosingWhileTimerAndAudioThreadsRun) {
    coretest::Started_Core started;
    Core& core = *started.core;
    const int32_t gain = core.params().find_index("in_gain", false);
    ASSERT_GE(gain, 0);
    auto* wnd = new Fence_Wnd(core);
    core.set_ui_wnd(wnd);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> timer_rounds{0}, audio_rounds{0};
    // Timer 0: the update procedures and an information parameter's refresh,
    // each through the core's use of the window.
    std::thread timer([&] {
        while (!stop.load()) {
            core.run_update_procs();
            if (Core::UI_Use use(core); auto* w = use.get()) {
                w->update_param_views(gain);
                w->on_param_changed(gain);
            }
            timer_rounds.fetch_add(1);
        }
    });
    // The audio thread: a host-driven change reaches the window only as a
    // queued mark.
    std::thread audio([&] {
        const util::Audio_Thread_Scope is_audio;
        while (!stop.load()) {
            if (Core::UI_Use use(core); auto* w = use.get()) {
                w->update_param_views(gain);
                w->on_param_changed(gain);
            }
            audio_rounds.fetch_add(1);
        }
    });
    while (timer_rounds.load() < 50 || audio_rounds.load() < 50) {
        wnd->render_ui();  // drains the audio thread's marks on the UI thread
        std::this_thread::yield();
    }
    testing::internal::CaptureStdout();
    delete wnd;  // both threads still running
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(core.ui_wnd(), nullptr);
    const int64_t t = timer_rounds.load(), a = audio_rounds.load();
    while (timer_rounds.load() < t + 50 || audio_rounds.load() < a + 50) std::this_thread::yield();
    stop = true;
    timer.join();
    audio.join();
}

TEST(UiWndFence, AudioThreadChangesRunOnTheUiThreadAtTheNextFrame) {
    coretest::Started_Core started;
    Core& core = *started.core;
    const int32_t gain = core.params().find_index("in_gain", false);
    auto wnd = std::make_unique<Fence_Wnd>(core);
    core.set_ui_wnd(wnd.get());
    std::thread audio([&] {
        const util::Audio_Thread_Scope is_audio;
        wnd->update_param_views(gain);
        wnd->update_param_views(-1);
    });
    audio.join();
    EXPECT_EQ(wnd->refreshes.load(), 0);  // nothing touched a view on that thread
    wnd->render_ui();
    EXPECT_EQ(wnd->refreshes.load(), 50);  // every view once: the whole refresh covers the index
    wnd->render_ui();
    EXPECT_EQ(wnd->refreshes.load(), 50);
    testing::internal::CaptureStdout();
    wnd.reset();
    testing::internal::GetCapturedStdout();
}

} // namespace

// The standalone program's start-up and shutdown order, with a recording
// audio device layer: the phases in order, the preference and state files
// read and written, nothing left running after close.

#include "app/App_Startup.h"
#include "app/App_Test_Core.h"
#include "app/Jack_Server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace apptest {
namespace {

using namespace QEV::CORE;
using coretest::Param;
namespace fs = std::filesystem;

using Events = std::vector<std::string>;

// Adds its close to the shared event list, which it holds by reference, so the list has to outlive
// it.
class Recording_DSP : public coretest::Fake_DSP {
public:
    explicit Recording_DSP(Events& ev) : ev_(ev) {}
    void close() override {
        ev_.push_back("dsp closed");
        Fake_DSP::close();
    }

private:
    Events& ev_;
};

/// A layer with two drivers that records what is asked of it.
class Recording_AudioIO : public I_AudioIO {
public:
    explicit Recording_AudioIO(Events& ev) : ev_(ev) {}
    ~Recording_AudioIO() override { ev_.push_back("audio layer destroyed"); }
    // The event tells whether the call came at the right moment. With folders set and the core not
    // yet initialised it reads "audio init"; in any other state it reads "audio init?", which no
    // expected list contains, so the test fails.
    bool init() override {
        // The folders are known (the log is set up), the parameters are not.
        ev_.push_back(core && !core->folder(root_dir).empty() && !core->initialised() ? "audio init" : "audio init?");
        AudioIO_Driver alsa;
        alsa.inputs["hw:0"] = {1, 0, sz::string("hw:0"), 2};
        alsa.outputs["hw:0"] = {1, 0, sz::string("hw:0"), 2};
        drivers["ALSA"] = alsa;
        AudioIO_Driver jack;
        jack.inputs["system"] = {4, 1, sz::string("system"), 2};
        jack.outputs["system"] = {4, 1, sz::string("system"), 2};
        drivers["JACK"] = jack;
        return true;
    }
    bool open_stream() override {
        ev_.push_back("stream opened");
        open_ = true;
        return true;
    }
    bool start_stream() override { return open_; }
    bool stop_stream(bool) override { return true; }
    bool close_stream() override {
        // Closing a stream that is not open adds no event, so a repeated close during shutdown
        // does not change the recorded order.
        if (!open_) return false;
        ev_.push_back("stream closed");
        open_ = false;
        return true;
    }
    bool is_stream_open() const override { return open_; }
    bool reset_stream() override { return open_; }

private:
    Events& ev_;
    bool open_ = false;
};

class Phase_Core : public App_Test_Core {
public:
    explicit Phase_Core(Events& ev) : ev_(ev) {}
    // close is called here, while this class's members still exist and virtual calls still reach
    // its overrides. The event is added first, so "dsp closed" follows "core closes".
    ~Phase_Core() override {
        ev_.push_back("core closes");
        close();
    }
    // The phases are recognised by what the core calls in them: this function stands for
    // init_path, create_dsp for init, and the first run of the wrapped update function for
    // post_init.
    void impl_init_info() override {
        ev_.push_back("init_path");
        App_Test_Core::impl_init_info();
    }
    QEV::DSP::I_DSP* create_dsp() override {
        ev_.push_back("init");
        auto* d = new Recording_DSP(ev_);
        fake_dsp = d;
        return d;
    }
    void impl_init_param() override {
        App_Test_Core::impl_init_param();
        // The first run of the update procedures is post_init's; the rate
        // it runs with is kept.
        auto& fn = upd_proc(coretest::k_proc_hc).fn(0);
        // inner is a copy of the function taken before the assignment replaces it, so the call at
        // the end reaches the original and not this wrapper again.
        fn.f1 = [this, inner = fn.f1](int i) {
            if (!procs_ran_) {
                procs_ran_ = true;
                ev_.push_back("post_init");
                rate_at_post_init = audio.sample_rate;
            }
            inner(i);
        };
    }
    // Marks made before post_init or by another source, such as the UI, are passed on without an
    // event, and state_seen_ keeps the event to the first match.
    void mark_param_updates(int32_t index, int32_t source) override {
        // Only the state file holds "module" values, applied with source 0.
        if (procs_ran_ && !state_seen_ && source == k_src_core && index == module(1)) {
            state_seen_ = true;
            ev_.push_back("state files");
        }
        App_Test_Core::mark_param_updates(index, source);
    }

    double rate_at_post_init = 0.0;

private:
    Events& ev_;
    bool procs_ran_ = false;
    bool state_seen_ = false;
};

/// One run of the program: start-up, an optional action, shutdown.
struct Program_Run {
    // Declared first and so destroyed last: the core and the audio layer refer to it and add
    // events from their destructors.
    Events ev;
    std::unique_ptr<Phase_Core> core = std::make_unique<Phase_Core>(ev);
    std::unique_ptr<Recording_AudioIO> io = std::make_unique<Recording_AudioIO>(ev);
    coretest::Fake_UI_Wnd wnd;
    bool started = false;

    void start() {
        // Keeps the start's log out of the test report. Each capture has to be ended before the
        // next begins, since GoogleTest allows one per stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        started = start_app_core(*core, *io);
        // Done even when the start failed, so the missing-skin test also gets "ui created" and can
        // go through the same stop().
        core->set_ui_wnd(&wnd);
        core->on_ui_created();
        ev.push_back("ui created");
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    void set(UI_SH key, int32_t item) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        core->ui_sh(key).select_item(item);
        core->flush_param_changes(core->ui_sh_index(key), k_src_ui);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    void stop() {
        testing::internal::CaptureStdout();
        // The order matters: the stream is closed while core and layer both exist, then the layer
        // goes, and the core goes last, after it was told that the UI has closed.
        stop_app_audio(*core, *io);
        io.reset();
        core->on_ui_closed();
        ev.push_back("ui closed");
        core.reset();
        testing::internal::GetCapturedStdout();
    }
};

TEST(App_Startup, PhasesInOrderAndFilesKeptBetweenRuns) {
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env(dir);
    coretest::write_skin(dir);
    const std::string state_dir = dir / "data/Vantrel/product/ORVA/state";
    // Taken before any core exists, as the figure to return to after both runs.
    const int threads_before = thread_count();
    {
        Program_Run first;
        first.start();
        ASSERT_TRUE(first.started);
        // The user picks JACK, 96000 Hz and a gain, and streams.
        Param& driver = first.core->ui_sh(ui_audio_driver_type);
        ASSERT_EQ(driver.get_item_count(), 2);
        // Item 1 is JACK, as the display text in the second run confirms.
        first.set(ui_audio_driver_type, 1);
        first.set(ui_audio_sample_rate, 3);
        first.core->params().at(static_cast<uint32_t>(first.core->module(1))).set_value(0.25f);
        // Streaming is left on when the run stops, so item 0 in the second run shows that this
        // choice is not brought back.
        first.set(ui_audio_stream_on, 1);
        ASSERT_TRUE(first.io->is_stream_open());
        first.stop();
        // There is no "state files" event because the folder is new and holds no state yet; the
        // second run, which finds the files written here, has it after "post_init".
        EXPECT_EQ(first.ev, (Events{"init_path", "audio init", "init", "post_init", "ui created", "stream opened",
                                    "stream closed", "audio layer destroyed", "ui closed", "core closes",
                                    "dsp closed"}));
    }
    for (const char* f : {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml", "/state.yaml"})
        EXPECT_TRUE(fs::exists(state_dir + f)) << f;
    for (const char* f : {"/pref_plg.yaml", "/state_app.yaml"}) EXPECT_FALSE(fs::exists(state_dir + f)) << f;

    Program_Run second;
    second.start();
    Phase_Core& c = *second.core;
    EXPECT_EQ(second.ev, (Events{"init_path", "audio init", "init", "post_init", "state files", "ui created"}));
    // The update procedures first run at the fixed start rate, whatever rate the preferences hold.
    EXPECT_DOUBLE_EQ(c.rate_at_post_init, k_app_start_sample_rate);
    // The audio settings come back from the preferences, the gain from the
    // state; streaming never starts by itself.
    EXPECT_EQ(std::string(c.ui_sh(ui_audio_driver_type).get_display_text()), "JACK");
    EXPECT_EQ(std::string(c.ui_sh(ui_input_audio_device).get_display_text()), "system");
    EXPECT_EQ(c.ui_sh(ui_audio_sample_rate).cur.list_index, 3);
    EXPECT_FLOAT_EQ(c.params().at(static_cast<uint32_t>(c.module(1))).cur.value, 0.25f);
    EXPECT_EQ(c.ui_sh(ui_audio_stream_on).cur.list_index, 0);
    EXPECT_FALSE(second.io->is_stream_open());
    second.stop();
    EXPECT_EQ(thread_count_settled(threads_before), threads_before);
}

TEST(App_Startup, MissingSkinStartsWithoutStateAndSavesNothing) {
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env(dir);
    // The content is a marker: finding it unchanged at the end shows that a failed start does not
    // overwrite the user's state.
    const std::string state = dir.write("data/Vantrel/product/ORVA/state/state.yaml", "user: file\n");
    coretest::No_Factory_Data no_data(dir);
    Program_Run run;
    run.start();
    EXPECT_FALSE(run.started);
    // The start fails before a DSP is created, so neither "init" nor "post_init" appears.
    EXPECT_EQ(run.ev, (Events{"init_path", "audio init", "ui created"}));
    run.stop();
    EXPECT_EQ(testsupport::read_all(state), "user: file\n");
    EXPECT_FALSE(fs::exists(dir / "data/Vantrel/product/ORVA/state/pref.yaml"));
}

} // namespace
} // namespace apptest

// The shared start-up sequence when one of its steps throws: the exception
// reaches the deliverable, and the core is left unlinked with timer 0 still,
// so nothing points at a core its owner is about to delete and deleting it
// ends every thread it made.

#include "core/Core_Startup.h"
#include "core/Core_Fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace coretest {
namespace {

enum class Fail_At { audio_init, after_paths, init, post_init, state_files };

struct Failure {
    const char* name;
    Fail_At at;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

/// Throws from the step the test names.
class Failing_Core : public Test_Core {
public:
    explicit Failing_Core(Fail_At at) : at_(at) {}
    QEV::DSP::I_DSP* create_dsp() override {
        if (at_ == Fail_At::init) throw std::runtime_error("init");
        return Test_Core::create_dsp();
    }
    void mark_param_updates(int32_t index, int32_t source) override {
        // Only the state file load marks with source 0 once timer 0 runs.
        if (at_ == Fail_At::state_files && source == k_src_core && timers().is_running(k_timer_update))
            throw std::runtime_error("state files");
        Test_Core::mark_param_updates(index, source);
    }

private:
    Fail_At at_;
};

class Failing_AudioIO : public I_AudioIO {
public:
    explicit Failing_AudioIO(bool fail) : fail_(fail) {}
    bool init() override {
        if (fail_) throw std::runtime_error("audio init");
        return true;
    }
    bool open_stream() override { return false; }
    bool start_stream() override { return false; }
    bool stop_stream(bool) override { return true; }
    bool close_stream() override { return false; }
    bool is_stream_open() const override { return false; }
    bool reset_stream() override { return false; }

private:
    bool fail_;
};

class Failing_Host : public I_AudioPlugin {
public:
    int32_t get_latency() const override { return 0; }
    void set_latency(int32_t) override {}
    double get_host_sample_rate() const override { throw std::runtime_error("post_init"); }
    int32_t get_host_block_size() const override { return 512; }
};

/// A first run whose close writes the state file the failing run reads.
void save_state_file() {
    Test_Core core;
    Start_Hooks hooks;
    ASSERT_TRUE(start_core(core, hooks));
    core.params().at(static_cast<uint32_t>(core.module(1))).set_value(0.25f);
    close_core_ui(core, nullptr);
    EXPECT_TRUE(close_core(core).empty());
}

class Failed_Start : public testing::TestWithParam<Failure> {};

TEST_P(Failed_Start, LeavesTheCoreUnlinkedWithTimersStill) {
    const Fail_At at = GetParam().at;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const int threads_before = testsupport::thread_count();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (at == Fail_At::state_files) save_state_file();

    auto core = std::make_unique<Failing_Core>(at);
    // The standalone's links, or for the post_init case a plug-in's host
    // (whose rate post_init reads).
    Failing_AudioIO io(at == Fail_At::audio_init);
    Failing_Host host;
    Start_Hooks hooks;
    if (at == Fail_At::post_init) hooks.plugin_host = &host;
    else hooks.audio_io = &io;
    hooks.start_sample_rate = 48000.0;
    hooks.after_paths = [at](Core&) {
        if (at == Fail_At::after_paths) throw std::runtime_error("after paths");
    };
    EXPECT_THROW((void)start_core(*core, hooks), std::runtime_error);

    EXPECT_EQ(core->audio_io, nullptr);
    EXPECT_EQ(core->plugin_host, nullptr);
    EXPECT_EQ(io.core, nullptr);
    EXPECT_FALSE(core->timers().is_running(Core::k_timer_update));
    core.reset();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::thread_count_settled(threads_before), threads_before);
}

INSTANTIATE_TEST_SUITE_P(Steps, Failed_Start,
                         testing::Values(Failure{"audio_init", Fail_At::audio_init},
                                         Failure{"after_paths", Fail_At::after_paths}, Failure{"init", Fail_At::init},
                                         Failure{"post_init", Fail_At::post_init},
                                         Failure{"state_files", Fail_At::state_files}),
                         [](const testing::TestParamInfo<Failure>& i) { return std::string(i.param.name); });

} // namespace
} // namespace coretest

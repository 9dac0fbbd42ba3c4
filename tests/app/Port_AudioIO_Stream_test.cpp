// The audio device layer on a real stream: a JACK server with its dummy
// driver, started by each test, and the test product core behind the stream.

#include "app/App_Startup.h"
#include "app/App_Test_Core.h"
#include "app/Jack_Server.h"
#include "app/Port_AudioIO.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace apptest {
namespace {

using namespace QEV::CORE;
using coretest::Param;

constexpr const char* k_jack_driver = "JACK Audio Connection Kit";
constexpr const char* k_jack_device = "system";
/// The program's client on the server (its ports are in_0, out_0, ...).
constexpr const char* k_stream_client = "OrvaStudio";

class Jack_Stream : public ::testing::Test {
protected:
    void SetUp() override {
        threads_before_ = thread_count();
        server_ = std::make_unique<Jack_Server>();
        ASSERT_TRUE(server_->error().empty()) << server_->error();
    }

    /// Points the settings at the JACK server's duplex device.
    static void use_jack_device(Port_AudioIO& io, double rate, int32_t frames) {
        auto it = io.drivers.find(k_jack_driver);
        ASSERT_NE(it, io.drivers.end()) << "the audio library does not see the JACK server";
        const AudioIO_Driver& d = it->second;
        ASSERT_EQ(d.inputs.count(k_jack_device), 1u);
        ASSERT_EQ(d.outputs.count(k_jack_device), 1u);
        io.settings.input_device = d.inputs.at(k_jack_device).index;
        io.settings.output_device = d.outputs.at(k_jack_device).index;
        io.settings.sample_rate = rate;
        io.settings.frames_per_buffer = frames;
    }

    /// Waits for `n` more blocks than `from` to reach the core.
    static bool blocks_arrive(App_Test_Core& core, int64_t from, int64_t n = 20) {
        return wait_until([&] { return core.blocks() >= from + n; });
    }

    /// True when no block reaches the core for a while.
    static bool no_more_blocks(App_Test_Core& core) {
        const int64_t seen = core.blocks();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return core.blocks() == seen;
    }

    std::unique_ptr<Jack_Server> server_;
    int threads_before_ = 0;
};

TEST_F(Jack_Stream, PassThroughStopCloseAndReopen) {
    App_Test_Core core;
    auto io = std::make_unique<Port_AudioIO>();
    io->core = &core;
    ASSERT_TRUE(io->init());
    use_jack_device(*io, 48000.0, 256);
    ASSERT_TRUE(io->open_stream()) << io->last_error_text.c_str();
    EXPECT_EQ(io->last_error_code, 0);
    EXPECT_FALSE(io->open_stream()); // never a second stream over the first
    EXPECT_EQ(io->last_error_code, Port_AudioIO::k_error_stream_open);
    EXPECT_TRUE(io->is_stream_open());
    ASSERT_TRUE(io->start_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(blocks_arrive(core, 0)) << "no block reached the core";
    EXPECT_EQ(core.device_block_size(), 256);
    EXPECT_EQ(core.config_calls.load(), 0); // the audio thread only asks for it
    EXPECT_TRUE(core.run_audio_config_request());
    EXPECT_EQ(core.config_calls.load(), 1);

    {
        // A ramp played into the stream comes back unchanged, channels kept.
        Jack_Probe probe(server_->name(), 16384);
        ASSERT_TRUE(probe.error().empty()) << probe.error();
        ASSERT_TRUE(probe.connect_stream(k_stream_client)) << probe.error();
        ASSERT_TRUE(wait_until([&] { return probe.recorded() == 16384; })) << "the probe recorded nothing";
        const Jack_Probe::Stats st = probe.stats();
        // A server without real-time scheduling can hand a client one stale
        // period after a missed cycle; anything beyond that is a fault.
        EXPECT_LE(st.other, 2u * 256u) << "samples changed on their way through the stream";
        EXPECT_GE(st.ramp, 16384u / 2);
        EXPECT_GE(st.longest_run, 2048u);
    }

    // When stop and close return, no callback runs any more.
    ASSERT_TRUE(io->stop_stream(false)) << io->last_error_text.c_str();
    EXPECT_TRUE(no_more_blocks(core));
    EXPECT_TRUE(io->is_stream_open());
    ASSERT_TRUE(io->close_stream());
    EXPECT_FALSE(io->is_stream_open());
    EXPECT_TRUE(no_more_blocks(core));

    // Reopened with the library's own block size; a reset keeps it running.
    io->settings.frames_per_buffer = 0;
    ASSERT_TRUE(io->open_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(io->start_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(blocks_arrive(core, core.blocks()));
    ASSERT_TRUE(io->reset_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(blocks_arrive(core, core.blocks()));
    ASSERT_TRUE(io->stop_stream(true));
    ASSERT_TRUE(io->close_stream());
    EXPECT_TRUE(no_more_blocks(core));

    // Destroying the layer ends the library and its threads.
    io.reset();
    server_.reset();
    EXPECT_EQ(thread_count_settled(threads_before_), threads_before_);
}

TEST_F(Jack_Stream, UnsuitableRateOrDeviceLeavesAnErrorAndNoStream) {
    App_Test_Core core;
    {
        Port_AudioIO io;
        io.core = &core;
        ASSERT_TRUE(io.init());
        use_jack_device(io, 44100.0, 256); // the server runs at 48000
        EXPECT_FALSE(io.open_stream());
        EXPECT_EQ(io.last_error_code, paInvalidSampleRate);
        EXPECT_FALSE(io.last_error_text.empty());
        EXPECT_FALSE(io.is_stream_open());
        EXPECT_FALSE(io.start_stream());
        // The layer can tell which rates the server's device takes.
        const double rates[] = {44100.0, 48000.0, 96000.0};
        EXPECT_EQ(io.supported_sample_rates(rates), std::vector<double>{48000.0});
    }
    // A device with one input channel cannot give a stereo stream.
    server_.reset();
    server_ = std::make_unique<Jack_Server>(48000, 256, 1);
    ASSERT_TRUE(server_->error().empty()) << server_->error();
    Port_AudioIO io;
    io.core = &core;
    ASSERT_TRUE(io.init());
    use_jack_device(io, 48000.0, 256);
    EXPECT_FALSE(io.open_stream());
    EXPECT_EQ(io.last_error_code, paInvalidChannelCount);
    EXPECT_FALSE(io.last_error_text.empty());
    EXPECT_FALSE(io.is_stream_open());
    EXPECT_EQ(core.blocks(), 0);
}

/// Selects item `item` of a core parameter as the UI does.
void set(Core& core, UI_SH key, int32_t item) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    core.core_param_ptr(grp_ui_sh, key)->select_item(item);
    core.flush_param_changes(core.core_param(grp_ui_sh, key), k_src_ui);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

std::string text(Core& core, UI_SH key) { return std::string(core.core_param_ptr(grp_ui_sh, key)->get_text_value()); }

TEST_F(Jack_Stream, CoreSettingsApplyThroughTheLayer) {
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env(dir);
    coretest::write_skin(dir);
    auto core = std::make_unique<App_Test_Core>();
    auto io = std::make_unique<Port_AudioIO>();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool started = start_app_core(*core, *io);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);

    Param& driver = *core->core_param_ptr(grp_ui_sh, ui_audio_driver_type);
    const int32_t jack = driver.find_item(k_jack_driver);
    ASSERT_GE(jack, 0) << "the driver list has no JACK entry";
    set(*core, ui_audio_driver_type, jack);
    EXPECT_EQ(std::string(core->core_param_ptr(grp_ui_sh, ui_input_audio_device)->get_display_text()), k_jack_device);
    set(*core, ui_audio_driver_buffer_size, 3); // 256

    // 44100 Hz cannot open on a 48000 Hz server: the switch goes back to off.
    set(*core, ui_audio_stream_on, 1);
    EXPECT_FALSE(io->is_stream_open());
    EXPECT_EQ(core->core_param_ptr(grp_ui_sh, ui_audio_stream_on)->cur.list_index, 0);
    const char* refused = "The device does not take 44100 Hz: choose 48000 Hz under Sample rate";
    EXPECT_EQ(text(*core, audio_stream_status_text), refused);
    EXPECT_EQ(text(*core, audio_io_info_text), refused);

    // Choosing the rate the status names starts audio in the same step.
    set(*core, ui_audio_sample_rate, 1); // 48000
    ASSERT_TRUE(io->is_stream_open()) << text(*core, audio_stream_status_text);
    EXPECT_EQ(core->core_param_ptr(grp_ui_sh, ui_audio_stream_on)->cur.list_index, 1);
    EXPECT_EQ(text(*core, audio_stream_status_text), "Audio is running");
    EXPECT_EQ(text(*core, audio_io_info_text), "JACK Audio Connection Kit | system > system | 48000 Hz | buffer 256");
    ASSERT_TRUE(blocks_arrive(*core, 0)) << "no block reached the core";
    EXPECT_EQ(core->device_block_size(), 256);
    EXPECT_DOUBLE_EQ(core->audio.sample_rate, 48000.0);

    set(*core, ui_audio_stream_on, 0);
    EXPECT_FALSE(io->is_stream_open());
    EXPECT_TRUE(no_more_blocks(*core));
    EXPECT_EQ(text(*core, audio_stream_status_text), "Audio is stopped: switch Audio on to start it");

    // Shutdown with the stream running: closed and unlinked before the core goes.
    set(*core, ui_audio_stream_on, 1);
    ASSERT_TRUE(blocks_arrive(*core, core->blocks()));
    testing::internal::CaptureStdout();
    stop_app_audio(*core, *io);
    EXPECT_FALSE(io->is_stream_open());
    EXPECT_EQ(core->audio_io, nullptr);
    EXPECT_TRUE(no_more_blocks(*core));
    io.reset();
    core.reset();
    testing::internal::GetCapturedStdout();
    server_.reset();
    EXPECT_EQ(thread_count_settled(threads_before_), threads_before_);
}

// The server goes away under a running stream: stopped as a session manager
// does (SIGTERM), killed as in a crash (SIGKILL), or frozen (SIGSTOP: no
// callback comes). The loss is reported within a bounded time, the stop
// returns within a bounded time however the library answers, and no block
// reaches the core afterwards. A JACK server that went away cannot be used
// again by this process (the library's client died with it): a server back
// under the same name gets a prompt refusal that says so, never a hang.
struct Server_Loss {
    const char* name;
    int sig;
    bool server_gone; ///< the server ended (else it only stopped answering)
};

class Jack_Stream_Loss : public Jack_Stream, public ::testing::WithParamInterface<Server_Loss> {};

TEST_P(Jack_Stream_Loss, IsReportedAndTheStopReturns) {
    const Server_Loss& k = GetParam();
    App_Test_Core core;
    auto io = std::make_unique<Port_AudioIO>();
    io->core = &core;
    ASSERT_TRUE(io->init());
    use_jack_device(*io, 48000.0, 256);
    ASSERT_TRUE(io->open_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(io->start_stream()) << io->last_error_text.c_str();
    ASSERT_TRUE(blocks_arrive(core, 0)) << "no block reached the core";
    sz::string why;
    EXPECT_FALSE(io->stream_lost(why));

    const std::string name = server_->name();
    server_->signal(k.sig);
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return io->stream_lost(why); }, std::chrono::seconds(20))) << "the loss was not seen";
    const double seen_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(io->jack_server_gone(), k.server_gone) << why.c_str();
    std::printf("[%s] loss seen after %.3f s: %s\n", k.name, seen_s, why.c_str());

    // Stopped from a thread of the test's, so a hang fails the test instead
    // of holding it.
    auto stop = std::async(std::launch::async, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = io->stop_stream(false) && !io->is_stream_open();
        std::printf("[%s] stop returned after %.3f s\n", k.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop did not return";
    EXPECT_TRUE(stop.get());
    EXPECT_FALSE(io->stream_lost(why));
    EXPECT_EQ(io->abandoned_streams(), 1);
    EXPECT_TRUE(no_more_blocks(core));

    if (k.server_gone) {
        server_ = std::make_unique<Jack_Server>(48000, 256, 2, name);
        ASSERT_TRUE(server_->error().empty()) << server_->error();
        auto open = std::async(std::launch::async, [&] { return io->open_stream(); });
        ASSERT_EQ(open.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the open did not return";
        EXPECT_FALSE(open.get());
        EXPECT_EQ(io->last_error_code, Port_AudioIO::k_error_server_gone);
        EXPECT_NE(std::string(io->last_error_text).find("restart the program"), std::string::npos);
    }
    // The layer goes without waiting on the library.
    auto destroy = std::async(std::launch::async, [&] { io.reset(); });
    ASSERT_EQ(destroy.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the layer did not go";
}

INSTANTIATE_TEST_SUITE_P(Signals, Jack_Stream_Loss,
                         ::testing::Values(Server_Loss{"terminated", SIGTERM, true},
                                           Server_Loss{"killed", SIGKILL, true},
                                           Server_Loss{"frozen", SIGSTOP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest

#include "core/Core_Fixture.h"
#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace coretest {
namespace {

class Fake_AudioIO : public I_AudioIO {
public:
    Fake_AudioIO() {
        AudioIO_Driver alsa;
        alsa.inputs["hw:0 in"] = {1, 0, sz::string("hw:0 in"), 2};
        alsa.inputs["usb in"] = {3, 0, sz::string("usb in"), 2};
        alsa.outputs["hw:0 out"] = {2, 0, sz::string("hw:0 out"), 2};
        drivers["ALSA"] = alsa;
        AudioIO_Driver jack;
        jack.inputs["system"] = {7, 1, sz::string("system"), 8};
        jack.outputs["system"] = {7, 1, sz::string("system"), 8};
        drivers["JACK"] = jack;
        drivers["OSS"] = AudioIO_Driver{}; // a driver without devices
    }
    bool init() override { return true; }
    bool reset_stream() override { return stop_stream(false) && start_stream(); }
    bool open_stream() override {
        ++opens;
        if (fail_open) {
            last_error_code = -9996;
            last_error_text = "Invalid device";
            return false;
        }
        open_ = true;
        return true;
    }
    bool start_stream() override { return open_; }
    bool stop_stream(bool) override { return true; }
    bool close_stream() override {
        open_ = false;
        ++closes;
        return true;
    }
    bool is_stream_open() const override { return open_; }
    bool stream_lost(sz::string& why) override {
        if (!open_ || lost.empty()) return false;
        why = sz::string(lost);
        return true;
    }
    std::vector<double> supported_sample_rates(std::span<const double> asked) override {
        std::vector<double> out;
        for (const double r : asked)
            if (std::find(rates.begin(), rates.end(), r) != rates.end()) out.push_back(r);
        return out;
    }
    bool fail_open = false;
    std::string lost;           ///< non-empty: the open stream ended by itself, for this reason
    std::vector<double> rates;  ///< the rates the devices take; empty: cannot tell
    int opens = 0, closes = 0;

private:
    bool open_ = false;
};

constexpr const char* k_running = "Audio is running";
constexpr const char* k_stopped = "Audio is stopped: switch Audio on to start it";
constexpr const char* k_how_to_start = "Audio is off: choose a device on the Audio page, then switch Audio on";
constexpr const char* k_no_card = "No sound card found: connect one (or start the sound server), then switch audio on";
constexpr const char* k_oss_empty = "OSS has no audio devices: choose ALSA or JACK under Driver";

struct Audio : ::testing::Test {
    testsupport::Temp_Dir dir;
    Xdg_Env env{dir};
    Fake_AudioIO io;
    std::unique_ptr<Test_Core> c;
    void SetUp() override {
        write_skin(dir);
        c = std::make_unique<Test_Core>();
        c->audio_io = &io;
        testing::internal::CaptureStdout();
        c->init_path();
        c->init();
        c->post_init();
        c->timers().stop_timer(Core::k_timer_update);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        c.reset();
        testing::internal::GetCapturedStdout();
    }
    /// Applies a selection; what reached standard error meanwhile.
    std::string set(UI_SH key, int32_t item) {
        c->ui_sh(key).select_item(item);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c->flush_param_changes(c->ui_sh_index(key), k_src_ui);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return err;
    }
    std::string text(UI_SH key) { return std::string(c->ui_sh(key).get_text_value()); }
};

// The console as the standalone sets it while it lives: the audio tag
// echoed, errors on standard error.
struct Standalone_Console {
    Standalone_Console() {
        ::dlog().set_echo("core-audio", true);
        ::dlog().set_echo_console(::Debug_Log::Console::errors_only);
    }
    ~Standalone_Console() {
        ::dlog().set_echo_console(::Debug_Log::Console::standard_output);
        ::dlog().set_echo("core-audio", false);
    }
    Standalone_Console(const Standalone_Console&) = delete;
    Standalone_Console& operator=(const Standalone_Console&) = delete;
};

TEST_F(Audio, DriverAndDeviceLists) {
    Param& drivers = c->ui_sh(ui_audio_driver_type);
    ASSERT_EQ(drivers.get_item_count(), 3);
    EXPECT_EQ(std::string(drivers.get_item_text(0, -1)), "ALSA");
    EXPECT_EQ(c->ui_sh(ui_input_audio_device).get_item_count(), 2);
    c->ui_sh(ui_input_audio_device).select_item(1);
    set(ui_audio_driver_type, 1); // JACK: the previous input is not there, the first is taken
    EXPECT_EQ(std::string(c->ui_sh(ui_input_audio_device).get_display_text()), "system");
}

TEST_F(Audio, StreamOnOffAndRate) {
    c->all_marks = 0;
    set(ui_audio_sample_rate, 1); // 48000 with the stream off
    EXPECT_DOUBLE_EQ(c->audio.sample_rate, 48000.0);
    EXPECT_EQ(c->all_marks, 1);
    EXPECT_EQ(io.opens, 0);
    set(ui_audio_driver_buffer_size, 3);
    set(ui_audio_stream_on, 1);
    EXPECT_TRUE(io.is_stream_open());
    EXPECT_EQ(io.settings.frames_per_buffer, 256);
    EXPECT_EQ(io.settings.input_device, 1);
    EXPECT_EQ(text(audio_stream_status_text), k_running);
    EXPECT_EQ(text(audio_io_info_text), "ALSA | hw:0 in > hw:0 out | 48000 Hz | buffer 256");
    set(ui_audio_stream_on, 0);
    EXPECT_FALSE(io.is_stream_open());
    EXPECT_EQ(text(audio_stream_status_text), k_stopped);
}

TEST_F(Audio, SampleRateChangesMarkEveryUpdateOnce) {
    c->all_marks = 0;
    struct Step {
        double rate;
        bool changed;
        int marks;
        double stored;
    } steps[] = {{44100.0, true, 1, 44100.0},
                 {44100.0, false, 1, 44100.0},
                 {std::nan(""), false, 1, 44100.0},
                 {96000.0, true, 2, 96000.0}};
    testing::internal::CaptureStdout();
    for (const Step& s : steps) {
        EXPECT_EQ(c->set_audio_sample_rate(s.rate), s.changed) << s.rate;
        EXPECT_EQ(c->all_marks, s.marks) << s.rate;
        EXPECT_EQ(c->audio.sample_rate, s.stored) << s.rate;
    }
    testing::internal::GetCapturedStdout();
    // A standalone program without a configured device says that audio is
    // off and how to switch it on.
    EXPECT_EQ(text(audio_io_info_text), k_how_to_start);
}

TEST_F(Audio, FailedOpenTurnsTheSwitchOff) {
    io.fail_open = true;
    set(ui_audio_stream_on, 1);
    EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0);
    EXPECT_EQ(text(audio_stream_status_text), "Audio could not start: Invalid device (-9996)");
    EXPECT_EQ(text(audio_io_info_text), "Audio could not start: Invalid device (-9996)");
}

// A stream that does not open at a rate the devices refuse names the rates
// they take; the library's reason stays when the rate is not the cause.
TEST_F(Audio, ARefusedRateNamesTheRatesTheDeviceTakes) {
    io.fail_open = true;
    const struct {
        std::vector<double> takes;
        int32_t rate_item;
        const char* status;
    } cases[] = {
        {{48000.0}, 0, "The device does not take 44100 Hz: choose 48000 Hz under Sample rate"},
        {{44100.0, 48000.0, 96000.0}, 2, "The device does not take 88200 Hz: choose 44100, 48000 or 96000 Hz under Sample rate"},
        {{48000.0}, 1, "Audio could not start: Invalid device (-9996)"},
        {{}, 0, "Audio could not start: Invalid device (-9996)"},
    };
    for (const auto& k : cases) {
        io.rates = k.takes;
        set(ui_audio_sample_rate, k.rate_item);
        set(ui_audio_stream_on, 1);
        EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0) << k.status;
        EXPECT_EQ(text(audio_stream_status_text), k.status);
    }
}

TEST_F(Audio, MissingDeviceIsNotReportedAsStreaming) {
    set(ui_audio_driver_buffer_size, 3);
    set(ui_audio_stream_on, 1);
    ASSERT_TRUE(io.is_stream_open());
    // The running stream stays; the status tells the change was not applied.
    set(ui_audio_driver_type, 2);
    set(ui_audio_sample_rate, 3);
    EXPECT_TRUE(io.is_stream_open());
    EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 1);
    EXPECT_EQ(text(audio_stream_status_text), k_oss_empty);
    EXPECT_EQ(text(audio_io_info_text), "ALSA | hw:0 in > hw:0 out | 44100 Hz | buffer 256");
    // Switching off still ends the running stream.
    set(ui_audio_stream_on, 0);
    EXPECT_FALSE(io.is_stream_open());
    EXPECT_EQ(text(audio_stream_status_text), k_stopped);
    // Without a stream, asking for one puts the switch back to off.
    set(ui_audio_stream_on, 1);
    EXPECT_EQ(io.opens, 1);
    EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0);
    EXPECT_EQ(text(audio_io_info_text), k_oss_empty);
}
// Before audio is first switched on, the device text says which driver has
// devices when the chosen one has none (a JACK server running while ALSA,
// the first driver, is chosen), and that there are none at all when no
// driver has an input and an output.
TEST_F(Audio, TheTextWhileAudioIsOffNamesTheDriversWithDevices) {
    AudioIO_Driver& alsa = io.drivers["ALSA"];
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t driver;  // the item chosen under Driver
        const char* info;
    } cases[] = {
        {"ALSA has devices", [] {}, 0, "Audio is off: choose a device on the Audio page, then switch Audio on"},
        {"OSS chosen, without devices", [] {}, 2,
         "Audio is off: OSS has no devices; choose ALSA or JACK under Driver on the Audio page, then switch Audio "
         "on"},
        {"JACK's server runs, ALSA has no card", [&] { alsa = AudioIO_Driver{}; }, 0,
         "Audio is off: ALSA has no devices; choose JACK under Driver on the Audio page, then switch Audio on"},
        {"JACK chosen", [] {}, 1, "Audio is off: choose a device on the Audio page, then switch Audio on"},
        {"no card, JACK with an output only", [&] { io.drivers["JACK"].inputs.clear(); }, 0,
         "Audio is off: no sound card found; connect one (or start the sound server), then switch Audio on"},
    };
    for (const auto& k : cases) {
        k.change();
        set(ui_audio_driver_type, k.driver);
        testing::internal::CaptureStdout();
        c->update_audio_device_list();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(io.is_stream_open()) << k.name;
        EXPECT_EQ(text(audio_io_info_text), k.info) << k.name;
    }
}

// Devices that went away, or were never there, are named in the status line
// in the user's words, and audio stays off. A driver without the devices a
// stream needs names the drivers that have them (here JACK, while its server
// runs).
TEST_F(Audio, MissingDevicesAreToldInPlainWords) {
    set(ui_audio_stream_on, 1);
    ASSERT_TRUE(io.is_stream_open());
    set(ui_audio_stream_on, 0);
    AudioIO_Driver& alsa = io.drivers["ALSA"];
    const AudioIO_Driver jack = io.drivers["JACK"];
    const struct {
        const char* name;
        std::function<void()> change;
        const char* status;
    } cases[] = {
        {"input unplugged", [&] { alsa.inputs.erase("hw:0 in"); },
         "The input \"hw:0 in\" is not there: connect it or choose another one"},
        {"output unplugged", [&] { alsa.inputs["hw:0 in"] = {1, 0, sz::string("hw:0 in"), 2}; alsa.outputs.clear(); },
         "ALSA has no audio output: choose JACK under Driver"},
        {"no input at all", [&] { alsa.inputs.clear(); alsa.outputs["x"] = {}; },
         "ALSA has no audio input: choose JACK under Driver"},
        {"no card", [&] { alsa.outputs.clear(); }, "ALSA has no audio devices: choose JACK under Driver"},
        {"no card, JACK with an output only", [&] { io.drivers["JACK"].inputs.clear(); }, k_no_card},
        {"no card, no server", [&] { io.drivers["JACK"] = AudioIO_Driver{}; }, k_no_card},
        {"no input at all, no server", [&] { alsa.outputs["x"] = {}; },
         "No audio input found: this needs a sound card with an input"},
        {"no output at all, no server", [&] { alsa.outputs.clear(); alsa.inputs["hw:0 in"] = {}; },
         "No audio output found: this needs a sound card with an output"},
        {"no output, JACK's server back", [&] { io.drivers["JACK"] = jack; },
         "ALSA has no audio output: choose JACK under Driver"},
    };
    for (const auto& k : cases) {
        k.change();
        set(ui_audio_stream_on, 1);
        EXPECT_FALSE(io.is_stream_open()) << k.name;
        EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0) << k.name;
        EXPECT_EQ(text(audio_stream_status_text), k.status) << k.name;
    }
}

// The settings are applied several times while the program starts: a
// missing device is an error on the console once, until a device is found.
TEST_F(Audio, AMissingDeviceIsReportedOnceUntilOneIsFound) {
    auto count = [](const std::string& err) {
        std::size_t n = 0;
        for (std::size_t at = err.find("could not find input device"); at != std::string::npos;
             at = err.find("could not find input device", at + 1))
            ++n;
        return n;
    };
    const Standalone_Console console;
    AudioIO_Driver& alsa = io.drivers["ALSA"];
    const auto plugged = alsa.inputs;
    alsa.inputs.clear();
    EXPECT_EQ(count(set(ui_audio_stream_on, 1)), 1u);
    EXPECT_EQ(count(set(ui_audio_stream_on, 1)), 0u);
    EXPECT_EQ(count(set(ui_audio_sample_rate, 3)), 0u);
    alsa.inputs = plugged;
    EXPECT_EQ(count(set(ui_audio_stream_on, 1)), 0u);
    ASSERT_TRUE(io.is_stream_open());
    set(ui_audio_stream_on, 0);
    alsa.inputs.clear();
    EXPECT_EQ(count(set(ui_audio_stream_on, 1)), 1u);
}

// A stream that ends by itself (its server went away) is found by the
// periodic check: standard error, the status and info lines say so, the
// switch goes off, and switching on again tries again.
TEST_F(Audio, AStreamThatEndsByItselfIsToldAndSwitchedOff) {
    const Standalone_Console console;
    set(ui_audio_driver_buffer_size, 3);
    set(ui_audio_stream_on, 1);
    ASSERT_TRUE(io.is_stream_open());
    auto check = [&] {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c->check_audio_stream();
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return err;
    };
    EXPECT_EQ(check(), "");
    EXPECT_TRUE(io.is_stream_open());
    EXPECT_EQ(text(audio_stream_status_text), k_running);

    io.lost = "the JACK server closed the connection";
    const int closes = io.closes;
    EXPECT_NE(check().find("the audio server stopped: the JACK server closed the connection"), std::string::npos);
    EXPECT_FALSE(io.is_stream_open());
    EXPECT_EQ(io.closes, closes + 1);
    EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0);
    const char* lost = "The audio server stopped: the JACK server closed the connection. Switch Audio on to try again";
    EXPECT_EQ(text(audio_stream_status_text), lost);
    EXPECT_EQ(text(audio_io_info_text), lost);
    EXPECT_EQ(check(), ""); // told once: no stream is left to ask about

    io.lost.clear();
    set(ui_audio_stream_on, 1);
    EXPECT_TRUE(io.is_stream_open());
    EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 1);
    EXPECT_EQ(text(audio_stream_status_text), k_running);
    EXPECT_EQ(text(audio_io_info_text), "ALSA | hw:0 in > hw:0 out | 44100 Hz | buffer 256");
}

// After "choose 48000 Hz under Sample rate", choosing it starts audio in the
// same step; once another driver was chosen, a rate alone does not.
TEST_F(Audio, ChoosingARateTheDeviceTakesStartsRefusedAudio) {
    io.fail_open = true;
    io.rates = {48000.0};
    const struct {
        const char* name;
        std::function<void()> between;
        bool starts;
    } cases[] = {
        {"rate right after the refusal", [] {}, true},
        {"driver changed first", [&] { set(ui_audio_driver_type, 1); }, false},
    };
    for (const auto& k : cases) {
        set(ui_audio_stream_on, 0);
        io.fail_open = true;
        set(ui_audio_sample_rate, 0); // 44100
        set(ui_audio_stream_on, 1);
        ASSERT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, 0) << k.name;
        ASSERT_EQ(text(audio_stream_status_text), "The device does not take 44100 Hz: choose 48000 Hz under Sample rate")
            << k.name;
        io.fail_open = false;
        k.between();
        set(ui_audio_sample_rate, 1); // 48000
        EXPECT_EQ(io.is_stream_open(), k.starts) << k.name;
        EXPECT_EQ(c->ui_sh(ui_audio_stream_on).cur.list_index, k.starts ? 1 : 0) << k.name;
        EXPECT_EQ(text(audio_stream_status_text), k.starts ? k_running : k_stopped) << k.name;
    }
}

// A message about one driver does not stay under Status when another is
// chosen: the status tells the stream's state, the info line how to start.
TEST_F(Audio, ChoosingAnotherDriverReplacesTheOldDriversMessage) {
    set(ui_audio_driver_type, 2); // OSS, without devices
    set(ui_audio_stream_on, 1);
    ASSERT_EQ(text(audio_stream_status_text), k_oss_empty);
    ASSERT_EQ(text(audio_io_info_text), k_oss_empty);
    set(ui_audio_driver_type, 0);
    EXPECT_EQ(text(audio_stream_status_text), k_stopped);
    EXPECT_EQ(text(audio_io_info_text), k_how_to_start);
    // With a stream running the status says so, whatever the new driver.
    set(ui_audio_stream_on, 1);
    ASSERT_TRUE(io.is_stream_open());
    set(ui_audio_driver_type, 2);
    EXPECT_EQ(text(audio_stream_status_text), k_running);
    EXPECT_EQ(text(audio_io_info_text), "ALSA | hw:0 in > hw:0 out | 44100 Hz | buffer auto");
}

TEST_F(Audio, PluginHasNoDevice) {
    c->audio_io = nullptr;
    const double before = c->audio.sample_rate;
    set(ui_audio_sample_rate, 3);
    EXPECT_DOUBLE_EQ(c->audio.sample_rate, before);
}

} // namespace
} // namespace coretest

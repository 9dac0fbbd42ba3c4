// The core's start-up and shutdown as a plug-in instance runs them: built
// with the plug-in deliverables' constants (app flag 0, host kind VST3 or
// CLAP), driven through a fake host, with state in the host's chunk only.

#include "core/Core_Fixture.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::thread_count;
using testsupport::thread_count_settled;
// Carries the running case's host kind into Plugin_Core, whose constructor takes only the event
// list. A case has to store its kind before it creates a core; the second instance in the same
// case reads the same value.
std::atomic<int32_t> g_host_kind{QEV::CORE::k_host_vst3};
}

namespace coretest {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

// Stands in for the host. Sample rate and block size queries are recorded so that a case can check
// when the core asks for them; latency calls leave no event. The event list is held by reference
// and must outlive the host.
class Fake_Host : public I_AudioPlugin {
public:
    Fake_Host(Events& ev, double rate, int32_t block) : ev_(ev), rate_(rate), block_(block) {}
    int32_t get_latency() const override { return latency_; }
    void set_latency(int32_t samples) override { latency_ = samples; }
    double get_host_sample_rate() const override {
        ev_.push_back("host sample rate");
        return rate_;
    }
    int32_t get_host_block_size() const override {
        ev_.push_back("host block size");
        return block_;
    }

private:
    Events& ev_;
    double rate_;
    int32_t block_;
    int32_t latency_ = 0;
};

/// The test product core with one plug-in preference ("plg", "pref") and
/// its phases recorded.
class Plugin_Core : public Test_Core {
public:
    static constexpr int32_t k_plg_pref = 2; ///< "ui_sh_2", tagged ("plg", "pref")

    // A plug-in deliverable (app flag 0) of the host kind the running case
    // chose before it creates a core.
    explicit Plugin_Core(Events& ev) : Test_Core(Deliverable{0, g_host_kind.load()}), ev_(ev) {}
    // Closing here, while the Plugin_Core part still exists, lets virtual calls made by the close
    // reach its overrides. An instance that was closed explicitly is closed a second time here, so
    // a repeated close must be harmless.
    ~Plugin_Core() override { close(); }
    void impl_init_info() override {
        ev_.push_back("init_path");
        Test_Core::impl_init_info();
    }
    QEV::DSP::I_DSP* create_dsp() override {
        ev_.push_back("init");
        return Test_Core::create_dsp();
    }
    void impl_init_param() override {
        Test_Core::impl_init_param();
        // The tag ties the parameter to pref_plg.yaml: the case expects its value to be read from
        // that file at start and written back at close.
        ui_sh(k_plg_pref).add_tag("plg", "pref", "");
        ev_.push_back("params");
        auto& fn = upd_proc(k_proc_hc).fn(0);
        // The init-capture copies the current function before the assignment replaces it. Reading
        // fn.f1 inside the lambda instead would make it call itself without end.
        fn.f1 = [this, inner = fn.f1](int i) {
            // Only the first run leaves an event; later runs go straight to the wrapped function,
            // so the expected list holds "post_init" once.
            if (!procs_ran_) {
                procs_ran_ = true;
                ev_.push_back("post_init");
            }
            inner(i);
        };
    }
    void on_audio_config() override {
        ev_.push_back("audio config");
        Test_Core::on_audio_config();
    }

private:
    Events& ev_;
    bool procs_ran_ = false;
};

// The kind text has three uses: the bracketed word looked for in sys.log, the case's name and the
// failure message.
struct Host_Case {
    int32_t host_kind;
    const char* kind_text;
    int32_t block_size;
    int audio_configs; ///< a block size equal to the kept one (0) reconfigures nothing
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Host_Case. Without it a failure would print the struct's raw bytes.
void PrintTo(const Host_Case& c, std::ostream* os) { *os << c.kind_text << ", block size " << c.block_size; }

class Plugin_Phases : public ::testing::TestWithParam<Host_Case> {};

// Puts the files in place, starts a core, compares the recorded events and values, passes the
// state to a second instance, then closes the first core and looks at what is on disk.
TEST_P(Plugin_Phases, OrderFilesAndHostValues) {
    const Host_Case& hc = GetParam();
    g_host_kind.store(hc.host_kind);
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string state_dir = dir / "data/Vantrel/product/ORVA/state";
    dir.write("data/Vantrel/product/ORVA/state/pref_plg.yaml",
              "general: {scope: plg, type: pref}\ndata: {ui_sh_2: from file}\n");
    // The standalone's files: a plug-in neither reads nor writes them.
    const std::string app_pref = dir.write("data/Vantrel/product/ORVA/state/pref_app.yaml",
                                           "general: {scope: app, type: pref}\ndata: {ui_audio_sample_rate: 96000}\n");
    const std::string state = dir.write("data/Vantrel/product/ORVA/state/state.yaml",
                                        "general: {scope: shared, type: state}\ndata: {in_gain: 0.9}\n");
    // Both texts are taken before any core exists, so the comparison at the end covers the start,
    // the second instance and both closes.
    const std::string app_pref_text = testsupport::read_all(app_pref);
    const std::string state_text = testsupport::read_all(state);
    const int threads_before = thread_count();

    Events ev;
    Fake_Host host(ev, 44100.0, hc.block_size);
    // Declared after the event list and the host, so an early return from a failed ASSERT destroys
    // the core before the objects it refers to.
    auto core = std::make_unique<Plugin_Core>(ev);
    core->plugin_host = &host;
    core->debug_mode = 1;
    testing::internal::CaptureStdout();
    core->init_path();
    ASSERT_TRUE(core->init());
    core->post_init();
    // Starting up does not prepare the data folders; that takes the separate call below.
    EXPECT_FALSE(core->data_folders_ready());
    EXPECT_TRUE(core->prepare_data_folders()); // as the plug-in's activation does
    testing::internal::GetCapturedStdout();

    // With block size 512 the list has seven entries, "audio config" following "host block size";
    // with 0 it has six. "post_init" comes last because it marks the first processing run, which
    // must find the host's values already in place.
    Events expected{"init_path", "init", "params", "host block size"};
    if (hc.audio_configs > 0) expected.push_back("audio config");
    expected.insert(expected.end(), {"host sample rate", "post_init"});
    EXPECT_EQ(ev, expected);
    EXPECT_EQ(core->app_flag(), 0);
    EXPECT_NE(testsupport::read_all(dir / "state/Vantrel/logs/orva/sys.log").find(std::string("[") + hc.kind_text + "]\n"),
              std::string::npos);
    EXPECT_EQ(core->audio_configs, hc.audio_configs);
    EXPECT_EQ(core->audio.host_block_size, hc.block_size);
    EXPECT_EQ(core->audio.prev_host_block_size, 0);
    EXPECT_DOUBLE_EQ(core->audio.sample_rate, 44100.0);
    EXPECT_EQ(std::string(core->ui_sh(audio_io_info_text).get_text_value()),
              "host sample rate 44100 hz, host block size " + std::to_string(hc.block_size));
    // Preferences: the plug-in file is read, the standalone's is not; no state file is read.
    EXPECT_EQ(std::string(core->ui_sh(Plugin_Core::k_plg_pref).get_text_value()), "from file");
    // pref_app.yaml asks for 96000; the selection staying at index 0 shows that it was not
    // applied.
    EXPECT_EQ(core->ui_sh(ui_audio_sample_rate).cur.list_index, 0);
    Param& gain = core->params().at(static_cast<uint32_t>(core->module(1)));
    // Would be 0.9 if state.yaml had been loaded.
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);

    // The state travels in the host's chunk: a second instance takes it over.
    gain.set_value(0.25f);
    // Differs from the "from file" read at start, so the close has a new value to write to
    // pref_plg.yaml.
    core->ui_sh(Plugin_Core::k_plg_pref).set_str_val("changed");
    sz::string chunk;
    ASSERT_TRUE(core->get_state_string(chunk));
    {
        Events ev2;
        Fake_Host host2(ev2, 44100.0, hc.block_size);
        Plugin_Core other(ev2);
        other.plugin_host = &host2;
        testing::internal::CaptureStdout();
        other.init_path();
        ASSERT_TRUE(other.init());
        other.post_init();
        EXPECT_TRUE(other.set_state_string(as_view(chunk)));
        EXPECT_FLOAT_EQ(other.params().at(static_cast<uint32_t>(other.module(1))).cur.value, 0.25f);
        // Closed by hand so that its console output falls inside the capture; the destructor runs
        // only after the capture has ended.
        other.close();
        testing::internal::GetCapturedStdout();
    }

    testing::internal::CaptureStdout();
    // Destroying the core runs its close, which writes the preference files, so the file checks
    // below have to come after this line.
    core.reset();
    testing::internal::GetCapturedStdout();
    for (const char* f : {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml"})
        EXPECT_TRUE(fs::exists(state_dir + f)) << f;
    EXPECT_NE(testsupport::read_all(state_dir + "/pref_plg.yaml").find("ui_sh_2: changed"), std::string::npos);
    EXPECT_EQ(testsupport::read_all(app_pref), app_pref_text);
    EXPECT_EQ(testsupport::read_all(state), state_text);
    EXPECT_FALSE(fs::exists(state_dir + "/state_app.yaml"));
    EXPECT_EQ(thread_count_settled(threads_before), threads_before);
}

// The kind text becomes the test name's suffix, as in
// Hosts/Plugin_Phases.OrderFilesAndHostValues/VST3. GoogleTest requires such suffixes to be unique
// and made of letters, digits and underscores, which limits the text a new case may use.
INSTANTIATE_TEST_SUITE_P(Hosts, Plugin_Phases,
                         ::testing::Values(Host_Case{k_host_vst3, "VST3", 512, 1}, Host_Case{k_host_clap, "CLAP", 0, 0}),
                         [](const auto& info) { return std::string(info.param.kind_text); });

} // namespace
} // namespace coretest

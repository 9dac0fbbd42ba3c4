// One host session from loading to unloading, in the order a host runs it:
// entry, factory, descriptor, create, init, extensions, activate, process
// with and without transport, parameter events, state through one-byte
// streams, latency changes through request_callback and request_restart on
// the main thread, deactivate, destroy, deinit.

#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace claptest;

bool all_finite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

TEST(ClapSession, ScriptedHostSession) {
    use_temporary_xdg_folders();
    const int threads_at_start = thread_count();
    {
        Module module;
        ASSERT_TRUE(module.init());
        const clap_plugin_factory_t* factory = module.factory();
        ASSERT_NE(factory, nullptr);
        const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
        ASSERT_NE(desc, nullptr);
        Host host;
        Instance inst(factory->create_plugin(factory, host.clap(), desc->id));
        ASSERT_NE(inst.plugin, nullptr);
        const clap_plugin_t* p = inst.plugin;
        ASSERT_TRUE(p->init(p));

        // Extensions: what a host asks for at once, and what is not there.
        auto* ports = inst.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
        auto* params = inst.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        auto* latency = inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
        ASSERT_NE(ports, nullptr);
        ASSERT_NE(params, nullptr);
        ASSERT_NE(latency, nullptr);
        ASSERT_NE(inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE), nullptr);
        for (const char* id : {CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT})
            EXPECT_NE(p->get_extension(p, id), nullptr) << id;
        for (const char* id : {"clap.note-ports", ""}) EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
        EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
        for (bool is_input : {true, false}) {
            ASSERT_EQ(ports->count(p, is_input), 1u);
            clap_audio_port_info_t info{};
            ASSERT_TRUE(ports->get(p, 0, is_input, &info));
            EXPECT_EQ(info.channel_count, 2u);
            EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
            EXPECT_NE(info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
            EXPECT_FALSE(ports->get(p, 1, is_input, &info));
        }
        EXPECT_EQ(params->count(p), 628u);
        EXPECT_EQ(latency->get(p), 0u);

        // State through streams that move one byte per call. The state
        // switches the correction off, so the latency is the limiter's
        // look-ahead alone (the correction filter would add its own delay).
        auto* state = inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
        Out_Stream saved(1);
        ASSERT_TRUE(state->save(p, saved.clap()));
        const std::string text = chunk_text(saved.bytes);
        ASSERT_NE(text.find("lim_on: ON"), std::string::npos);
        const std::string limiter_only = with_value(text, "hc_on", "OFF");
        const std::string nothing = with_value(limiter_only, "lim_on", "OFF");
        auto load_text = [&](const std::string& doc) {
            In_Stream in(make_chunk(doc), 1);
            return state->load(p, in.clap());
        };
        const int rescans = host.param_rescans.load();
        ASSERT_TRUE(load_text(limiter_only));
        EXPECT_GT(host.param_rescans.load(), rescans);
        double hc_on = -1.0;
        ASSERT_TRUE(params->get_value(p, 0, &hc_on));
        EXPECT_EQ(hc_on, 0.0) << "the values the host re-reads follow the loaded state";

        // Activation: the latency the parameters give at the host's rate
        // (the limiter's look-ahead; the correction is off) is told inside
        // the first activate, before any block or filter design.
        ASSERT_TRUE(host.activate(p, 48000.0, 1, 512));
        EXPECT_EQ(host.latency_changed.load(), 1);
        const uint32_t look_ahead_48k = latency->get(p);
        EXPECT_GT(look_ahead_48k, 0u);
        ASSERT_TRUE(p->start_processing(p));
        Stereo_Block block(256);
        block.fill_sine(0.25f);
        EXPECT_EQ(p->process(p, &block.process()), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(all_finite(block.out[0]) && all_finite(block.out[1]));
        EXPECT_GE(host.callback_requests.load(), 1) << "the first block hands its tempo to the main thread";

        // While the engine takes the settings over, the value stays: no restart.
        int restarts = 0;
        for (int round = 0; round < 100; ++round) {
            p->process(p, &block.process());
            restarts += host.run_main_loop(p, 48000.0, 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(latency->get(p), look_ahead_48k);
        EXPECT_EQ(host.latency_changed.load(), 1);

        // With transport: a tempo change asks for one main-thread callback;
        // the same tempo again asks for none.
        host.run_main_loop(p, 48000.0, 512);
        const clap_event_transport_t t140 = make_transport(140.0);
        block.set_transport(&t140);
        const int callbacks = host.callback_requests.load();
        p->process(p, &block.process());
        EXPECT_EQ(host.callback_requests.load(), callbacks + 1);
        host.run_main_loop(p, 48000.0, 512);
        p->process(p, &block.process());
        EXPECT_EQ(host.callback_requests.load(), 0) << "no callback for an unchanged tempo";
        block.set_transport(nullptr);
        p->process(p, &block.process());
        host.run_main_loop(p, 48000.0, 512);

        // Parameter events are ignored (the parameters are read-only), as are
        // events of other spaces, unknown ids and values that are not numbers.
        const clap_id threshold = [&] {
            for (uint32_t i = 0; i < params->count(p); ++i) {
                clap_param_info_t info{};
                params->get_info(p, i, &info);
                if (std::strcmp(info.name, "outlier_threshold_db") == 0) return info.id;
            }
            return CLAP_INVALID_ID;
        }();
        ASSERT_NE(threshold, CLAP_INVALID_ID);
        Event_List events;
        events.add_param_value(threshold, 75.0, 0);
        events.add_param_value(9999, 1.0, 0);
        events.add_foreign(1);
        events.add_transport(90.0, CLAP_TRANSPORT_HAS_TEMPO, 2);
        block.set_events(events);
        EXPECT_EQ(p->process(p, &block.process()), CLAP_PROCESS_CONTINUE);
        clap_param_info_t threshold_info{};
        ASSERT_TRUE(params->get_info(p, threshold, &threshold_info));
        double value = 0.0;
        ASSERT_TRUE(params->get_value(p, threshold, &value));
        EXPECT_DOUBLE_EQ(value, threshold_info.default_value);
        events.clear();
        events.add_param_value(threshold, std::nan(""), 0);
        p->process(p, &block.process());
        ASSERT_TRUE(params->get_value(p, threshold, &value));
        EXPECT_DOUBLE_EQ(value, threshold_info.default_value);
        Stereo_Block plain_block(256);
        plain_block.fill_sine(0.25f);

        // Blocks a host may send: zero frames, no input, mono buffers.
        Stereo_Block empty(0);
        EXPECT_EQ(p->process(p, &empty.process()), CLAP_PROCESS_CONTINUE);
        Stereo_Block no_input(64);
        std::fill(no_input.out[0].begin(), no_input.out[0].end(), 7.0f);
        no_input.process().audio_inputs = nullptr;
        no_input.process().audio_inputs_count = 0;
        EXPECT_EQ(p->process(p, &no_input.process()), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(no_input.out[0], std::vector<float>(64, 0.0f)) << "silence, not what the host left";
        Stereo_Block mono(64);
        mono.in_buffer.channel_count = 1;
        mono.out_buffer.channel_count = 1;
        EXPECT_EQ(p->process(p, &mono.process()), CLAP_PROCESS_CONTINUE);
        Stereo_Block null_channel(64);
        null_channel.in_ptrs[1] = nullptr;
        EXPECT_EQ(p->process(p, &null_channel.process()), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);

        auto settle = [&](double rate, auto wanted) {
            for (int round = 0; round < 3000 && !wanted(latency->get(p)); ++round) {
                p->process(p, &plain_block.process());
                restarts += host.run_main_loop(p, rate, 512);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return wanted(latency->get(p));
        };
        // The limiter switched off by a state load while active: latency 0,
        // told through a restart.
        ASSERT_TRUE(load_text(nothing));
        EXPECT_GE(host.restart_requests.load(), 1);
        ASSERT_TRUE(settle(48000.0, [](uint32_t l) { return l == 0; }));
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(host.latency_changed.load(), 2);

        // The sample rate given to activate reaches the core: at 96 kHz the
        // same look-ahead is twice as many samples.
        p->stop_processing(p);
        p->deactivate(p);
        ASSERT_TRUE(load_text(limiter_only));
        ASSERT_TRUE(host.activate(p, 96000.0, 1, 512));
        ASSERT_TRUE(p->start_processing(p));
        EXPECT_TRUE(settle(96000.0, [&](uint32_t l) { return std::abs(double(l) - 2.0 * look_ahead_48k) <= 2.0; }))
            << "latency " << latency->get(p) << " at 96 kHz, " << look_ahead_48k << " at 48 kHz";

        EXPECT_EQ(host.latency_changed_outside_activate.load(), 0);
        EXPECT_EQ(host.off_main_thread_calls.load(), 0);

        p->stop_processing(p);
        p->deactivate(p);
        inst.reset();
        module.entry()->deinit();
    }
    EXPECT_EQ(thread_count_settled(threads_at_start), threads_at_start) << "a thread outlived its instance";
}

/// Every file and folder below `root`, as paths relative to it.
std::vector<std::string> entries_below(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), root).string());
    return out;
}

/// The XDG folders of one test, put back afterwards.
struct Own_Xdg_Folders {
    explicit Own_Xdg_Folders(const testsupport::Temp_Dir& dir) {
        for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
        setenv("XDG_DATA_HOME", (dir / "home/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / "home/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "home/cache").c_str(), 1);
    }
    ~Own_Xdg_Folders() {
        for (const auto& [v, old] : saved) setenv(v.c_str(), old.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved;
};

// A host's scan (create, init, read every parameter, destroy) leaves nothing
// in the user's folders; the first activation installs the product's data
// and the instance's preferences are kept at its close.
TEST(ClapSession, ScanLeavesNoTraceAndTheFirstActivationInstalls) {
    testsupport::Temp_Dir dir;
    dir.mkdir("home");
    Own_Xdg_Folders xdg(dir);
    Module module;
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    Host host;
    for (int scan = 0; scan < 2; ++scan) {
        Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
        ASSERT_NE(inst.plugin, nullptr);
        ASSERT_TRUE(inst.plugin->init(inst.plugin));
        auto* params = inst.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        ASSERT_NE(params, nullptr);
        ASSERT_EQ(params->count(inst.plugin), 628u);
        for (uint32_t i = 0; i < 628; ++i) {
            clap_param_info_t info{};
            double v = 0.0;
            ASSERT_TRUE(params->get_info(inst.plugin, i, &info));
            ASSERT_TRUE(params->get_value(inst.plugin, i, &v));
        }
    }
    EXPECT_EQ(entries_below(dir / "home"), std::vector<std::string>{}) << "the scan wrote into the user's folders";

    {
        Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
        ASSERT_NE(inst.plugin, nullptr);
        ASSERT_TRUE(inst.plugin->init(inst.plugin));
        ASSERT_TRUE(host.activate(inst.plugin, 48000.0, 1, 512));
        EXPECT_TRUE(std::filesystem::exists(dir / "home/data/Vantrel/product/ORVA/res/h_ref.csv"));
        inst.plugin->deactivate(inst.plugin);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "home/data/Vantrel/product/ORVA/state/pref.yaml"));
    module.entry()->deinit();
}

// A file-size limit (`ulimit -f`) never ends the host: the plug-in's writes
// (the factory data at the first activation, logs, preferences at the end)
// fail like those on a full disk, while SIGXFSZ keeps the host's own
// disposition (here the default, which ends the process). The host runs in
// a child process with the limit; three instances in it say that the state
// folder cannot be written once, not once each.
TEST(ClapSession, AFileSizeLimitNeverEndsTheHost) {
    struct Case {
        const char* name;
        rlim_t limit;
        const char* says;  // a line the host's output holds
    };
    const Case cases[] = {
        {"a font too large to copy", 100 * 1024, "File too large"},
        {"logs and preferences", 10 * 1024, "File too large"},
        {"nothing can be written", 0, "is not writable: File too large"},
    };
    for (const Case& c : cases) {
        testsupport::Temp_Dir dir;
        dir.mkdir("home");
        Own_Xdg_Folders xdg(dir);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A pipe, as a file-size limit does not hold for it.
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit lim{c.limit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            Module module;
            if (!module.init()) ::_exit(10);
            const clap_plugin_factory_t* factory = module.factory();
            Host host;
            for (int i = 0; i < 3; ++i) {
                Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
                if (inst.plugin == nullptr || !inst.plugin->init(inst.plugin)) ::_exit(11);
                if (!host.activate(inst.plugin, 48000.0, 1, 512)) ::_exit(12);
                inst.plugin->deactivate(inst.plugin);
            }
            module.entry()->deinit();
            ::_exit(0);
        }
        ::close(out[1]);
        std::string text;
        char block[4096];
        for (ssize_t n; (n = ::read(out[0], block, sizeof block)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(block, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFSIGNALED(status)) << c.name << ": the host ended by signal " << WTERMSIG(status) << "\n" << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status << "\n" << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << "\n" << text;
        std::size_t folder_lines = 0;
        for (std::size_t at = 0; (at = text.find("cannot be saved: the state folder", at)) != std::string::npos; ++at)
            ++folder_lines;
        EXPECT_LE(folder_lines, 1u) << c.name << "\n" << text;
    }
}

} // namespace

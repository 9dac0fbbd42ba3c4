// Many instance lifetimes in one loaded module, as a host scanning and
// opening projects runs them: every thread an instance starts ends with it
// (the AddressSanitizer build checks that nothing leaks).

#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

namespace {

using namespace claptest;

TEST(ClapCycles, HundredInstanceLifetimesLeaveNoThread) {
    use_temporary_xdg_folders();
    Module module;
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    const int threads = thread_count();
    Host host;
    Stereo_Block block(128);
    block.fill_sine(0.5f);
    for (int cycle = 0; cycle < 100; ++cycle) {
        Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
        ASSERT_NE(inst.plugin, nullptr) << cycle;
        const clap_plugin_t* p = inst.plugin;
        ASSERT_TRUE(p->init(p)) << cycle;
        ASSERT_TRUE(host.activate(p, cycle % 2 == 0 ? 48000.0 : 44100.0, 1, 128)) << cycle;
        ASSERT_TRUE(p->start_processing(p));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(p->process(p, &block.process()), CLAP_PROCESS_CONTINUE);
        p->stop_processing(p);
        p->deactivate(p);
        inst.reset();
        ASSERT_EQ(thread_count_settled(threads), threads) << "after cycle " << cycle;
    }
    module.entry()->deinit();
}

} // namespace

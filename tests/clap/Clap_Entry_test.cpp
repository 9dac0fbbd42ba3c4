// The module as a host scanner meets it: the exported symbols, the entry,
// the factory and the descriptor, and every call that must create nothing.

#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

using claptest::Host;
using claptest::Module;

// The test framework builds a new fixture for each test, so no test shares its Module object with
// another. A test that initialises the module also calls the matching `deinit` itself.
class ClapEntry : public ::testing::Test {
protected:
    // Runs once, before the first fixture and its Module exist, so the folders are already in
    // place when a test first reaches the module.
    static void SetUpTestSuite() { claptest::use_temporary_xdg_folders(); }
    Module module;
};

TEST_F(ClapEntry, ExportsOnlyTheEntry) {
    // `-D` reads the dynamic symbol table, which is what a loader sees, and `--defined-only` drops
    // the imports. The single quotes keep a path with spaces in one piece for the shell.
    const std::string command = std::string("nm -D --defined-only '") + Module::path() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], kind[8], name[512];
        // Each width is one below its buffer's size, leaving room for the terminating null. A line
        // with fewer than three fields is skipped; "0000000000004010 D clap_entry" adds
        // "clap_entry".
        if (std::sscanf(line, "%63s %7s %511s", address, kind, name) == 3) symbols.insert(name);
    }
    // A failing `nm` is reported here as such, before the symbol set is judged.
    ASSERT_EQ(pclose(pipe), 0);
    // Comparing whole sets catches a missing entry as well as any additional export.
    EXPECT_EQ(symbols, std::set<std::string>{"clap_entry"});
}

TEST_F(ClapEntry, EntryDeclaresVersionOneTwo) {
    const clap_plugin_entry_t* entry = module.entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 2u);
    EXPECT_NE(entry->init, nullptr);
    EXPECT_NE(entry->deinit, nullptr);
    EXPECT_NE(entry->get_factory, nullptr);
}

TEST_F(ClapEntry, FactoryOnlyForItsExactIdAndOnlyWhileInitialised) {
    const clap_plugin_entry_t* entry = module.entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "before init";
    ASSERT_TRUE(module.init());
    // Near misses: one character short, one space too many, another case, another factory's id. A
    // prefix or case-blind comparison would let some of them through.
    for (const char* id : {"", "clap.plugin-factor", "clap.plugin-factory ", "CLAP.PLUGIN-FACTORY",
                           "clap.preset-discovery-factory"})
        EXPECT_EQ(entry->get_factory(id), nullptr) << '"' << id << '"';
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    EXPECT_NE(entry->get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    entry->deinit();
    EXPECT_EQ(entry->get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "after deinit";
}

TEST_F(ClapEntry, OneDescriptorWithTheProductsIdentity) {
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_STREQ(d->id, "com.vantrel.orva");
    EXPECT_STREQ(d->name, "ORVA");
    EXPECT_STREQ(d->vendor, "Vantrel");
    EXPECT_STREQ(d->url, "https://vantrel.example");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "1.0.0");
    EXPECT_STREQ(d->description, "");
    // The feature list ends with a null pointer, so index 1 proves that "audio-effect" is the only
    // one.
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "audio-effect");
    EXPECT_EQ(d->features[1], nullptr);
    // With one descriptor, 1 is the first index past the end; UINT32_MAX would turn into -1 if it
    // were handled as a signed number.
    for (uint32_t index : {1u, 2u, UINT32_MAX})
        EXPECT_EQ(factory->get_plugin_descriptor(factory, index), nullptr) << index;
    module.entry()->deinit();
}

TEST_F(ClapEntry, WrongIdsAndMissingHostCreateNothing) {
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    Host host;
    // Taken after `init` and the host's construction, so the comparison below covers just the
    // refused calls.
    const int threads = claptest::thread_count();
    for (const char* id : {"", "com.vantrel.orv", "com.vantrel.orva ", "COM.VANTREL.ORVA", "com.vantrel.orva.x"})
        EXPECT_EQ(factory->create_plugin(factory, host.clap(), id), nullptr) << '"' << id << '"';
    // The two null cases are tried apart, each with the other argument valid, so neither refusal
    // can hide behind the other.
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "com.vantrel.orva"), nullptr);
    EXPECT_EQ(claptest::thread_count_settled(threads), threads);
    module.entry()->deinit();
}

// The count of open inits goes 1, 2, 1, 0 here, and the factory pointer obtained at 1 is used
// throughout.
TEST_F(ClapEntry, InitIsCountedAndAFactoryKeptPastDeinitCreatesNothing) {
    const clap_plugin_entry_t* entry = module.entry();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    const clap_plugin_descriptor_t* first = factory->get_plugin_descriptor(factory, 0);
    ASSERT_TRUE(module.init());
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), first) << "a second init leaves one descriptor";

    entry->deinit();
    EXPECT_NE(factory->get_plugin_descriptor(factory, 0), nullptr) << "one init still holds";
    entry->deinit();
    // The count has to stay at 0. If it fell to -1, the `init` further down would only bring it
    // back to 0 and the factory would still give no descriptor.
    entry->deinit(); // an unmatched deinit is harmless

    Host host;
    const int threads = claptest::thread_count();
    EXPECT_EQ(factory->get_plugin_count(factory), 0u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"), nullptr);
    EXPECT_EQ(claptest::thread_count_settled(threads), threads);

    // Initialised again, the module works as before.
    ASSERT_TRUE(module.init());
    EXPECT_NE(factory->get_plugin_descriptor(factory, 0), nullptr);
    entry->deinit();
}

// The instance is created but its own `init` is never called, so each call below meets it half
// made.
TEST_F(ClapEntry, PluginCallsBeforeInitAnswerNothing) {
    ASSERT_TRUE(module.init());
    const clap_plugin_factory_t* factory = module.factory();
    Host host;
    claptest::Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
    ASSERT_NE(inst.plugin, nullptr);
    const clap_plugin_t* p = inst.plugin;
    EXPECT_EQ(p->desc, factory->get_plugin_descriptor(factory, 0));
    EXPECT_FALSE(p->activate(p, 48000.0, 1, 512));
    EXPECT_FALSE(p->start_processing(p));
    claptest::Stereo_Block block(64);
    EXPECT_EQ(p->process(p, &block.process()), CLAP_PROCESS_ERROR);
    p->on_main_thread(p);
    // Both answers are accepted before `init`: no extension at all, or one that reports no
    // parameters and no values.
    if (auto* params = inst.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)) {
        EXPECT_EQ(params->count(p), 0u);
        double v = 0.0;
        EXPECT_FALSE(params->get_value(p, 0, &v));
    }
    if (auto* state = inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE)) {
        claptest::Out_Stream out;
        EXPECT_FALSE(state->save(p, out.clap()));
        // A refused save must not leave part of a state in the host's stream.
        EXPECT_TRUE(out.bytes.empty());
    }
    // Destroys the instance before `deinit`; left to the end of the scope, it would go after the
    // module was shut down.
    inst.reset();
    module.entry()->deinit();
}

} // namespace

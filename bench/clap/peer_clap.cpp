// A minimal CLAP effect module (a stereo gain of 1) used only as the peer of
// the scan benchmark: what loading, initialising and describing any module
// costs a host, with the C++ runtime and nothing else.

#include "clap/clap_abi.h"

#include <cstring>

namespace {

const char* const k_features[] = {"audio-effect", nullptr};

const clap_plugin_descriptor_t k_desc{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    "com.example.bench-peer", "Bench Peer", "bench", "", "", "", "1.0.0", "", k_features};

uint32_t count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* descriptor(const clap_plugin_factory_t*, uint32_t i) {
    return i == 0 ? &k_desc : nullptr;
}

const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t*, const char*) { return nullptr; }

const clap_plugin_factory_t k_factory{&count, &descriptor, &create};

bool init(const char*) { return true; }
void deinit() {}
const void* factory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &k_factory : nullptr; }

} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}, &init, &deinit, &factory};

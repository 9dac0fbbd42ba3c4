#pragma once
// A CLAP host record for benchmarks: no extensions, requests ignored.

#include "clap/clap_abi.h"

namespace orva_bench {

inline clap_host_t make_clap_host() {
    clap_host_t h{};
    h.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    h.name = h.vendor = h.url = h.version = "bench";
    h.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
    h.request_restart = h.request_process = h.request_callback = [](const clap_host_t*) {};
    return h;
}

} // namespace orva_bench

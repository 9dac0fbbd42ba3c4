// The one symbol the CLAP module exports (see clap_exports.map).

#include "clap/Clap_Entry.h"

namespace {

bool module_init(const char* plugin_path) { return QEV::CLAP::entry_init(plugin_path); }
void module_deinit() { QEV::CLAP::entry_deinit(); }
const void* module_get_factory(const char* factory_id) { return QEV::CLAP::entry_get_factory(factory_id); }

} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    QEV::CLAP::k_clap_version, &module_init, &module_deinit, &module_get_factory};

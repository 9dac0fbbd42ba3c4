#include "clap/Clap_Entry.h"

#include "clap/Clap_Plugin.h"
#include "platform/Platform.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/X11_Editor.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace QEV::CLAP {
namespace {

const char* const k_features[] = {"audio-effect", nullptr};

/// The product data for the module at `module_path`, laid out as the common
/// data folder: beside the module (`../share/orva/common` from its folder,
/// or two levels up for the installed `<prefix>/lib/clap/`), else by the
/// standalone's rules with the module's folder in the program's place: the
/// build tree's data when the module lies in it, then `$XDG_DATA_HOME/orva`
/// and each of `$XDG_DATA_DIRS` (so a module in `~/.clap` finds the data a
/// per-user install put in `~/.local/share/orva`). "" when there is none.
std::string module_data(const std::string& module_path) {
    const auto slash = module_path.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = module_path.substr(0, slash);
    const std::string two_up = folder + "/../../share/orva/common";
    struct stat st {};
    if (::stat(two_up.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return two_up;
    platform::Data_Search search = platform::product_data_search();
    // The host program's folder says nothing about where this module's data is.
    search.binary_folder = folder;
    const std::string root = platform::find_product_data(search);
    return root.empty() ? std::string() : root + "/common";
}

struct Module_State {
    std::mutex mutex;
    int32_t init_count = 0;
    std::string path;
    std::unique_ptr<clap_plugin_descriptor_t> descriptor;
    /// What the factory calls read without the mutex (they may run on any
    /// thread while the module is initialised).
    std::atomic<const clap_plugin_descriptor_t*> published{nullptr};
};

Module_State& module_state() {
    static Module_State state;
    return state;
}

uint32_t factory_get_plugin_count(const clap_plugin_factory_t* factory) noexcept {
    return factory != nullptr && entry_descriptor() != nullptr ? 1u : 0u;
}

const clap_plugin_descriptor_t* factory_get_plugin_descriptor(const clap_plugin_factory_t* factory,
                                                              uint32_t index) noexcept {
    if (factory == nullptr || index != 0)
        return nullptr;
    return entry_descriptor();
}

const clap_plugin_t* factory_create_plugin(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                           const char* plugin_id) noexcept {
    const clap_plugin_descriptor_t* desc = entry_descriptor();
    if (factory == nullptr || desc == nullptr || host == nullptr || plugin_id == nullptr ||
        std::strcmp(plugin_id, desc->id) != 0)
        return nullptr;
    return create_plugin_instance(desc, host);
}

const clap_plugin_factory_t k_factory{&factory_get_plugin_count, &factory_get_plugin_descriptor,
                                      &factory_create_plugin};

} // namespace

bool entry_init(const char* plugin_path) noexcept {
    try {
        Module_State& m = module_state();
        std::lock_guard lock(m.mutex);
        if (m.init_count++ > 0)
            return true;
        PLUG::keep_standard_output_free();
        m.path = plugin_path != nullptr ? plugin_path : "";
        if (std::string data = module_data(m.path); !data.empty())
            platform::set_factory_data_folder(std::move(data));
        // The UI reads its skin, fonts and shaders from the module's data,
        // so it matches the module whatever copy the user's data folder holds.
        PLUG::set_module_skin_data(platform::factory_data_folder());
        auto desc = std::make_unique<clap_plugin_descriptor_t>();
        desc->clap_version = k_clap_version;
        desc->id = k_plugin_id;
        desc->name = k_plugin_name;
        desc->vendor = k_vendor;
        desc->url = k_url;
        desc->manual_url = "";
        desc->support_url = "";
        desc->version = k_version;
        desc->description = "";
        desc->features = k_features;
        m.descriptor = std::move(desc);
        m.published.store(m.descriptor.get(), std::memory_order_release);
        return true;
    } catch (...) {
        return false;
    }
}

void entry_deinit() noexcept {
    Module_State& m = module_state();
    std::lock_guard lock(m.mutex);
    if (m.init_count == 0 || --m.init_count > 0)
        return;
    m.published.store(nullptr, std::memory_order_release);
    m.descriptor.reset();
    // The editors' kept X connections and contexts go before the module.
    PLUG::close_kept_editor_displays();
    m.path.clear();
    platform::set_factory_data_folder({});
}

const void* entry_get_factory(const char* factory_id) noexcept {
    if (factory_id == nullptr || entry_descriptor() == nullptr ||
        std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0)
        return nullptr;
    return &k_factory;
}

const clap_plugin_descriptor_t* entry_descriptor() noexcept {
    return module_state().published.load(std::memory_order_acquire);
}

std::string entry_plugin_path() {
    Module_State& m = module_state();
    std::lock_guard lock(m.mutex);
    return m.path;
}

} // namespace QEV::CLAP

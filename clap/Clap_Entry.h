#pragma once
// The module side of the CLAP plug-in: the entry's three functions, the
// plug-in factory and the one descriptor.
//
// `entry_init` and `entry_deinit` are counted: a host (or a host and a
// wrapper inside it) may initialise the module more than once, and only the
// last `entry_deinit` takes the module back to its uninitialised state.
// Before the first `entry_init` and after the last `entry_deinit` the
// factory is not handed out and its calls return null (nothing is created).

#include "clap/clap_abi.h"

#include <string>

namespace QEV::CLAP {

/// The plug-in's identity as hosts store it in their projects.
inline constexpr const char* k_plugin_id = "com.vantrel.orva";
inline constexpr const char* k_plugin_name = "ORVA";
inline constexpr const char* k_vendor = "Vantrel";
inline constexpr const char* k_url = "https://vantrel.example";
inline constexpr const char* k_version = "1.0.0";
inline constexpr clap_version_t k_clap_version{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

/// Stores the module path and makes the descriptor; true (also when the
/// module was initialised already). A null path counts as "".
bool entry_init(const char* plugin_path) noexcept;
/// Undoes one `entry_init`; the last one clears the path and the descriptor.
void entry_deinit() noexcept;
/// The plug-in factory for "clap.plugin-factory" while initialised, else null
/// (a null id included). [any-thread]
const void* entry_get_factory(const char* factory_id) noexcept;

/// The descriptor while the module is initialised, else null.
const clap_plugin_descriptor_t* entry_descriptor() noexcept;
/// The path given to the first `entry_init` ("" while uninitialised).
std::string entry_plugin_path();

} // namespace QEV::CLAP

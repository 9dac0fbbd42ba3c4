#pragma once
// The plug-in's fixed description, shared by every plug-in format binding:
// names, ids, bus layout, editor sizes. A binding reads it; nothing writes it.

#include <cstdint>

namespace QEV::PLUG {

/// A four-character code as one big-endian 32-bit word ('OrvO').
constexpr uint32_t four_cc(const char (&s)[5]) noexcept {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

struct Plugin_Config {
    int32_t param_count;
    int32_t preset_count;
    const char* channel_io;
    const char* plugin_name;
    const char* product_name;
    const char* vendor;
    const char* vendor_url;
    const char* vendor_email;
    int32_t vendor_version; ///< major * 65536 + minor * 256 + patch
    const char* version_text;
    uint32_t unique_id;
    uint32_t manufacturer_id;
    int32_t latency;
    bool midi_in, midi_out, mpe;
    bool state_chunks;
    int32_t plugin_type; ///< 0 effect
    bool has_editor;
    int32_t editor_width, editor_height;
    int32_t min_width, max_width;
    int32_t min_height, max_height;
    bool host_resize;
    /// Sample rate and block size the instance reports before the host has
    /// set processing up.
    double start_sample_rate;
    int32_t start_block_size;
};

inline constexpr Plugin_Config k_orva_config{
    .param_count = 628,
    .preset_count = 1,
    .channel_io = "2-2",
    .plugin_name = "ORVA",
    .product_name = "ORVA",
    .vendor = "Vantrel",
    .vendor_url = "https://vantrel.example",
    .vendor_email = "info@vantrel.example",
    .vendor_version = 65536,
    .version_text = "1.0.0",
    .unique_id = four_cc("OrvO"),
    .manufacturer_id = four_cc("VntV"),
    .latency = 0,
    .midi_in = false,
    .midi_out = false,
    .mpe = false,
    .state_chunks = true,
    .plugin_type = 0,
    .has_editor = true,
    .editor_width = 1000,
    .editor_height = 621,
    .min_width = 333,
    .max_width = 3000,
    .min_height = 207,
    .max_height = 1863,
    .host_resize = true,
    .start_sample_rate = 48000.0,
    .start_block_size = 0,
};

} // namespace QEV::PLUG

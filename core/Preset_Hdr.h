#pragma once
// The header of every saved parameter document (presets, preferences, state).

#include "foundation/Str.h"

#include <array>

namespace QEV::CORE {

struct PRESET_HDR {
    enum Field {
        version = 0, brand, product, product_version, info, tags,
        author_name, company, email, web, notes, package, k_count
    };
    std::array<sz::string, k_count> f;

    sz::string& operator[](Field i) { return f[static_cast<std::size_t>(i)]; }
    const sz::string& operator[](Field i) const { return f[static_cast<std::size_t>(i)]; }
    void clear() {
        for (auto& s : f) s = sz::string();
    }
};

} // namespace QEV::CORE

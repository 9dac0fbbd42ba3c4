#pragma once
// The host's view of one exported core parameter (host parameter i mirrors
// core parameter i): its shape, its texts and the conversions a host needs.
// Built once per instance on the main thread; read-only afterwards, so any
// thread may read it.

#include "foundation/Param.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QEV::PLUG {

/// Flags as plug-in frameworks number them.
enum Host_Param_Flag : int32_t { k_flag_cannot_automate = 1, k_flag_stepped = 2, k_flag_meta = 16 };
/// Unit kinds: percent, decibel, custom (the unit text).
enum Host_Unit : int32_t { k_unit_percent = 0, k_unit_db = 4, k_unit_custom = 21 };

struct Host_Param {
    enum class Shape { continuous, integer, enumerated };

    std::string name;  ///< the core parameter's key
    std::string group; ///< its code
    std::string label; ///< its unit text
    Shape shape = Shape::continuous;
    int32_t flags = k_flag_cannot_automate;
    int32_t unit = k_unit_custom;
    double min = 0.0, max = 1.0, def = 0.0;
    double step = 0.001;
    int32_t precision = 3;
    std::vector<std::string> entries; ///< display texts of an enumerated parameter

    /// Maps a core parameter (see the mapping table in Host_Param.cpp).
    static Host_Param from_core(const PRM::Param& p);
    /// A stand-in when the core has fewer parameters than configured (its
    /// data was missing): continuous 0..1, named "param_<i>".
    static Host_Param placeholder(int32_t i);

    /// Discrete steps a host offers: 0 continuous, max - min for integers,
    /// entries - 1 for enumerations.
    int32_t step_count() const noexcept;
    /// Plain value <-> 0..1 (clamped; stepped shapes round to a step).
    double to_normalized(double plain) const noexcept;
    double from_normalized(double normalized) const noexcept;
    /// Display text of a plain value ("C" locale, precision digits; an entry
    /// text for enumerations).
    std::string format(double plain) const;
    /// Text to plain value; false when it does not read.
    bool parse(std::string_view text, double& plain) const;
};

} // namespace QEV::PLUG

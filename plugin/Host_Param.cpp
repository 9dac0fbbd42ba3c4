#include "plugin/Host_Param.h"

#include "foundation/Number_Text.h"

#include <stb_sprintf.h>

#include <algorithm>
#include <cmath>

namespace QEV::PLUG {

// Mapping of a core parameter:
// - flags: cannot-automate unless the automatable flag is set, meta when the
//   meta flag is set, stepped for lists;
// - a list without items is an integer parameter (core floats truncated);
// - a list with items is an enumeration; its default is the first item
//   within 1e-6 of the core default, else entry 0;
// - anything else is continuous with step 10^-d (d = decimals when > 0,
//   else 3), precision d, and the unit kind from the text scale.
Host_Param Host_Param::from_core(const PRM::Param& p) {
    Host_Param h;
    h.name.assign(p.key.data(), p.key.size());
    h.group.assign(p.code.data(), p.code.size());
    h.label.assign(p.unit.data(), p.unit.size());
    h.flags = (p.automatable ? 0 : k_flag_cannot_automate) | (p.meta ? k_flag_meta : 0);
    if (p.type == PRM::Param::k_list) {
        h.flags |= k_flag_stepped;
        h.precision = 0;
        h.step = 1.0;
        if (p.items.empty()) {
            h.shape = Shape::integer;
            h.min = static_cast<int32_t>(p.min);
            h.max = std::max(h.min, static_cast<double>(static_cast<int32_t>(p.max)));
            h.def = std::clamp(static_cast<double>(static_cast<int32_t>(p.def_val)), h.min, h.max);
        } else {
            h.shape = Shape::enumerated;
            h.min = 0.0;
            h.max = static_cast<double>(p.items.size() - 1);
            h.def = -1.0;
            for (std::size_t k = 0; k < p.items.size(); ++k) {
                h.entries.emplace_back(p.items[k].text.data(), p.items[k].text.size());
                if (h.def < 0.0 && std::fabs(static_cast<double>(p.items[k].value) - p.def_val) <= 1e-6)
                    h.def = static_cast<double>(k);
            }
            if (h.def < 0.0) h.def = 0.0;
        }
        return h;
    }
    h.shape = Shape::continuous;
    const int32_t d = p.decimals > 0 ? p.decimals : 3;
    h.precision = d;
    h.step = std::pow(10.0, -d);
    h.min = p.min;
    h.max = std::max(p.max, p.min);
    h.def = std::clamp(static_cast<double>(p.def_val), h.min, h.max);
    h.unit = p.text_scale == PRM::Param::k_scale_percent ? k_unit_percent
             : p.text_scale == PRM::Param::k_scale_db    ? k_unit_db
                                                         : k_unit_custom;
    return h;
}

Host_Param Host_Param::placeholder(int32_t i) {
    Host_Param h;
    h.name = "param_" + std::to_string(i);
    return h;
}

int32_t Host_Param::step_count() const noexcept {
    if (shape == Shape::continuous) return 0;
    return static_cast<int32_t>(max - min);
}

double Host_Param::to_normalized(double plain) const noexcept {
    if (!(max > min)) return 0.0;
    double v = std::isnan(plain) ? min : std::clamp(plain, min, max);
    if (shape != Shape::continuous) v = std::round(v);
    return (v - min) / (max - min);
}

double Host_Param::from_normalized(double normalized) const noexcept {
    const double n = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    const double v = min + n * (max - min);
    return shape == Shape::continuous ? v : std::round(v);
}

std::string Host_Param::format(double plain) const {
    const double v = std::isnan(plain) ? min : std::clamp(plain, min, max);
    if (shape == Shape::enumerated) {
        const auto k = static_cast<std::size_t>(std::lround(v));
        return k < entries.size() ? entries[k] : std::string();
    }
    char buffer[64];
    stbsp_snprintf(buffer, sizeof buffer, "%.*f", shape == Shape::continuous ? precision : 0, v);
    return buffer;
}

bool Host_Param::parse(std::string_view text, double& plain) const {
    if (shape == Shape::enumerated) {
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (entries[k] == text) {
                plain = static_cast<double>(k);
                return true;
            }
        return false;
    }
    float v = 0.0f;
    if (!read_float_prefix(text, v) || std::isnan(v)) return false;
    plain = std::clamp(static_cast<double>(v), min, max);
    if (shape != Shape::continuous) plain = std::round(plain);
    return true;
}

} // namespace QEV::PLUG

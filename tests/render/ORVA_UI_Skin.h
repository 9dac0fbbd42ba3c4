#pragma once
// The fixture skin of the product UI tests and benchmark (one view file).

#include <string>

namespace orvauitest {

/// What the fixture skin leaves out.
struct Skin_Options {
    bool data_views = true;
    bool dt_ref_ch1 = true;
};

/// The fixture skin's view file: the fourteen data views (unless left out)
/// and boxes tagged and bound as the product controls are.
std::string fixture_views_yaml(const Skin_Options& o = {});

} // namespace orvauitest

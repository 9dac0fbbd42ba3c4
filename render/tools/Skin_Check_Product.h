#pragma once
// The product half of the skin checker: a skin is built into a UI window on
// a started product core (no GL), and the window is compared against what
// the product code looks up (render/ORVA_UI_Names.h: data views with their
// axes and datasets, band editors with their containers, mouse areas and
// render views, meters, tags, the tooltip view), against the page names the
// skin's page logic relies on (page roots, titles and tabs of every view
// page), and against the list of parameters a user sets (each must be
// bound to at least one view). This part needs the product, so it lives
// above the `ui` library.

#include "ui/Skin_Check.h"

#include <array>
#include <cstdint>
#include <utility>
#include <span>
#include <string_view>

namespace QEV::PRM {
class Param_Table;
}
namespace QEV::CORE {
class Core;
}

namespace QEV::UI {

class UI_Wnd;

struct Product_Check_Options {
    /// Missing product names and unbound parameters of the coverage list are
    /// errors; otherwise they are warnings (a skin still being authored).
    bool strict = false;
    /// Prints every parameter of the table (flat index, group, key, base key).
    bool list_params = false;
};

/// One parameter base key a user sets, with the area of the UI it belongs to.
struct Coverage_Entry {
    const char* area;
    const char* base_key;
    bool app_only;               ///< shown by the standalone only (the check builds the standalone's UI)
    const char* also = nullptr;  ///< another base key whose view counts, or "@MBE": the band
                                 ///< editors (the product binds their parameters itself)
};
/// The parameters a user sets, by area (base keys: every parameter with that
/// base key counts, so one view per slot-switched group is enough).
std::span<const Coverage_Entry> coverage_list();

/// The page names of one view page: root view, title text view and tab.
struct Page_Names {
    sz::string group, page, root, title, tab;
};
/// Every page of the core's view-page groups, in group and page order.
std::vector<Page_Names> page_names(const CORE::Core& core);
/// Pages the standalone shows and a plug-in does not (their views are
/// marked `valid: APP`).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> k_app_only_pages = {{
    {"content", "audio"}, {"bottom", "io"}}};

/// Checks a built window against the product's names and the coverage list;
/// adds its findings to `r` (errors or, without `strict`, warnings).
void check_product_names(UI_Wnd& wnd, CORE::Core& core, const Product_Check_Options& options,
                         Skin_Check_Result& r);

/// Starts a product core on throw-away folders with `skin` as its skin,
/// builds the UI (no GL) and runs `check_product_names`; then builds it
/// once more as a plug-in does, where the standalone-only pages must be
/// absent and every other page present. Error lines of either build fail
/// the check. Adds to `r`.
void check_skin_with_product(const sz::string& skin, const Product_Check_Options& options, Skin_Check_Result& r);

} // namespace QEV::UI

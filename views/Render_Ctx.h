#pragma once
// What a view hands to one render view for one draw: the active render
// property of each element slot and, for a cell draw, the cell.

#include <array>
#include <cstdint>

namespace QEV::UI {

class RV_Prop;
struct Render_Item;

struct Render_Ctx {
    static constexpr int32_t k_slots = 10;
    std::array<RV_Prop*, k_slots> elem{};
    int32_t col = 0;
    int32_t row = 0;
    int32_t index = 0;
    Render_Item* item = nullptr;
};

} // namespace QEV::UI

#pragma once
// The product's UI as the product core sees it: the refreshers of its data
// displays. The product UI window (`QEV::UI::IMPL::ORVA_UI`) implements this
// beside the core's `QEV::UI::I_UI_Wnd`; the core finds it by a cast of its
// UI window, so a window without these displays is simply not refreshed.
//
// Threads: called on timer 0's thread while the UI window is open and ready;
// the UI synchronises with its rendering itself.

#include <cstdint>

namespace QEV::UI {

class I_ORVA_UI {
public:
    virtual ~I_ORVA_UI() = default;
    /// The hearing-correction display (target curves and filter response).
    virtual void update_HC_display() = 0;
    /// The hearing-test data display (the two profiles).
    virtual void update_DT_display() = 0;
    /// The band-editor display of EQ set `set` (0..7).
    virtual void update_MBE(int32_t set) = 0;
    /// The impulse-response display of convolution slot `slot` (0..3).
    virtual void update_CNV(int32_t slot) = 0;
};

} // namespace QEV::UI

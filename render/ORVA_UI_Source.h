#pragma once
// What the product displays read of the product core: the grid planes, the
// published filter response, the hearing-test points and the convolution
// spectra. The product UI window reads them through this seam, so its
// displays can be driven by a small stand-in in tests; in the program the
// source is the product core itself (`make_orva_core_source`).
//
// Threads: every read belongs to the thread that writes these buffers, timer
// 0 (the product UI calls its refreshers only there). A source keeps no
// state of its own.

#include <cstdint>
#include <memory>
#include <span>

namespace QEV::CORE {
class Core;
}

namespace QEV::UI::IMPL {

/// One convolution slot as the display needs it.
struct CNV_Slot_View {
    int32_t len = 0;   ///< impulse-response length in samples, 0 without data
    int32_t fd_n = 0;  ///< points of the slot's spectrum
    int32_t on = 0;    ///< the slot plays
    bool no_data = false;
};

class ORVA_UI_Source {
public:
    virtual ~ORVA_UI_Source() = default;
    /// Points of every grid plane; 0 before the grid exists.
    virtual int32_t grid_len() = 0;
    /// Points of the published filter response (FIR length / 2 + 1); 0 without a filter.
    virtual int32_t filter_len() = 0;
    /// Grid plane `k` (0..31), null when absent.
    virtual const float* plane(int32_t k) = 0;
    /// True when the core has its DSP engine.
    virtual bool has_engine() = 0;
    /// Magnitude in dB of the published left (0) / right (1) filter; null when absent.
    virtual const float* filter_mag(int32_t ch) = 0;
    /// Frequency in Hz of each filter response point; null when absent.
    virtual const float* filter_fq() = 0;
    /// The core's sample rate in Hz.
    virtual double sample_rate() = 0;
    /// The kept points of hearing-test profile p (0, 1), ear 0 left / 1 right.
    virtual std::span<const float> user_fq(int32_t p, int32_t ear) = 0;
    virtual std::span<const float> user_mag(int32_t p, int32_t ear) = 0;
    /// Slot s (0..3) of the convolution designer; false without an engine.
    virtual bool cnv_slot(int32_t s, CNV_Slot_View& out) = 0;
    /// Plane 0 (frequency, Hz) or 1 (magnitude, dB) of slot s's spectrum;
    /// null when absent.
    virtual const float* cnv_spectrum(int32_t s, int32_t plane) = 0;
};

/// The product core's buffers as a source; null when `core` is no product core.
std::unique_ptr<ORVA_UI_Source> make_orva_core_source(CORE::Core* core);

} // namespace QEV::UI::IMPL

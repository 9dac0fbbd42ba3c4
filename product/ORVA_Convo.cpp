// The convolution slot nodes: loading a slot's impulse-response file, the
// slot settings, its transforms and the hand-over to the convolution
// processing context.
//
// Not built yet: these functions do nothing, so the slots stay empty and the
// convolution stage passes the signal through.

#include "product/ORVA.h"

namespace QEV::CORE::IMPL {

// Called by `set_file_slot` for file slots 2..5.
void ORVA::set_convo_file(int32_t /*slot*/) {}

// "CNV" procedure: "FILE", "PROP", "TF" (per slot) and "DSP SYNC".
void ORVA::update_convo_file(int /*slot*/) {}
void ORVA::update_convo_dsp_prop(int /*slot*/) {}
void ORVA::update_convo_tf_prop(int /*slot*/) {}
void ORVA::update_convo_dsp_sync() {}

} // namespace QEV::CORE::IMPL

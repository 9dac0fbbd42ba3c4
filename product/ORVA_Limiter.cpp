// The limiter nodes: the limiter settings into the spare limiter block with
// its "CONF" or "PROP" flag.
//
// Not built yet: these functions do nothing, so the limiter keeps the
// settings its block was created with.

#include "product/ORVA.h"

namespace QEV::CORE::IMPL {

// "LIM" procedure: "CONF" and "PROP".
void ORVA::update_limiter_conf() {}
void ORVA::update_limiter_prop() {}

} // namespace QEV::CORE::IMPL

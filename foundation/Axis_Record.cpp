/*
 * Converts between axis values and normalised positions in both directions, and uses the forward
 * one to place the grid lines. The two conversions mirror each other: the sign is folded away, the
 * magnitude is scaled and warped, and the sign is put back at the end.
 */
#include "foundation/Axis_Record.h"

#include "foundation/Format.h"

#include <cmath>

namespace {

void print_warp_status(const Expr_Object<double>& e) { print_line(0, "e_fn.status = %d", e.get_status()); }

} // namespace

// With min 0, max 10, bipolar set and no warp, -5 folds to 5, scales to 0.5 and returns as -0.5;
// `pos_to_value` turns -0.5 back into -5.
double Axis_Record::value_to_pos(double x) {
    double s = 1.0;
    if (bipolar) {
        s = x >= 0.0 ? 1.0 : -1.0;
        x = std::fabs(x);
    }
    const double range = max - min;
    double d = range != 0.0 ? (x - min) / range : 0.0;
    const int32_t status = e_fn.get_status();
    if (status == Expr_Object<double>::k_unset) return d * s;
    if (status == Expr_Object<double>::k_compiled) {
        d = e_fn.evaluate({{"x", d}, {"d", 1.0}, {"w", static_cast<double>(warp)}});
        if (e_fn.get_status() == Expr_Object<double>::k_compiled) return d * s;
    }
    print_warp_status(e_fn);
    return d * s;
}

double Axis_Record::pos_to_value(double p) {
    double s = 1.0;
    if (bipolar) {
        s = p >= 0.0 ? 1.0 : -1.0;
        p = std::fabs(p);
    }
    const int32_t status = e_fn.get_status();
    if (status == Expr_Object<double>::k_compiled) {
        p = e_fn.evaluate({{"x", p}, {"d", 0.0}, {"w", static_cast<double>(warp)}});
        if (e_fn.get_status() != Expr_Object<double>::k_compiled) print_warp_status(e_fn);
    } else if (status != Expr_Object<double>::k_unset) {
        print_warp_status(e_fn);
    }
    return (min + (max - min) * p) * s;
}

void Axis_Record::map_values() {
    // Held for the whole loop so that drawing never meets half-updated positions. `value_to_pos`
    // takes no lock itself, and the caller must not already hold this one.
    std::lock_guard guard(lock);
    grid_pos.resize(grid_val.size(), 0.0f);
    for (std::size_t i = 0; i < grid_val.size(); ++i)
        grid_pos[i] = static_cast<float>(value_to_pos(static_cast<double>(grid_val[i])));
}

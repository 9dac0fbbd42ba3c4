#pragma once
// One named axis of a data-display view: bounds, an optional bipolar fold
// (negative values map by their magnitude and keep their sign) and an
// optional warp expression over x, d and w, where d tells the direction
// (1 value to position, 0 position to value) and w is the warp parameter.
// The view loader fills the record; the grid lists below are guarded by
// `lock` against drawing (take it around every replacement).
//
// A warp expression that is not usable (its compile or an evaluation
// failed) prints "e_fn.status = %d" on each mapping call and the mapping
// falls back to linear. An axis whose max equals min maps every value to 0.

#include "foundation/Expr_Object.h"
#include "foundation/Format_Rule.h"
#include "foundation/Str.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct Axis_Record {
    double min = 0.0;
    double max = 1.0;
    float warp = 0.8f;
    bool warp_changed = false;
    bool bipolar = false;
    float bipolar_mid_point = 0.0f;
    Expr_Object<double> e_scale;       ///< value transform over x, applied by the views
    Expr_Object<double> e_fn;          ///< warp over x, d and w
    std::vector<float> grid_val;
    std::vector<int32_t> grid_color;
    Str_List grid_text;
    Format_Rule_List grid_text_fmt;
    std::vector<float> partition_step;
    int32_t partition_num = 0;
    float min_val_text_size = 1.0f;
    bool warp_fixed = false;
    float warp_fixed_value = 0.0f;
    std::vector<float> grid_pos;
    std::mutex lock;                   ///< guards grid_val, grid_color, grid_text, grid_pos

    /// Normalised position of an axis value (0..1, -1..1 on bipolar axes).
    /// Reads bounds and warp without the lock. [main-thread, timer-thread]
    double value_to_pos(double value);
    /// Axis value of a normalised position. [main-thread, timer-thread]
    double pos_to_value(double pos);
    /// Under `lock`: grid_pos gets one position per grid value.
    void map_values();
};

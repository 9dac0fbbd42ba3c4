#pragma once
// The base of every view that shows values on axes: named x and y axis
// records (bounds, bipolar fold, warp expression, grid) read from the view's
// "/axis(X)" and "/axis(Y)" sections, the grid drawn through the containers
// "item_x_grid" and "item_y_grid", and grid labels fitted into the render
// views tagged "grid_value_text_x" / "grid_value_text_y".
//
// Threads: loading and drawing run on the UI thread. The product's curve
// displays change bounds, grids, warps and the current axes from the update
// timer thread. Each record's `lock` guards its grid lists; the current axis
// names are guarded by the view's own lock. The grid cells themselves are
// never resized off the UI thread: `update_axis_grid` maps the grid under the
// record's lock and marks it; the cells are filled on the UI thread when the
// view is next drawn (`apply_grid_updates`), so drawing never iterates a
// container that another thread is reshaping.

#include "foundation/Axis_Record.h"
#include "views/UI_View.h"

#include <atomic>
#include <list>
#include <mutex>

namespace QEV::UI {

/// Axis records of one direction, iterated in first-insertion order. Records
/// are created in place and keep their address until the map is destroyed.
class Axis_Map {
public:
    Axis_Record* find(std::string_view name);
    /// The record of that name, created with the defaults when absent.
    Axis_Record& get_or_add(std::string_view name);
    /// The name of the record inserted first; "" when empty.
    sz::string first_name() const;
    bool empty() const noexcept { return order_.empty(); }
    std::size_t size() const noexcept { return order_.size(); }
    template <class F> void for_each(F&& f) {
        for (auto& n : order_) f(n.name, n.rec);
    }

private:
    struct Named {
        sz::string name;
        Axis_Record rec;
    };
    std::list<Named> order_;
    std::map<sz::string, Axis_Record*, Str_Less> index_;
};

class UI_View_DataBase : public UI_View {
public:
    explicit UI_View_DataBase(View_Host* wnd);
    ~UI_View_DataBase() override;

    Axis_Record* find_axis(std::string_view name, int32_t d);
    Axis_Record* get_current_axis(int32_t d);
    /// The current axis name of direction d (a copy, taken under the lock).
    sz::string get_current_axis_name(int32_t d) const;
    void set_current_axis(std::string_view name, int32_t d);
    /// Stores both bounds under the record's lock. [main-thread, timer-thread]
    void set_axis_bounds(std::string_view name, int32_t d, float min, float max);
    void set_axis_grid_pos(std::string_view name, int32_t d, const std::vector<float>& values);
    void update_axis_grid_text(std::string_view name, int32_t d);
    void set_axis_grid_text(std::string_view name, int32_t d, const Str_List& texts);
    void set_axis_grid_color(std::string_view name, int32_t d, const std::vector<int32_t>& colors);
    /// Leaves a fixed warp alone; otherwise `warp_changed` := (w differs).
    void set_axis_warp(std::string_view name, int32_t d, float w);
    /// The warp, 1.0 when the axis does not exist.
    float get_axis_warp(std::string_view name, int32_t d);
    /// Maps the grid (record lock) and marks the direction's grid container
    /// for a refill on the UI thread. [main-thread, timer-thread]
    void update_axis_grid(std::string_view name, int32_t d);
    /// Refills the grid containers marked by `update_axis_grid`. [main-thread]
    void apply_grid_updates();

    void update_render_view(RenderView* rv, Render_Ctx& ctx) override;
    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    void on_render_begin() override { apply_grid_updates(); }

    Axis_Map x_axes;
    Axis_Map y_axes;

protected:
    Axis_Map& axes(int32_t d) { return d == 0 ? x_axes : y_axes; }

private:
    /// Fills container "item_x_grid" / "item_y_grid" from the record's grid.
    void fill_grid(Axis_Record& rec, int32_t d);

    mutable std::mutex names_lock_;
    sz::string current_x_;
    sz::string current_y_;
    /// Per direction: the record whose grid waits for its cells (under names_lock_).
    std::array<Axis_Record*, 2> pending_grid_{};
    std::atomic<bool> grid_dirty_{false};
};

} // namespace QEV::UI

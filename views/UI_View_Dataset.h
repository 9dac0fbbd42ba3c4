#pragma once
// The curve display: a data display base that holds named datasets. A
// dataset is a set of series sampled at the display points of its x axis
// (point j at position j / n), or at x values its caller writes into the
// dataset's x table, and drawn by one data render view. The
// product's curve displays size a dataset to its render view's pixel width,
// resample their curves onto the display points and commit; the commit maps
// every point through the axis records into positions and hands them to the
// render view through its double buffer.
//
// Threads: resize, resample and commit run on the update timer thread (and
// on the UI thread at start-up); the UI thread only draws the render view's
// front side. The series and x tables are touched only by those callers.
// Every dataset keeps its own x table: datasets of one axis may hold the
// same number of points and still different x values (the user's points
// and the per-pixel curves), so a shared table could draw one dataset's
// curve at another's x values.
// Bounds and warps are read under each record's lock; a dataset's
// visibility is published as a request that the UI thread applies before
// the view draws.

#include "views/UI_View_DataBase.h"

#include <atomic>

namespace QEV::UI {

class RV_Data;

/// Series of one dataset: `count` arrays of `points` floats.
struct Series_Table {
    int32_t points = 0;
    std::vector<std::vector<float>> series;
    int32_t count() const noexcept { return static_cast<int32_t>(series.size()); }
};

struct Dataset_Record {
    sz::string render_name;
    Series_Table series;
    sz::string x_axis_name;
    sz::string y_axis_name;
    /// The x values of the points; the axis warp and bounds it was sampled at.
    std::vector<float> x_table;
    float x_warp = 0.0f;
    double x_min = 0.0, x_max = 0.0;
    /// -1 none, else the visible flag for the render view (applied on the UI thread).
    std::atomic<int32_t> pending_visible{-1};
};

class UI_View_Dataset : public UI_View_DataBase {
public:
    explicit UI_View_Dataset(View_Host* wnd);
    ~UI_View_Dataset() override;

    bool has_dataset(std::string_view name) const;
    /// Makes the dataset's axes current and asks for its render view's
    /// visibility; "*" visits every dataset. An unknown name adds an empty one.
    void show_dataset(std::string_view name, bool on);
    /// Sizes the render view's buffer and the series table (-1 points: the
    /// render view's pixel width) and keeps the dataset's x table in step:
    /// refilled with the display points when its size, the axis warp or the
    /// axis bounds changed (clearing the axis's `warp_changed`).
    void resize_dataset(std::string_view name, int32_t points, int32_t series_count);
    /// The dataset's x table (writable, for callers with their own x
    /// values); null when absent or empty.
    float* get_x_table(std::string_view name);
    int32_t get_x_table_size(std::string_view name);
    float* get_series_data(std::string_view name, int32_t i);
    /// Resamples (monotone cubic) a source curve onto the display points.
    /// Refused (nothing written) when the series and the x table differ in size.
    void set_data_intp(std::string_view name, int32_t i, const float* x, const float* y, int32_t count, uint32_t mode,
                       uint8_t flag);
    /// Maps the points into the render view's back side and swaps. Returns
    /// true when it swapped. Every early stop clears the in-update flag, so
    /// a bad commit never leaves the display frozen.
    bool commit_dataset(std::string_view name, bool check);
    /// Applies pending visibility requests (and the base's grid updates). [main-thread]
    void on_render_begin() override;

    void onMouseWheel() override;
    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;

    Dataset_Record* find_dataset(std::string_view name);

protected:
    RV_Data* dataset_view(const Dataset_Record& d) const;

private:
    Dataset_Record& get_or_add(std::string_view name);

    /// Guards the dataset list's shape (records keep their address).
    mutable std::mutex sets_lock_;
    std::list<std::pair<sz::string, Dataset_Record>> datasets_;
    std::atomic<bool> visibility_dirty_{false};
};

} // namespace QEV::UI

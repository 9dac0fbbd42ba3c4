#pragma once
// The steps between a loaded hearing-test profile and its curve on the
// frequency grid, one ear at a time: outlier removal, reduction to a
// sub-profile's test frequencies, and where the reference curve starts
// relative to the kept points. Plain functions on the update side.

#include "product/Hearing_Data.h"

#include <cstdint>
#include <vector>

namespace QEV::CORE::IMPL {

/// The first point of each frequency of `in` (ascending, as a profile's
/// points are sorted): the line a profile uses when a frequency is given
/// more than once. The later lines of that frequency are ignored, so they
/// take no part in the outlier test either.
std::vector<FM_ITEM> first_point_per_frequency(const std::vector<FM_ITEM>& in);

/// Keeps the points whose level differs from the mean of its two neighbours
/// in `in` by less than `threshold` dB (a missing neighbour at an end is the
/// point itself). Neighbours are the unfiltered points, so dropping one
/// never changes the test of the next.
void remove_outliers(const std::vector<FM_ITEM>& in, float threshold, std::vector<FM_ITEM>& out);

/// How many entries of `fq` equal some point's frequency exactly (an entry
/// listed twice counts twice).
int32_t count_covered(const std::vector<float>& fq, const std::vector<FM_ITEM>& points);

/// The points of one ear kept by a sub-profile, with their range (100000,
/// 0, 100, -100 when none is kept).
struct Ear_Selection {
    std::vector<float> fq;
    std::vector<float> mag;
    float fq_min = 100000.0f;
    float fq_max = 0.0f;
    float mag_min = 100.0f;
    float mag_max = -100.0f;
};

/// For each frequency of `fq` in list order, the first point of that exact
/// frequency; frequencies without a point are skipped.
void select_points(const std::vector<float>& fq, const std::vector<FM_ITEM>& points, Ear_Selection& out);

/// Where the reference starts for a profile ear: the first reference point
/// at or above `usr_fq_min` and the range of the reference from there on.
struct Ref_Start {
    uint32_t index = 0;
    float mag = 0.0f;
    float adj_min = 1000.0f;
    float adj_max = -100.0f;
};

/// False, with `out`'s index and level untouched and its range at 1000 and
/// -100, when no reference point lies at or above `usr_fq_min`.
bool find_ref_start(const std::vector<float>& ref_fq, const std::vector<float>& ref_mag, float usr_fq_min,
                    Ref_Start& out);

/// The frequencies of the points, ascending and each once.
std::vector<float> distinct_frequencies(const std::vector<FM_ITEM>& points);

} // namespace QEV::CORE::IMPL

/*
 * Keeps one set of planes in use and at most one beside it, which is either a larger set waiting
 * for commit or the old set waiting to be freed. staged_capacity_ tells the two apart: it is above
 * zero only for a set that waits for commit.
 */
#include "engine/Block_Planes.h"

#include <utility>

namespace QEV::DSP {

namespace {

std::unique_ptr<Block_Planes::buf_type> make_planes(int32_t d0, int32_t d1, const char* name) {
    auto b = std::make_unique<Block_Planes::buf_type>(d0, d1);
    b->resize_ne();
    b->set_name(name);
    return b;
}

} // namespace

Block_Planes::Block_Planes(int32_t d0, int32_t d1, const char* name)
    : active_(make_planes(d0, d1, name)), d0_(d0), d1_(d1), name_(name) {}

Block_Planes::~Block_Planes() = default;

bool Block_Planes::stage(int32_t frames) {
    staged_.reset(); // planes given up by the last commit, or a stage never committed
    staged_capacity_ = 0;
    if (frames <= capacity_) return true;
    auto next = make_planes(d0_, d1_, name_);
    next->set_elem_len(frames);
    next->mb_sync();
    if (!next->ok()) return false;
    next->zero();
    staged_ = std::move(next);
    staged_capacity_ = frames;
    return true;
}

void Block_Planes::commit() noexcept {
    // After a swap staged_ holds the old planes with capacity 0, so a second commit returns here
    // and does not swap them back in.
    if (!staged_ || staged_capacity_ <= capacity_) return;
    std::swap(active_, staged_);
    capacity_ = staged_capacity_;
    staged_capacity_ = 0;
}

bool Block_Planes::prepare(int32_t frames) {
    if (!stage(frames)) return false;
    commit();
    return true;
}

} // namespace QEV::DSP

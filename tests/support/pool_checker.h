// Consistency checks of a run pool and of a compressed bitmap's store, for
// tests that change them: run after every change, they say what is broken.
#pragma once

#include <gtest/gtest.h>

#include "pntg/bitmap_desc.h"
#include "pntg/run_pool.h"

namespace pntg::test {

// Blocks tile the pool from offset 12 to its size with consistent links,
// data sizes are multiples of 4, no two neighbours are free, and every free
// block is on the free list exactly once (and nothing else is).
testing::AssertionResult checkRunPool(const RunPool* pool);

// The pool check, and for every row: a block in use of at least 2 x count
// bytes, owned by no other row, with at least one run and runs that add up
// to the width; no block in use that no row owns.
testing::AssertionResult checkRunStore(const BitmapDesc* desc);

}  // namespace pntg::test

#pragma once
// The test program replaces the global operator new to count allocations, so that a test can
// check that a call allocates nothing.
#include <cstddef>

namespace ondrel::nam::testing {

std::size_t allocation_count();

}  // namespace ondrel::nam::testing

#pragma once
// What one core of the running processor can do at most: single-precision multiply-adds a second
// through independent chains at the widest vector width it has, so that a kernel's speed can be
// read as a share of it.
#include <string>

namespace ondrel::nam::bench {

struct FmaPeak {
    double madds_per_second = 0.0;
    std::string unit;  // what ran: "AVX-512 (16 lanes, fused)", "AVX2+FMA (8 lanes, fused)", ...
};

// Measured once, on the calling thread's processor time, the best of several short runs (a shared
// machine only ever makes a run slower). Later calls return the first measurement.
const FmaPeak& fma_peak();

// Processor time of the calling thread, in seconds.
double thread_seconds();

}  // namespace ondrel::nam::bench

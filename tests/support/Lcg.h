#pragma once
// A small deterministic generator, so that cases made of random pieces are the same on
// every run.
#include <cstddef>
#include <cstdint>

struct Lcg {
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t below(std::size_t n) { return next() % n; }
};

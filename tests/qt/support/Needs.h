#pragma once
// A test that cannot run without a program or plugin from another package. Run by hand
// it skips and says what is missing; with QUORVANE_NO_SKIPS set (.ci/run sets it) it
// fails instead, so that a machine without the package cannot pass by skipping.
#include <gtest/gtest.h>

#include <cstdlib>

#define SKIP_FOR_WANT_OF(what)                                                                   \
    do {                                                                                         \
        const char* noSkips = std::getenv("QUORVANE_NO_SKIPS");                                  \
        if (noSkips && *noSkips) FAIL() << "missing: " << what << " (QUORVANE_NO_SKIPS is set)"; \
        GTEST_SKIP() << "missing: " << what;                                                     \
    } while (0)

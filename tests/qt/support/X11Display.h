#pragma once
// True when a real X server was given to the real-window tests.
bool haveTestDisplay();

#define REQUIRE_X11()                                                                   \
    do {                                                                                \
        if (!haveTestDisplay()) GTEST_SKIP() << "no X server (run through scripts/test.sh)"; \
    } while (0)

#pragma once
// The real X display of the real-window tests, and the check that one was given.
#include "support/Needs.h"

// True when a real X server was given to the real-window tests.
bool haveTestDisplay();

#define REQUIRE_X11()                                                              \
    do {                                                                           \
        if (!haveTestDisplay()) SKIP_FOR_WANT_OF("an X server (run through scripts/test.sh)"); \
    } while (0)

// Linked into the test binaries of the sanitizer build only: a library that is unloaded
// (dlclose) stays loaded until the process ends. The leak check runs at the very end; by
// then an unloaded library's frames have no name ("<unknown module>"), so a suppression by
// name in tests/lsan.supp could not match them, and a block that such a library kept in
// its own globals looks lost once those globals are unmapped. The case in point: the browser
// library probes GL on the X display, which loads Mesa's software driver (swrast_dri.so)
// and unloads it with the display's connection; the driver's 128-byte block then came out
// as a direct leak of no module. The program itself is built and runs without this.
#include <dlfcn.h>

extern "C" int dlclose(void*) { return 0; }

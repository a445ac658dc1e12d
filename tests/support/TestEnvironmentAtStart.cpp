// Linked into every test program (add_unit_test), as an object of its own so that the linker keeps it:
// the program leaves the desktop session before main(), so before Qt is asked for anything.
#include "tests/support/TestEnvironment.h"

namespace {

[[maybe_unused]] const bool leftDesktopSession = [] {
    murivo::test::leaveDesktopSession();
    return true;
}();

} // namespace

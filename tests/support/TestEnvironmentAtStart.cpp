// Linked into every test program (add_unit_test), as an object of its own so that the linker keeps it:
// the program leaves the desktop session before main(), so before Qt is asked for anything, and takes a
// home of its own.
#include "tests/support/TestEnvironment.h"

namespace {

[[maybe_unused]] const bool leftDesktopSession = [] {
    murivo::test::leaveDesktopSession();
    murivo::test::useHomeOfItsOwn();
    return true;
}();

} // namespace

#pragma once

#include <cstdlib>
#include <memory>

namespace murivo::platform::x11 {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// An xcb reply, event or error, freed when it goes out of scope.
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace murivo::platform::x11

/*
 * Keeps a running tally of checks and failures for one program, prints each result as it comes,
 * and turns the tally into an exit code.
 */
#include "tests/windows/support/Checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace murivo::wintest {

namespace {
int checks = 0;
int failures = 0;
} // namespace

void check(bool ok, const std::string& what) {
    ++checks;
    if (!ok) {
        ++failures;
    }
    std::printf("%s %s\n", ok ? "  ok  " : "  FAIL", what.c_str());
    // Flushed at once, so the lines printed so far survive if the program crashes later.
    std::fflush(stdout);
}

void section(const char* name) {
    std::printf("%s\n", name);
    std::fflush(stdout);
}

int finish() {
    std::printf("%d checks, %d failed\n", checks, failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

std::string ascii(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        // wchar_t holds UTF-16 units on Windows, so a character stored as a surrogate pair gives
        // two '?'.
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string lowerAscii(const std::wstring& text) {
    std::string out = ascii(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace murivo::wintest

#pragma once

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Checks for the programs that run under Wine: one line per check, a count of failures at the end.
namespace murivo::wintest {

// Prints the check as passed or failed and counts it.
void check(bool ok, const std::string& what);
// A heading for the checks that follow.
void section(const char* name);
// The summary line; the exit code of the program: 0 when every check passed.
int finish();

template <class T> std::ostream& operator<<(std::ostream& out, const std::optional<T>& value) {
    if (!value) {
        return out << "nothing";
    }
    return out << '"' << *value << '"';
}

template <class T> const T& printable(const T& value) {
    return value;
}
inline int printable(unsigned char value) {
    return value; // a number, not a character
}

template <class T> std::ostream& operator<<(std::ostream& out, const std::vector<T>& values) {
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : ", ") << printable(values[i]);
    }
    return out << "]";
}

// Passes when actual == expected; a failure shows both.
template <class A, class B> void checkEqual(const A& actual, const B& expected, const std::string& what) {
    const bool ok = actual == expected;
    std::ostringstream text;
    text << what;
    if (!ok) {
        text << "\n         got      " << actual << "\n         expected " << expected;
    }
    check(ok, text.str());
}

// Text for messages and comparisons; anything beyond ASCII shows as '?'.
std::string ascii(const std::wstring& text);
std::string lowerAscii(const std::wstring& text);

} // namespace murivo::wintest

#pragma once

#include "platform/ButtonGuardian.h"

#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records what the guardian is told, into the log the pointer writes too: "held", "not held".
class FakeButtonGuardian final : public ButtonGuardian {
public:
    explicit FakeButtonGuardian(std::vector<std::string>& log)
        : m_log(log) {}
    void holding(bool held) override { m_log.emplace_back(held ? "held" : "not held"); }

private:
    std::vector<std::string>& m_log;
};

} // namespace murivo::platform::fake

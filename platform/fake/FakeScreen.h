#pragma once

#include "platform/Screen.h"

#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records each paint as "paint WxH at X,Y"; the pixels are not kept.
class FakeScreen final : public Screen {
public:
    explicit FakeScreen(std::vector<std::string>& log)
        : m_log(log) {}
    void paint(const RgbImageView& picture, Point topLeft) override {
        m_log.push_back("paint " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                        " at " + std::to_string(topLeft.x) + "," + std::to_string(topLeft.y));
    }

private:
    std::vector<std::string>& m_log;
};

} // namespace murivo::platform::fake

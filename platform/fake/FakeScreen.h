#pragma once

#include "platform/Screen.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records each paint as "paint WxH at X,Y" (the pixels are not kept), and the marks shown.
class FakeScreen final : public Screen {
public:
    explicit FakeScreen(std::vector<std::string>& log)
        : m_log(log) {}
    void paint(const RgbImageView& picture, Point topLeft) override {
        m_log.push_back("paint " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                        " at " + std::to_string(topLeft.x) + "," + std::to_string(topLeft.y));
    }

    // "marks 300,400+2 303,400+1 in 255,0,0 for 3000 ms"
    void showMarks(const std::vector<Span>& spans, Rgb colour, int ms) override {
        std::string line = "marks";
        for (const Span& span : spans) {
            line += " " + std::to_string(span.x) + "," + std::to_string(span.y) + "+" +
                    std::to_string(span.length);
        }
        m_log.push_back(line + " in " + std::to_string(colour.red) + "," + std::to_string(colour.green) +
                        "," + std::to_string(colour.blue) + " for " + std::to_string(ms) + " ms");
    }

    // What the test has put on the screen; nothing where it has put nothing.
    std::optional<ScreenPixels> read(Rect area) override {
        m_log.push_back("read " + std::to_string(area.width) + "x" + std::to_string(area.height) + " at " +
                        std::to_string(area.x) + "," + std::to_string(area.y));
        if (!m_shows) {
            return std::nullopt;
        }
        return m_shows(area);
    }
    // What read() gives back for an area.
    void setShows(std::function<std::optional<ScreenPixels>(Rect)> shows) { m_shows = std::move(shows); }

private:
    std::vector<std::string>& m_log;
    std::function<std::optional<ScreenPixels>(Rect)> m_shows;
};

} // namespace murivo::platform::fake

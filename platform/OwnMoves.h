#pragma once

#include "platform/PlatformTypes.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace murivo::platform {

// The places a run moved the pointer to and the system has not yet reported back, as a mouse brake must
// know them to tell the run's motion from the user's. The system reports the moves in about the order they
// were made, often much later: a stroke sends a burst of them (one a pixel along its row, no wait between)
// and a busy display server reports them strokes behind. So a move is kept until the system has reported
// a move made well after it (`slack` moves later: a report may come twice, or a little out of order, as
// under Wine); reported motion to a place not kept is the user's. A move that moves nothing (to where the
// pointer already is, or beyond the screen's edge) is never reported, and goes with later ones. At most
// `most` moves are kept, the oldest given up first.
class OwnMoves {
public:
    explicit OwnMoves(std::size_t slack = 256, std::size_t most = std::size_t(1) << 16)
        : m_slack(slack)
        , m_most(most) {}

    void clear() {
        m_moves.clear();
        m_places.clear();
        m_first = 0;
    }

    // The run is moving the pointer there.
    void add(Point point) {
        Place& place = m_places[key(point)];
        ++place.count;
        place.latest = m_first + m_moves.size();
        m_moves.push_back(point);
        while (m_moves.size() > m_most) {
            dropFront();
        }
    }

    // The system reported motion to the point: true when it is one of the run's moves kept. The moves made
    // more than `slack` moves before its latest one are done with.
    bool report(Point point) {
        const auto it = m_places.find(key(point));
        if (it == m_places.end()) {
            return false;
        }
        const std::size_t latest = it->second.latest;
        while (!m_moves.empty() && m_first + m_slack < latest) {
            dropFront();
        }
        return true;
    }

    // True when the point is one of the run's moves kept.
    bool contains(Point point) const { return m_places.count(key(point)) != 0; }
    std::size_t size() const { return m_moves.size(); }

private:
    struct Place {
        int count = 0;          // moves there kept
        std::size_t latest = 0; // the number of the latest, counted from the first move since clear()
    };

    static std::uint64_t key(Point point) {
        return (std::uint64_t(std::uint32_t(point.x)) << 32) | std::uint32_t(point.y);
    }
    void dropFront() {
        const auto it = m_places.find(key(m_moves.front()));
        if (--it->second.count == 0) {
            m_places.erase(it);
        }
        m_moves.pop_front();
        ++m_first;
    }

    std::size_t m_slack;
    std::size_t m_most;
    std::deque<Point> m_moves;
    std::unordered_map<std::uint64_t, Place> m_places;
    std::size_t m_first = 0; // the number of the oldest move kept
};

} // namespace murivo::platform

#pragma once

#include <optional>

namespace murivo {

// Runs and Restore dialogs open inside each other. A start or resume handled between two rows runs a
// whole run inside the one under way, and a dialog's own event loop takes keys too, so every press of a
// key could open one more level; each holds its part of the stack until it ends. Their depth is bounded.
class Nesting {
public:
    // At most this many levels. A level takes a few kilobytes of stack (a run about 1.8 KB, a dialog's
    // event loop more): 32 of them stay far below the smallest main-thread stack of the systems Murivo runs
    // on (1 MiB on Windows, 8 MiB on Linux), and far above what anybody nests on purpose.
    static constexpr int maxDepth = 32;

    enum class Kind { Run, Dialog };

    // One open level, given back when this ends.
    class Level {
    public:
        Level(Level&& other) noexcept
            : m_nesting(other.m_nesting)
            , m_kind(other.m_kind) {
            other.m_nesting = nullptr;
        }
        Level& operator=(Level&&) = delete;
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        ~Level() {
            if (m_nesting != nullptr) {
                --m_nesting->m_depth;
                if (m_kind == Kind::Run) {
                    --m_nesting->m_runs;
                }
            }
        }

    private:
        friend class Nesting;
        Level(Nesting& nesting, Kind kind)
            : m_nesting(&nesting)
            , m_kind(kind) {
            ++nesting.m_depth;
            if (kind == Kind::Run) {
                ++nesting.m_runs;
            }
        }
        Nesting* m_nesting;
        Kind m_kind;
    };

    // One more level, or nothing when maxDepth are open already.
    std::optional<Level> enter(Kind kind) {
        if (full()) {
            return std::nullopt;
        }
        return Level(*this, kind);
    }
    bool full() const { return m_depth >= maxDepth; }
    // Levels open, runs and dialogs.
    int depth() const { return m_depth; }
    // Runs under way.
    int runs() const { return m_runs; }

private:
    int m_depth = 0;
    int m_runs = 0;
};

} // namespace murivo

/*
 * Gathers capture events under a mutex as a journal's handler receives them, and hands them back
 * as copies or as text. The text queries all build on events(), so each call works from one locked
 * snapshot. The handler holds a pointer to this log, so the log must outlive every delivery made
 * through it.
 */
#pragma once

#include "SorvelRecorder/CaptureJournal.h"
#include "support/EventLoop.h"

#include <QStringList>
#include <mutex>

namespace sorvel::test {

// Collects what a capture journal delivers, as "<side>: <text>" lines, failures marked "!".
class JournalLog {
public:
    JournalLog() = default;
    explicit JournalLog(recorder::CaptureJournal& journal) { journal.setHandler(handler()); }

    [[nodiscard]] recorder::CaptureJournal::Handler handler() {
        return [this](const recorder::CaptureEvent& event) {
            const std::lock_guard lock(m_lock);
            m_events.push_back(event);
        };
    }

    [[nodiscard]] std::vector<recorder::CaptureEvent> events() const {
        // The lock covers only the copy. The lines are built after it is released, so a slow
        // reader does not hold up delivery.
        const std::lock_guard lock(m_lock);
        return m_events;
    }
    [[nodiscard]] QStringList lines() const {
        QStringList result;
        for (const auto& event : events())
            result << (event.level == recorder::CaptureEvent::Level::failure ? QStringLiteral("! ")
                                                                             : QString()) +
                          event.journalLine();
        return result;
    }
    [[nodiscard]] QString text() const { return lines().join(QLatin1Char('\n')); }
    [[nodiscard]] bool has(const QString& piece) const { return text().contains(piece); }
    // Waits until a line holding the piece has arrived.
    bool waitFor(const QString& piece, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        return waitUntil([&] { return has(piece); }, timeout);
    }
    // Lets everything queued so far arrive.
    void settle() const { spin(std::chrono::milliseconds(50)); }

private:
    mutable std::mutex m_lock;
    std::vector<recorder::CaptureEvent> m_events;
};

} // namespace sorvel::test

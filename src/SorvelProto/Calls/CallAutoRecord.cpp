/*
 * Turns repeated looks at the conference application's sound into an offer to record and, later,
 * into a stop. look compares the present state with the previous look: a new call leads to offer,
 * which may start the countdown coroutine that ends in accept, while silence withdraws the offer
 * and feeds finishIfGone. Recording, widget, notices and sound are reached through World, whose
 * isRecording must be set because it is called without a test. Only a recording marked through
 * markMine is stopped here.
 */
#include "Calls/CallAutoRecord.h"

#include "Agent/Agent.h"
#include "Calls/AudioProcesses.h"
#include "Services/CallApps.h"
#include "Calls/CallRecording.h"
#include "Journal/Trace.h"
#include "Playback/Sound.h"
#include "Recording/RecordingState.h"
#include "Services/Preferences.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"

#include <QJSEngine>
#include <QPointer>
#include <chrono>

namespace sorvel::proto {

CallAutoRecord::World CallAutoRecord::World::live() {
    World world;
    world.busy = [] { return AudioProcesses::busy(CallApps::telemost); };
    world.isRecording = [] { return RecordingState::shared().isRecording(); };
    world.startCallRecording = [] { CallRecording::start(); };
    world.stopRecording = [] { callHook(RootStateHooks::shared().stopRecording); };
    world.showNotice = [](const QString& text) { TransientNotice::show(text); };
    world.restoreWidget = [] { WidgetController::shared().restore(); };
    // The offer lives in the card: a widget folded to its logo opens to it.
    world.raiseWidget = [] {
        WidgetController::shared().raiseForAttention();
        if (WidgetLayout::shared().mode() == WidgetMode::collapsed) WidgetLayout::shared().setMode(WidgetMode::compact);
    };
    world.lowerWidget = [] { WidgetController::shared().lowerAfterAttention(); };
    world.tapSound = [] {
        if (const std::optional<Sound> sound = Sound::fromRawValue(QStringLiteral("timeline_day_open"))) sound->tap();
    };
    world.callDetected = [] { Agent::shared().callDetected(); };
    return world;
}

CallAutoRecord::CallAutoRecord(World world, Clock clock, QObject* parent)
    : QObject(parent)
    , m_world(std::move(world))
    , m_clock(std::move(clock))
    , m_auto(Preferences::flag(preferenceKey, true)) {}

CallAutoRecord::~CallAutoRecord() {
    cancelCountdown();
}

CallAutoRecord& CallAutoRecord::shared() {
    // Allocated once and never deleted, so the destructor does not run for it at exit.
    static auto* detector = new CallAutoRecord(World::live(), Clock::monotonic());
    return *detector;
}

CallAutoRecord* CallAutoRecord::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting an object that C++ code goes on using through shared.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// Switching off ends the countdown but leaves an open offer for the person to answer. Switching on
// starts no countdown for an offer already shown.
void CallAutoRecord::setAutoRecord(bool on) {
    Preferences::setFlag(preferenceKey, on);
    const bool changed = on != m_auto;
    m_auto = on;
    if (!on) {
        cancelCountdown();
        setLeft(0);
    }
    Trace::write(Trace::Kind::action,
                 QStringLiteral("созвон: автозапись ") + (on ? QStringLiteral("включена") : QStringLiteral("выключена")));
    if (changed) Q_EMIT autoRecordChanged();
}

void CallAutoRecord::look() {
    if (m_world.busy && m_world.busy()) {
        // Sound is back, so a later silence has to last the full grace period again.
        m_goneSince.reset();
        if (m_wasInCall) return;
        if (!m_asked && !m_offering && !m_world.isRecording()) offer();
        // Set even when no offer was made, so a recording that ends in mid-call does not bring up
        // an offer for that same call.
        m_wasInCall = true;
        return;
    }
    m_asked = false;
    if (m_offering) close();
    finishIfGone();
    m_wasInCall = false;
}

void CallAutoRecord::offer() {
    m_asked = true;
    setOffering(true);
    // Must come before the countdown starts, because its loop runs on m_left.
    setLeft(m_auto ? countdownSeconds : 0);
    if (m_world.restoreWidget) m_world.restoreWidget();
    if (m_world.raiseWidget) m_world.raiseWidget();
    if (m_world.tapSound) m_world.tapSound();
    Trace::write(Trace::Kind::action, QStringLiteral("созвон: начался - предлагаю записать") +
                                          (m_auto ? QStringLiteral(" через %1 с").arg(countdownSeconds) : QString()));
    if (m_world.callDetected) m_world.callDetected();
    if (m_auto) {
        // Each countdown owns its flag: a cancelled coroutine that is still asleep keeps seeing
        // true after a later offer has started another.
        m_countdown = std::make_shared<bool>(false);
        async::detach(countdown(m_countdown), QStringLiteral("созвон: отсчёт"), this);
    }
}

QCoro::Task<> CallAutoRecord::countdown(std::shared_ptr<bool> cancelled) {
    QPointer<CallAutoRecord> self(this);
    while (m_left > 0) {
        auto second = m_clock.sleep(std::chrono::seconds(1));
        co_await std::move(second);
        // The offer may have been closed, or the detector destroyed, during the sleep, so both are
        // tested before a member is touched.
        if (*cancelled || !self) co_return;
        setLeft(m_left - 1);
    }
    // A handler of leftChanged may close the offer, which sets m_left to 0 and ends the loop in
    // the normal way. Without this test the withdrawn offer would still be recorded.
    if (*cancelled) co_return;
    m_countdown.reset();
    accept();
}

void CallAutoRecord::accept() {
    // Closing first cancels the countdown, so accepting with 3 seconds left is not followed by a
    // second accept at 0.
    close();
    if (m_world.isRecording()) return;
    Trace::write(Trace::Kind::action, QStringLiteral("созвон: начинаю запись"));
    markMine();
    if (m_world.startCallRecording) m_world.startCallRecording();
}

void CallAutoRecord::close() {
    cancelCountdown();
    setOffering(false);
    setLeft(0);
    if (!m_world.isRecording() && m_world.lowerWidget) m_world.lowerWidget();
}

void CallAutoRecord::decline() {
    Trace::write(Trace::Kind::action, QStringLiteral("созвон: запись отменена человеком"));
    close();
}

void CallAutoRecord::markMine() {
    m_mine = true;
    m_goneSince.reset();
}

void CallAutoRecord::finishIfGone() {
    if (m_mine && m_world.isRecording()) {
        const QDateTime now = m_clock.now();
        // The first silent look only notes the time. With silence noted at 12:00:00, a look at
        // 12:04:59 keeps recording and one at 12:05:00 or later stops it.
        if (!m_goneSince) {
            m_goneSince = now;
            return;
        }
        if (m_goneSince->secsTo(now) >= graceSeconds) {
            m_mine = false;
            m_goneSince.reset();
            Trace::write(Trace::Kind::action, QStringLiteral("созвон: закончился - останавливаю запись"));
            if (m_world.showNotice) m_world.showNotice(QStringLiteral("Созвон закончился - остановил запись"));
            if (m_world.stopRecording) m_world.stopRecording();
            if (m_world.lowerWidget) m_world.lowerWidget();
        }
        return;
    }
    // Nothing records, or the recording is not marked: dropping the mark keeps it from passing to
    // a later recording.
    m_mine = false;
    m_goneSince.reset();
}

void CallAutoRecord::cancelCountdown() {
    if (m_countdown) *m_countdown = true;
    m_countdown.reset();
}

void CallAutoRecord::setLeft(int left) {
    if (left == m_left) return;
    m_left = left;
    Q_EMIT leftChanged();
}

void CallAutoRecord::setOffering(bool offering) {
    if (offering == m_offering) return;
    m_offering = offering;
    Q_EMIT offeringChanged();
}

} // namespace sorvel::proto

/*
 * Shows the short notice and takes it down after noticeTime, and drives playback of the record on
 * screen. showNotice raises a serial and starts a wait; clearNoticeLater compares that serial on
 * waking to learn whether its notice is still the latest. Play and seek act on a recording shown
 * in the library: they go to the shell's player when it takes commands, and otherwise change the
 * playing flag and position kept here.
 */
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "RootState/AppState.h"
#include "Services/CancellableWait.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"

namespace sorvel::proto {

void AppState::showNotice(const QString& text) {
    Trace::write(Trace::Kind::notice, text);
    setUndoNotice(text);
    const int serial = ++m_noticeSerial;
    if (m_noticeTask) m_noticeTask->cancel();
    m_noticeTask = CancellableWait::start(m_clock, noticeTime);
    async::detach(clearNoticeLater(QPointer<AppState>(this), m_noticeTask, serial, text),
                  QStringLiteral("плашка: снятие"), this);
}

// Only the newest notice clears itself, and only while its text still stands: a cancelled or
// late wake-up of a replaced notice changes nothing.
QCoro::Task<> AppState::clearNoticeLater(QPointer<AppState> self, std::shared_ptr<CancellableWait> wait,
                                         int serial, QString text) {
    auto waiting = CancellableWait::over(wait);
    co_await waiting;
    if (!self) co_return;
    // By now the member may hold the wait of a newer notice, which has to stay cancellable.
    if (self->m_noticeTask == wait) self->m_noticeTask.reset();
    if (self->m_noticeSerial == serial && self->m_undoNotice == text) self->setUndoNotice(std::nullopt);
}

void AppState::dismissNotice() {
    if (m_noticeTask) {
        m_noticeTask->cancel();
        m_noticeTask.reset();
    }
    setUndoNotice(std::nullopt);
}

std::optional<PlaybackTarget> AppState::playbackTarget() const {
    if (m_route != Route::library) return std::nullopt;
    const std::optional<Item> record = current();
    if (!record || record->kind != ItemKind::recording) return std::nullopt;
    return PlaybackTarget{record->id, m_library.audio(record->id), m_library.audioRevision()};
}

void AppState::loadPlayback(const std::optional<PlaybackTarget>& target) {
    const ShellHooks& hooks = ShellHooks::shared();
    // Without a given target it is worked out from the current state, and may still be empty when
    // no recording is shown.
    callHook(hooks.openPlayback, target ? target : playbackTarget());
    if (const std::optional<Item> record = current())
        callHook(hooks.freshenCallSpeakers, record->id, record->title);
}

namespace {

bool shellPlayerTakesCommands() {
    const auto& state = ShellHooks::shared().playbackState;
    // A missing hook counts as a player that takes no commands.
    return state && state().takesCommands();
}

} // namespace

void AppState::togglePlay() {
    const std::optional<Item> record = current();
    if (!record || record->kind != ItemKind::recording || m_route != Route::library) return;
    if (shellPlayerTakesCommands())
        callHook(ShellHooks::shared().togglePlayback);
    else
        setPlaying(!m_playing);
    tap(QStringLiteral("tap_click"));
}

void AppState::seek(int seconds) {
    const std::optional<Item> record = current();
    if (!record || record->kind != ItemKind::recording || m_route != Route::library) return;
    // The position kept here takes seconds as an offset and stops at 0: from 12, an offset of -15
    // gives 0.
    if (shellPlayerTakesCommands())
        callHook(ShellHooks::shared().seekPlayback, double(seconds));
    else
        setPosition(std::max(0, m_position + seconds));
}

QString AppState::positionText() const {
    // Minutes do not roll over into hours: 3725 seconds read 62:05.
    return QString::asprintf("%02d:%02d", m_position / 60, m_position % 60);
}

} // namespace sorvel::proto

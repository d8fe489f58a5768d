/*
 * Takes a screenshot for the running recording without blocking the caller. shoot checks the state
 * and raises the busy flag, then a detached coroutine awaits the capture and files the picture
 * only if the same recording still runs.
 */
#include "RecordingState.h"

#include "SorvelProto/Recording/RecordShots.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"

#include <QDir>
#include <QPointer>

namespace sorvel::proto {

namespace {

QCoro::Task<> shootTask(QPointer<RecordingState> state, QString folder, int second,
                        std::function<std::optional<QString>()> sessionFolder) {
    auto capture = RecordShots::capture(QDir(folder).filePath(QStringLiteral("shots")), second);
    const std::optional<QString> path = co_await capture;
    // The state may be destroyed during the wait, so nothing touches it before this check.
    if (!state) co_return;
    if (!path) {
        TransientNotice::show(QStringLiteral("Снимок не вышел - система не дала доступ к экрану"));
        Trace::write(Trace::Kind::failure, QStringLiteral("снимок экрана: доступа нет"));
        state->setShotBusy(false);
        co_return;
    }
    // Asked again after the wait, because another recording may have started meanwhile. A missing
    // callback counts as no session, and the shot is dropped.
    const std::optional<QString> now = sessionFolder ? sessionFolder() : std::nullopt;
    const bool belongs = state->isRecording() && now && QDir::cleanPath(*now) == QDir::cleanPath(folder);
    if (!belongs) {
        TransientNotice::show(QStringLiteral("Запись уже остановлена. Снимок не добавлен в транскрипт"));
        state->setShotBusy(false);
        co_return;
    }
    RecordingState::Shots shots = state->shotFiles();
    shots[second] = *path;
    state->setShotFiles(std::move(shots));
    // The files and the second go in before the path, so hasShot first turns true with its time
    // already right.
    state->setLastShotSecond(second);
    Trace::write(Trace::Kind::action, QStringLiteral("снимок экрана на ") + RecordingState::clock(second));
    state->setLastShot(*path);
    state->setShotBusy(false);
}

} // namespace

void RecordingState::shoot(const std::optional<QString>& folder,
                           std::function<std::optional<QString>()> sessionFolder) {
    if (!m_isRecording || m_isPaused || m_shotBusy || !folder) return;
    // Raised before the task starts, since the task lowers it on each path where the state still
    // exists.
    setShotBusy(true);
    async::detach(shootTask(QPointer<RecordingState>(this), *folder, m_seconds, std::move(sessionFolder)),
                  QStringLiteral("снимок экрана"), this);
}

} // namespace sorvel::proto

#include "QuitGuard.h"

#include "Journal/Trace.h"
#include "Processing/ImportQueue.h"
#include "Processing/ProcessingState.h"
#include "Processing/Reprocessing.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingState.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>

namespace sorvel::proto {

QuitGuard::QuitGuard(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {
    if (!m_parts.quit) m_parts.quit = [] { QCoreApplication::quit(); };
    m_work = current();
}

QuitGuard& QuitGuard::shared() {
    static QuitGuard* guard = [] {
        auto* made = new QuitGuard({[] {
            return Busy{RecordingState::shared().isRecording(),
                        !RecordingState::shared().isRecording() && Recorder::shared().isRunning(),
                        ProcessingState::shared().isBusy() || Reprocessing::shared().running() ||
                            ImportQueue::shared().inWork() > 0};
        }});
        const auto refresh = [made] { made->refresh(); };
        QObject::connect(&RecordingState::shared(), &RecordingState::isRecordingChanged, made, refresh);
        QObject::connect(&Recorder::shared(), &Recorder::sessionChanged, made, refresh);
        QObject::connect(&ProcessingState::shared(), &ProcessingState::busyChanged, made, refresh);
        QObject::connect(&Reprocessing::shared(), &Reprocessing::changed, made, refresh);
        QObject::connect(&ImportQueue::shared(), &ImportQueue::jobsChanged, made, refresh);
        return made;
    }();
    return *guard;
}

QuitGuard* QuitGuard::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QuitGuard::Work QuitGuard::workOf(const Busy& busy) {
    if (busy.recording) return Work::recording;
    if (busy.saving) return Work::saving;
    if (busy.processing) return Work::processing;
    return Work::none;
}

QuitGuard::Close QuitGuard::closing(Work work) {
    switch (work) {
    case Work::none: return Close::quit;
    // A recording goes on only with a yes: it would record on unseen.
    case Work::recording: return Close::ask;
    case Work::saving:
    case Work::processing: return Close::hide;
    }
    return Close::quit;
}

bool QuitGuard::over(Until until, Work work) {
    switch (until) {
    case Until::nothing: return false;
    case Until::idle: return work == Work::none;
    case Until::saved: return work != Work::saving && work != Work::recording;
    }
    return false;
}

QString QuitGuard::name(Work work) {
    switch (work) {
    case Work::none: return {};
    case Work::recording: return QStringLiteral("recording");
    case Work::saving: return QStringLiteral("saving");
    case Work::processing: return QStringLiteral("processing");
    }
    return {};
}

QString QuitGuard::closeWindow() {
    refresh();
    switch (closing(m_work)) {
    case Close::quit: return QStringLiteral("quit");
    case Close::ask:
        // Asked to close: should the recording end before the answer, the close goes ahead.
        wait(Until::idle);
        return QStringLiteral("ask");
    case Close::hide: break;
    }
    Trace::write(Trace::Kind::action, QStringLiteral("окно закрыто во время разбора: выйду, когда он закончится"));
    wait(Until::idle);
    return QStringLiteral("hide");
}

bool QuitGuard::quit(bool answered) {
    refresh();
    if (m_work == Work::none) {
        m_parts.quit();
        return true;
    }
    if (!answered) {
        // The question is open: a person who asked to quit is quit when the work ends before
        // the answer.
        wait(Until::idle);
        return false;
    }
    if (m_work == Work::saving) {
        // Cut off now, the tracks would stay unmixed and the record unmade.
        Trace::write(Trace::Kind::action, QStringLiteral("выход: дождусь, пока запись сохранится"));
        wait(Until::saved);
        return true;
    }
    m_parts.quit();
    return true;
}

void QuitGuard::quitWhenDone() {
    refresh();
    Trace::write(Trace::Kind::action, QStringLiteral("выход после разбора: окно скрыто, выйду, когда он закончится"));
    wait(Until::idle);
}

void QuitGuard::stay() {
    giveUp(QStringLiteral("выход отменён: работа идёт дальше"));
}

void QuitGuard::windowShown() {
    giveUp(QStringLiteral("окно открыто снова: выход отменён"));
}

void QuitGuard::giveUp(const QString& line) {
    if (m_until == Until::nothing) return;
    Trace::write(Trace::Kind::action, line);
    m_until = Until::nothing;
    Q_EMIT waitingChanged();
}

void QuitGuard::wait(Until until) {
    if (m_until != until) {
        m_until = until;
        Q_EMIT waitingChanged();
    }
    refresh();
}

QuitGuard::Work QuitGuard::current() const {
    return m_parts.busy ? workOf(m_parts.busy()) : Work::none;
}

void QuitGuard::setWork(Work work) {
    if (work == m_work) return;
    m_work = work;
    Q_EMIT workChanged();
}

void QuitGuard::refresh() {
    const Work now = current();
    // The end of the work is believed once the event loop has turned: a stopped recording is
    // handed to its processing right after its files close, and that moment is no end of it.
    if (now != Work::none) setWork(now);
    if (now == Work::none || over(m_until, m_work)) settle();
}

void QuitGuard::settle() {
    if (m_settling) return;
    m_settling = true;
    QTimer::singleShot(0, this, [this] {
        m_settling = false;
        setWork(current());
        if (!over(m_until, m_work)) return;
        Trace::write(Trace::Kind::state, QStringLiteral("выход: работа закончилась"));
        m_until = Until::nothing;
        Q_EMIT waitingChanged();
        m_parts.quit();
    });
}

} // namespace sorvel::proto

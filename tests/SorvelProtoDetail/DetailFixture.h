#pragma once

#include "../SorvelProto/FinalizingRecord.h"
#include "../SorvelProto/LaunchPassed.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/RootState/AppState.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"
#include "support/Tone.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>

namespace sorvel::test {

// A recording taken through processing to its end, as the library keeps finished records: its
// audio at the path, its turns and dropped fragments, and the screenshots it brought (pending
// until the attachments are committed). A session an earlier record holds gets a number.
inline int finishedRecording(proto::Library& library, const QString& session, const QString& title,
                             const QDateTime& date, double seconds, const QString& audio,
                             const QList<proto::Turn>& turns,
                             const QList<whisper::WhisperDroppedSegment>& dropped = {},
                             const proto::Library::Shots& shots = {}) {
    const int id = finalizingRecord(library, session, title, date, audio, seconds, shots);
    const QUuid attempt = processingAttempt(library, id);
    sorvel::test::written(library.completeProcessing(id, attempt, turns, dropped));
    return id;
}

// "Планёрка": a 10 s recording of the user and a colleague in three turns, its audio a tone
// written at the path.
inline int planningMeeting(proto::Library& library, const QString& session, const QString& audio,
                           const QList<whisper::WhisperDroppedSegment>& dropped = {}) {
    using namespace proto;
    QDir().mkpath(QFileInfo(audio).absolutePath());
    Tone{440, 10, 48000, 1, 0.2}.writeWav(audio);
    const Voice anna{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
    return finishedRecording(
        library, session, QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 10, audio,
        {{freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Начнём с плана"), "00:00"},
         {freshID(), anna, anna.name, std::nullopt, QStringLiteral("Согласна, давай по пунктам"), "00:03"},
         {freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Первый пункт - бюджет"), "00:06"}},
        dropped);
}

// The application's window loaded in the engine, sized and active, with that record open; none
// when the window did not load.
inline QQuickWindow* openRecordWindow(QQmlApplicationEngine& engine, int id, QSize size = QSize(1400, 900)) {
    passLaunch();
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return nullptr;
    window->resize(size);
    window->requestActivate();
    waitUntil([window] { return window->isActive(); });
    proto::AppState::shared().openItem(id, proto::Filter::all);
    return window;
}

} // namespace sorvel::test

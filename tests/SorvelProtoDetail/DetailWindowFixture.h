#pragma once

// The record screen in the real window (offscreen) with its real objects and the real player on
// a private sound server: a recording whose audio is a generated 10 s WAV, three turns, a mark
// and dropped fragments.

#include "Account/AuthState.h"
#include "DetailFixture.h"
#include "Detail/DetailState.h"
#include "Detail/TranscriptModel.h"
#include "Diagnostics/ConsentState.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Library/LibraryStore.h"
#include "RootState/AppState.h"
#include "Services/FileManagerReveal.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/SceneItems.h"
#include "support/TestHome.h"

#include <QDesktopServices>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace sorvel::test {

class DetailWindowTest : public HomeTest {
protected:
    DetailWindowTest() {
        if (!here) return;
        // The shared library outlives each test: it starts from this test's home.
        proto::Library::shared().reopen();
        UserDefaults::standard()->setValue(QLatin1String(proto::ConsentState::key),
                                           proto::ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        proto::ProtoApp::fillHooks();
        proto::LibraryHooks::shared().recordMarks = [](int) { return QList<int>{4}; };
        proto::FileManagerReveal::opener() = [this](const QUrl& url) { opened.append(url); };
        proto::Library& library = proto::Library::shared();
        library.hideIntroduction();
        id = planningMeeting(library, QStringLiteral("S-detail"), audio,
                             {{8.2, 9, QStringLiteral("Продолжение следует"),
                               whisper::WhisperDroppedSegment::Reason::knownFiller()},
                              {9.1, 9.8, QString(), whisper::WhisperDroppedSegment::Reason::noText()}});

        proto::AuthState::shared().setPhase(proto::AppPhase::working());
        window = openRecordWindow(engine, id);
        if (!window) return;
        settle();
    }
    ~DetailWindowTest() override {
        proto::FileManagerReveal::opener() = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }

    static void settle() { spin(std::chrono::milliseconds(600)); }
    QQuickItem* item(const QString& name) const { return findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return sceneItemShown(window->contentItem(), name); }
    QPoint centreOf(const QString& name) const { return sceneItemCentre(window->contentItem(), name); }
    [[nodiscard]] std::optional<QPoint> restingCentreOf(const QString& name) const {
        return restingSceneItemCentre(window->contentItem(), name);
    }
    void click(const QString& name) {
        const std::optional<QPoint> at = restingCentreOf(name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    // Typed into whatever holds the focus; a text field reads the characters, not the key codes.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c),
                                Qt::NoModifier);
        spin(std::chrono::milliseconds(50));
    }
    void choose(const QString& action) {
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.") + action);
    }
    proto::DetailState* state() const {
        QQuickItem* screen = item(QStringLiteral("detailScreen"));
        return screen ? qobject_cast<proto::DetailState*>(screen->property("detailState").value<QObject*>())
                      : nullptr;
    }
    proto::TranscriptModel* rows() const {
        QQuickItem* list = item(QStringLiteral("detail.transcript"));
        return list ? qobject_cast<proto::TranscriptModel*>(list->property("model").value<QObject*>())
                    : nullptr;
    }
    [[nodiscard]] static bool journalHas(const QString& start) {
        QFile file(proto::Trace::filePath());
        if (!file.open(QIODevice::ReadOnly)) return false;
        return QString::fromUtf8(file.readAll()).contains(start);
    }
    [[nodiscard]] QByteArray libraryFile() const {
        proto::Library::shared().flush();
        QFile file(proto::LibraryStore::fileURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The screen's world is the shared state as one start of the application makes it (the root
    // state, its tab and route, the editor, the player), and Qt connects to the sound server once
    // per process: each case runs in a process of its own when the run holds others, and a case's
    // body begins with `if (!here) return;`. False in the process that only waits for that one.
    const bool here = test::inAProcessOfItsOwn();
    PulseAudioFixture pulse;
    QString audio = home.path() + QStringLiteral("/Recordings/S-detail/mixed.wav");
    int id = 0;
    QList<QUrl> opened;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace sorvel::test

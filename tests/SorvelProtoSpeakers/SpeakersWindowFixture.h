#pragma once

// The real window (offscreen) over the test's data folder: its items found by object name and
// clicked at their centre, and the voice library reached from the add screen.

#include "../SorvelProtoDetail/DetailFixture.h"
#include "Account/AuthState.h"
#include "Diagnostics/ConsentState.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Speakers/SpeakerIntro.h"
#include "People/VoiceEmbedder.h"
#include "People/Voiceprints.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/SceneItems.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace sorvel::test {

inline QByteArray dataFileBytes(const QString& name) {
    QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A unit vector at that cosine to axis a, the rest of it along axis b.
inline std::vector<float> voiceAlong(int a, int b, double cosine) {
    // Of the voice model's length: the prints file refuses a print of any other.
    std::vector<float> vector(std::size_t(sorvel::proto::VoiceEmbedder::dimension), 0.0f);
    vector[std::size_t(a)] = float(cosine);
    vector[std::size_t(b)] = float(std::sqrt(1 - cosine * cosine));
    return vector;
}

class SpeakersWindowDriving {
protected:
    // The start of a signed-in run that has shown its intros; no voice model here, so what the
    // prints say comes from the measurements a test seeds.
    SpeakersWindowDriving() {
        UserDefaults::standard()->setValue(QLatin1String(proto::ConsentState::key), proto::ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        UserDefaults::standard()->setValue(QLatin1String(proto::SpeakerIntro::seenKey), true);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        proto::ProtoApp::fillHooks();
        proto::Voiceprints::shared().loadModel =
            [](proto::Voiceprints::PhaseCallback) -> QCoro::Task<proto::Voiceprints::Engine> {
            throw proto::Voiceprints::ModelUnavailable(QStringLiteral("нет модели в тесте"));
            co_return proto::Voiceprints::Engine{};
        };
    }

    void openWindow(int record, QSize size = QSize(1400, 900)) {
        proto::AuthState::shared().setPhase(proto::AppPhase::working());
        window = openRecordWindow(engine, record, size);
        if (!window) return;
        settle();
        settle();
    }

    // The add screen's "Спикеры" action as its row performs it: the row lies in the add screen's
    // Flickable below the fold, where a click at its centre falls outside the view.
    void openVoiceLibrary() {
        proto::AppState::shared().show(proto::Route::add);
        settle();
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("addScreen")); }));
        QMetaObject::invokeMethod(item(QStringLiteral("addScreen")), "perform", Q_ARG(QVariant, 8));
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("voicesScreen")); }));
        // The screen fades in and lays its cards out before a click can find them.
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("addScreen.voices"))->opacity() == 1; }));
        settle();
    }

    static void settle() { spin(std::chrono::milliseconds(400)); }
    QQuickItem* item(const QString& name) const { return findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return sceneItemShown(window->contentItem(), name); }
    // Scrolls each Flickable that holds the item and does not show its centre until it does.
    void reveal(const QString& name) {
        QQuickItem* target = item(name);
        if (!target) return;
        for (QQuickItem* at = target->parentItem(); at; at = at->parentItem()) {
            if (!at->inherits("QQuickFlickable")) continue;
            const double seen = target->mapToItem(at, QPointF(0, target->height() / 2)).y();
            if (seen >= 0 && seen < at->height()) continue;
            const double top = at->property("contentY").toDouble();
            const double most = std::max(0.0, at->property("contentHeight").toDouble() - at->height());
            at->setProperty("contentY", std::clamp(top + seen - at->height() / 2, 0.0, most));
            spin(std::chrono::milliseconds(50));
        }
    }
    // A click at the item's centre, with no wait after it.
    void press(const QString& name) {
        ASSERT_TRUE(waitUntil([&] { return shown(name); })) << name.toStdString();
        reveal(name);
        QQuickItem* target = item(name);
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    }
    void click(const QString& name) {
        press(name);
        settle();
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // The open panel a picture menu's «Файлом с диска» shows, once it lists the picture: its
    // title and the picture's row as the list shows it (name, size, type, date).
    struct PicturePanel {
        QString title;
        QStringList row;
    };
    // Opens the picture panel from the avatar, reads it, and chooses the picture in it.
    PicturePanel choosePicture(const QString& avatar, const QString& picture) {
        click(avatar);
        click(QStringLiteral("faceMenu.file"));
        QFileDialog* panel = nullptr;
        waitUntil([&] {
            for (QWidget* shownWidget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(shownWidget); dialog && dialog->isVisible()) panel = dialog;
            return panel != nullptr;
        });
        if (!panel) return {};
        const QString name = QFileInfo(picture).fileName();
        const auto row = [&] {
            QStringList texts;
            auto* view = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!view || !view->model()) return texts;
            const QModelIndex root = view->rootIndex();
            for (int at = 0; at < view->model()->rowCount(root); ++at)
                if (view->model()->index(at, 0, root).data().toString() == name)
                    for (int column = 0; column < view->model()->columnCount(root); ++column)
                        texts.append(view->model()->index(at, column, root).data().toString());
            return texts;
        };
        waitUntil([&] { return row().size() == 4; });
        PicturePanel read{panel->windowTitle(), row()};
        // Typed into its name field, as a person pastes a path there.
        if (auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(picture);
        QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        return read;
    }
    // A picture file of the test's own.
    static QString pictureFile(const QString& path) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path);
        return path;
    }
    // Whether a picture panel's row reads in Russian: "12 КБ", "Файл PNG", "28.12.2026 03:44".
    static bool readsInRussian(const QStringList& row) {
        return row.size() == 4 && QRegularExpression(QStringLiteral("^\\d+ К?Б$")).match(row[1]).hasMatch() &&
               row[2] == QStringLiteral("Файл PNG") &&
               QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(row[3]).hasMatch();
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

// The sound server a window test plays on; made before and ended after the window. Qt's sound
// backend keeps the first server it met, so a case that plays runs in a process of its own when
// the run holds others.
struct PrivateSoundServer {
    PulseAudioFixture pulse;
};

// A window test in a home of its own, on a private sound server.
class SpeakersWindowWorld : public HomeTest, protected PrivateSoundServer, protected SpeakersWindowDriving {};

} // namespace sorvel::test

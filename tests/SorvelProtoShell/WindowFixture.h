#pragma once

#include "Account/AuthState.h"
#include "Account/AccountServices.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/SceneItems.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace sorvel::test {

// The application's root QML in a window on the offscreen platform, signed in, over whatever the
// test put in the library first; with its items found by object name and clicked at their centre.
// Its world is the shared state as one start of the application makes it: the root state starts
// up at its first use, the consent is read when first asked, the notes' folder when first opened.
// So each case runs in a process of its own when the run holds others, and a case's body begins
// with `if (!here) return;`.
class WindowWorld : public ShellTest {
protected:
    // A later start, the journal consent given at an earlier one; or the first start.
    explicit WindowWorld(bool consentGiven = true) {
        if (!here) return;
        if (consentGiven)
            UserDefaults::standard()->setValue(QLatin1String(proto::ConsentState::key),
                                                      proto::ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The support panel's problem row opens the diagnostics' card, as the application wires it.
        proto::AccountHooks::shared().openProblemReport = [] { proto::ProblemReport::shared().openFresh(); };
    }

    void openWindow() {
        if (!here) return;
        proto::AuthState::shared().setPhase(proto::AppPhase::working());
        engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Main.qml")));
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (!window) return;
        window->requestActivate();
        waitUntil([this] { return window->isActive(); });
        settle();
    }

    // Lets bindings, loaders and the section slides finish.
    static void settle() { spin(std::chrono::milliseconds(600)); }

    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = findItem(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    bool shown(const QString& name) const {
        for (QQuickItem* at = item(name); at; at = at->parentItem())
            if (!at->isVisible() || at->opacity() <= 0) return false;
        return item(name) != nullptr;
    }
    QPoint centreOf(const QString& name) const {
        QQuickItem* target = item(name);
        EXPECT_NE(target, nullptr) << name.toStdString();
        if (!target) return {};
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(const QString& name) {
        const std::optional<QPoint> at = restingSceneItemCentre(window->contentItem(), name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QTest::sendKeyEvent(QTest::Click, window, key, text, modifiers);
        spin(std::chrono::milliseconds(50));
    }

    // False in the process that only waits for the case's own one; first, before the window.
    const bool here = test::inAProcessOfItsOwn();
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace sorvel::test

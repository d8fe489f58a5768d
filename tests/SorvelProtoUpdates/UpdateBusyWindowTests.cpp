// The busy check's "window over SORVEL" in a real scene: the modal popups and sheets that joined
// the registry count while they show, menus and closed or removed ones do not.

#include "SorvelProto/Design/ModalPopups.h"
#include "Updates/UpdateBusy.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

class UpdateBusyWindowTest : public HomeTest {
protected:
    // Gives null when the QML fails to load or its root is not a window, so each test asserts on
    // the result before it looks for children.
    QQuickWindow* load(const QByteArray& qml) {
        engine.loadData(qml);
        return engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    }
    static QObject* find(QQuickWindow* window, const char* name) {
        return window->findChild<QObject*>(QString::fromLatin1(name));
    }
    // Takes a new snapshot on each call, which lets the waits below poll it.
    static bool windowOpen() { return UpdateBusy::current().windowOpen; }

    QQmlApplicationEngine engine;
};

TEST_F(UpdateBusyWindowTest, AnOpenModalPopupOrSheetIsAWindowOverTheAppAndAMenuIsNot) {
    QQuickWindow* window = load(R"(
import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design
Window {
    width: 600; height: 400; visible: true
    Popup { objectName: "dialog"; modal: true; width: 200; height: 100; Component.onCompleted: ModalPopups.join(this) }
    Popup { objectName: "menu"; modal: false; width: 200; height: 100; Component.onCompleted: ModalPopups.join(this) }
    Popup { objectName: "stranger"; modal: true; width: 200; height: 100 }
    Loader {
        objectName: "sheet"
        anchors.fill: parent
        active: false
        sourceComponent: Rectangle { Component.onCompleted: ModalPopups.join(this) }
    }
}
)");
    ASSERT_NE(window, nullptr);
    QObject* dialog = find(window, "dialog");
    QObject* menu = find(window, "menu");
    // This is the Loader, not the sheet it makes. The sheet comes and goes with the active
    // property.
    QObject* sheet = find(window, "sheet");
    // The dialog and the menu have joined by now, yet neither is showing: joining alone does not
    // count as an open window.
    EXPECT_FALSE(windowOpen());

    QMetaObject::invokeMethod(dialog, "open");
    // A popup's opened turns true only once its enter transition is over, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_TRUE(ModalPopups::shared().anyOpen());
    EXPECT_EQ(UpdateBusy::reason(UpdateBusy::current()),
              QStringLiteral("Поверх SORVEL открыто окно — закройте его и нажмите «Установить» снова."));
    // One that stops being modal while it shows lets the install through.
    dialog->setProperty("modal", false);
    // Read without waiting: the modal property is looked at while the popup shows, not remembered
    // from the moment it joined or opened.
    EXPECT_FALSE(windowOpen());
    dialog->setProperty("modal", true);
    EXPECT_TRUE(windowOpen());
    QMetaObject::invokeMethod(dialog, "close");
    // A closing popup stays visible through its exit transition, so the check waits until it is
    // really hidden.
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(windowOpen());

    QMetaObject::invokeMethod(menu, "open");
    // Waiting for the menu to be fully open matters, because the negative check after it would
    // also pass for a menu that had not opened yet.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_FALSE(windowOpen()) << "a menu blocks nothing";
    QMetaObject::invokeMethod(menu, "close");

    // A sheet counts while it exists, and leaves the registry when it is unloaded.
    sheet->setProperty("active", true);
    // The sheet is a plain Rectangle with neither modal nor opened, so its existence is what
    // counts. The Loader creates it synchronously, and no wait is needed.
    EXPECT_TRUE(windowOpen());
    sheet->setProperty("active", false);
    // Unloading is waited for because the Loader deletes its item later, from the event loop.
    ASSERT_TRUE(waitUntil([&] { return !windowOpen(); }));
}

TEST_F(UpdateBusyWindowTest, TheAppsOwnDialogsAndSheetsJoin) {
    // This scene has no join call of its own. The two components have to register themselves for
    // the checks below to pass.
    QQuickWindow* window = load(R"(
import QtQuick
import Sorvel.Proto
Window {
    width: 900; height: 700; visible: true
    Loader { objectName: "confirm"; anchors.fill: parent; active: false; sourceComponent: DeleteConfirm { title: "Запись" } }
    NewsArticleScreen { objectName: "article" }
}
)");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(windowOpen());
    find(window, "confirm")->setProperty("active", true);
    // DeleteConfirm counts as soon as it is created, while the article screen exists from the
    // start and counts only after open().
    EXPECT_TRUE(windowOpen());
    find(window, "confirm")->setProperty("active", false);
    ASSERT_TRUE(waitUntil([&] { return !windowOpen(); }));

    QObject* article = find(window, "article");
    QMetaObject::invokeMethod(article, "open");
    EXPECT_TRUE(waitUntil([&] { return windowOpen(); }));
    QMetaObject::invokeMethod(article, "close");
    EXPECT_TRUE(waitUntil([&] { return !windowOpen(); }));
}

} // namespace

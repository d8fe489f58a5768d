/*
 * Builds the captions panel from QML and keeps it alive while it is shown. show() makes the window
 * at the place CaptionsText works out, hands it to a WidgetPanel and brings that to the front. A
 * set m_panel is what counts as shown, so close() just drops it and the next show() builds a fresh
 * window.
 */
#include "SorvelProto/Captions/LiveCaptionsWindow.h"

#include "Platform/Windows/AllDesktops.h"
#include "SorvelProto/Captions/Panel/CaptionsText.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Panels/WidgetPanel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace sorvel::proto {

LiveCaptionsWindow::LiveCaptionsWindow(QObject* parent)
    : QObject(parent) {}

LiveCaptionsWindow::~LiveCaptionsWindow() {
    // The panel goes first; the engine behind its QML is a child object, deleted later by the
    // QObject base.
    close();
}

LiveCaptionsWindow& LiveCaptionsWindow::shared() {
    // Lives as long as the application.
    static LiveCaptionsWindow* window = new LiveCaptionsWindow;
    return *window;
}

void LiveCaptionsWindow::show(QObject* captions, QObject* consent) {
    if (m_panel) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Created by the first show() that finds a screen, then kept for later ones.
    if (!m_engine) m_engine = new QQmlEngine(this);
    QQmlComponent component(
        m_engine,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Captions/qml/LiveCaptionsWindow.qml")));
    if (!component.isReady()) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("субтитры: панель не собралась - ") + component.errorString().trimmed());
        return;
    }
    const QPoint origin = CaptionsText::panelOrigin(screen->availableGeometry());
    QObject* made =
        component.createWithInitialProperties({{QStringLiteral("captions"), QVariant::fromValue(captions)},
                                               {QStringLiteral("consent"), QVariant::fromValue(consent)},
                                               {QStringLiteral("x"), origin.x()},
                                               {QStringLiteral("y"), origin.y()}});
    auto* window = qobject_cast<QQuickWindow*>(made);
    // Null when creation failed, and also when the QML root is some other kind of object. In the
    // second case that object still has to be deleted; in the first, deleting null does nothing.
    if (!window) {
        delete made;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("субтитры: панель не собралась - ") + component.errorString().trimmed());
        return;
    }
    window->setScreen(screen);
    m_panel = std::make_unique<WidgetPanel>(window, WidgetPanel::Options{window->size(), false, false});
    window->setPosition(origin);
    m_panel->orderFront();
    platform::showOnAllDesktops(*window);
}

void LiveCaptionsWindow::close() {
    m_panel.reset();
}

QQuickWindow* LiveCaptionsWindow::panel() const {
    return m_panel ? m_panel->window() : nullptr;
}

} // namespace sorvel::proto

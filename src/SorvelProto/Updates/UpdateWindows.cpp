#include "Updates/UpdateWindows.h"

#include "SorvelProto/Journal/Trace.h"
#include "Updates/Updates.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace sorvel::proto {
namespace {

void release(QPointer<QQuickWindow>& held) {
    QQuickWindow* window = held.data();
    held.clear();
    if (!window) return;
    window->hide();
    window->deleteLater();
}

} // namespace

UpdateWindows& UpdateWindows::shared() {
    static UpdateWindows* instance = new UpdateWindows(Updates::shared());
    return *instance;
}

UpdateWindows::UpdateWindows(Updates& updates, QObject* parent)
    : QObject(parent)
    , m_updates(updates) {}

UpdateWindows::~UpdateWindows() {
    release(m_whatsNew);
    release(m_stop);
}

QQuickWindow* UpdateWindows::open(const QString& file) {
    if (!m_engine) m_engine = new QQmlEngine(this);
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/") + file));
    QObject* made = component.isReady()
                        ? component.createWithInitialProperties({{QStringLiteral("updates"), QVariant::fromValue<QObject*>(&m_updates)},
                                                                 {QStringLiteral("windows"), QVariant::fromValue<QObject*>(this)}})
                        : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        delete made;
        Trace::write(Trace::Kind::failure, QStringLiteral("обновления: окно не собралось - ") + component.errorString().trimmed());
        return nullptr;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    // The window manager may keep the focus where it is (focus-stealing prevention).
    window->raise();
    window->requestActivate();
    return window;
}

QQuickWindow* UpdateWindows::whatsNewWindow() const {
    return m_whatsNew;
}

QQuickWindow* UpdateWindows::stopWindow() const {
    return m_stop;
}

void UpdateWindows::look() {
    if (m_updates.tooOld()) {
        showStop();
        return;
    }
    release(m_stop);
    if (!m_updates.whatsNew().isEmpty()) showNotes();
}

void UpdateWindows::showStop() {
    if (m_stop) return;
    m_stop = open(QStringLiteral("UpdateStopWindow.qml"));
}

void UpdateWindows::showNotes() {
    if (m_whatsNew) return;
    m_whatsNew = open(QStringLiteral("WhatsNewWindow.qml"));
}

void UpdateWindows::releaseAll() {
    release(m_whatsNew);
    release(m_stop);
}

void UpdateWindows::closeNotes() {
    m_updates.setWhatsNew({});
    release(m_whatsNew);
}

} // namespace sorvel::proto

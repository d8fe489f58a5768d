#ifdef SORVEL_TEST_SERVER

#include "Shell/TestDriver.h"

#include "Account/AuthState.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Notices/NoticeCenter.h"
#include "Recording/RecordingState.h"
#include "Search/SearchState.h"
#include "Shell/AppState.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>

namespace sorvel::proto {

namespace {

QJsonObject failure(const QString& error) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

QJsonObject success(QJsonObject fields = {}) {
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

QList<QQuickWindow*> driverWindows() {
    QList<QQuickWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) windows.append(quick);
    return windows;
}

QQuickWindow* driverMainWindow() {
    for (QQuickWindow* window : driverWindows())
        if (window->title() == QLatin1String("SORVEL")) return window;
    return nullptr;
}

// The first item of that name in any window, depth first from its content item.
QQuickItem* driverItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = driverItem(child, name)) return found;
    return nullptr;
}

QQuickItem* driverItem(const QString& name) {
    for (QQuickWindow* window : driverWindows())
        if (QQuickItem* found = driverItem(window->contentItem(), name)) return found;
    return nullptr;
}

// An item, a window, or one of the application's shared state objects by its QML name.
QObject* driverObject(const QString& name) {
    if (name == QLatin1String("AppState")) return &AppState::shared();
    if (name == QLatin1String("AuthState")) return &AuthState::shared();
    if (name == QLatin1String("NoticeCenter")) return &NoticeCenter::shared();
    if (name == QLatin1String("SearchState")) return &SearchState::shared();
    if (name == QLatin1String("RecordingState")) return &RecordingState::shared();
    if (name == QLatin1String("AppLock")) return &AppLock::shared();
    if (name == QLatin1String("LaunchIntro")) return &LaunchIntro::shared();
    for (QQuickWindow* window : driverWindows())
        if (window->objectName() == name) return window;
    return driverItem(name);
}

// Visible all the way up: an item inside a hidden parent cannot be seen or clicked.
bool driverShown(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0) return false;
    return item->window() && item->window()->isVisible();
}

QJsonObject geometryOf(QQuickItem* item) {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return {{QStringLiteral("x"), scene.x()},
            {QStringLiteral("y"), scene.y()},
            {QStringLiteral("width"), scene.width()},
            {QStringLiteral("height"), scene.height()}};
}

QJsonValue jsonOf(const QVariant& value) {
    if (value.canConvert<QObject*>() && value.typeId() != QMetaType::QString) {
        const QObject* object = value.value<QObject*>();
        return object ? QJsonValue(object->objectName()) : QJsonValue();
    }
    return QJsonValue::fromVariant(value);
}

} // namespace

void TestDriver::startFromEnvironment(QQmlApplicationEngine& engine) {
    const QString path = qEnvironmentVariable("SORVEL_TEST_DRIVER");
    if (path.isEmpty()) return;
    auto* driver = new TestDriver(engine, &engine);
    if (!driver->listen(path)) std::fprintf(stderr, "test driver: cannot listen at %s\n", qPrintable(path));
}

TestDriver::TestDriver(QQmlApplicationEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool TestDriver::listen(const QString& path) {
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) return false;
    // Owner only, read and write: nobody else may drive the application.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestDriver::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            QJsonParseError error{};
            const QJsonDocument request = QJsonDocument::fromJson(line, &error);
            const QJsonObject answer =
                request.isObject() ? handle(request.object()) : failure(QStringLiteral("not a JSON object"));
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    });
}

QJsonObject TestDriver::handle(const QJsonObject& request) {
    const QString command = request.value(QStringLiteral("command")).toString();
    const QString name = request.value(QStringLiteral("objectName")).toString();
    if (command == QLatin1String("find")) {
        QQuickItem* item = driverItem(name);
        if (!item) return success({{QStringLiteral("found"), false}});
        QJsonObject found = geometryOf(item);
        found.insert(QStringLiteral("found"), true);
        found.insert(QStringLiteral("visible"), driverShown(item));
        found.insert(QStringLiteral("className"), QString::fromLatin1(item->metaObject()->className()));
        return success(found);
    }
    if (command == QLatin1String("click")) {
        QQuickItem* item = driverItem(name);
        if (!item) return failure(QStringLiteral("no item named ") + name);
        if (!driverShown(item)) return failure(name + QStringLiteral(" is not visible"));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return success();
    }
    if (command == QLatin1String("type")) {
        QQuickWindow* window = driverMainWindow();
        if (!window) return failure(QStringLiteral("no window"));
        for (const QChar c : request.value(QStringLiteral("text")).toString()) {
            const Qt::Key key = c == QLatin1Char(' ')                        ? Qt::Key_Space
                                : c.unicode() < 0x80 && c.isLetterOrNumber() ? Qt::Key(c.toUpper().unicode())
                                                                             : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
        }
        return success();
    }
    if (command == QLatin1String("key")) {
        QQuickWindow* window = driverMainWindow();
        if (!window) return failure(QStringLiteral("no window"));
        const QKeySequence sequence(request.value(QStringLiteral("key")).toString());
        if (sequence.isEmpty()) return failure(QStringLiteral("no such key"));
        for (int i = 0; i < sequence.count(); ++i)
            QTest::keyClick(window, sequence[i].key(), sequence[i].keyboardModifiers());
        return success();
    }
    if (command == QLatin1String("property")) {
        QObject* object = driverObject(name);
        if (!object) return failure(QStringLiteral("no object named ") + name);
        const QByteArray property = request.value(QStringLiteral("name")).toString().toUtf8();
        if (object->metaObject()->indexOfProperty(property.constData()) < 0)
            return failure(QStringLiteral("no property ") + QString::fromUtf8(property));
        return success({{QStringLiteral("value"), jsonOf(object->property(property.constData()))}});
    }
    if (command == QLatin1String("grab")) {
        QQuickWindow* window = driverMainWindow();
        if (!window) return failure(QStringLiteral("no window"));
        const QImage image = window->grabWindow();
        const QString path = request.value(QStringLiteral("path")).toString();
        if (image.isNull() || !image.save(path, "PNG"))
            return failure(QStringLiteral("cannot grab to ") + path);
        return success(
            {{QStringLiteral("width"), image.width()}, {QStringLiteral("height"), image.height()}});
    }
    return failure(QStringLiteral("unknown command ") + command);
}

} // namespace sorvel::proto

#endif

#ifdef SORVEL_TEST_SERVER

#include "Shell/TestDriver.h"

#include "Account/AuthState.h"
#include "Shell/QuitGuard.h"
#include "Admin/AdminState.h"
#include "Memory/MemoryBank.h"
#include "Detail/TranscriptEdit.h"
#include "Chats/ChatState.h"
#include "Memory/MemoryGateWindow.h"
#include "Memory/MemoryList.h"
#include "Captions/LiveCaptions.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "Dictation/Hotkeys.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"
#include "Launch/Tour.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Processing/ImportQueue.h"
#include "Processing/ProcessingState.h"
#include "Playback/Playback.h"
#include "Playback/Speech.h"
#include "Processing/WatchedFolder.h"
#include "Recording/RecordingSetup.h"
#include "Recording/RecordingState.h"
#include "Settings/UnfinishedSessions.h"
#include "Search/SearchState.h"
#include "Settings/SettingsState.h"
#include "Share/ShareState.h"
#include "RootState/AppState.h"
#include "Shell/SceneRenewal.h"
#include "Calls/CallAutoRecord.h"
#include "Widget/AssistantViews.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <ctime>
#include <array>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <variant>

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

// The main window, or another of ours named by the request's "window" (a widget panel).
QQuickWindow* driverTargetWindow(const QJsonObject& request) {
    const QString named = request.value(QStringLiteral("window")).toString();
    if (named.isEmpty()) return driverMainWindow();
    for (QQuickWindow* window : driverWindows())
        if (window->objectName() == named && window->isVisible()) return window;
    return nullptr;
}

// The first item of that name in any window, depth first from its content item.
QQuickItem* driverItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    // A const copy: walking the temporary list would detach it, a copy at every item of every query.
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = driverItem(child, name)) return found;
    return nullptr;
}

// Whether a shown stack below the item is busy with a page's transition.
bool driverSliding(const QQuickItem* from) {
    if (!from || !from->isVisible()) return false;
    if (from->inherits("QQuickStackView") && from->property("busy").toBool()) return true;
    const QList<QQuickItem*> children = from->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem* child) { return driverSliding(child); });
}

// How many items of that name the tree holds, shown or not: a page that left and was never
// destroyed still counts.
int driverCount(QQuickItem* from, const QString& name) {
    if (!from) return 0;
    int count = from->objectName() == name ? 1 : 0;
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children)
        count += driverCount(child, name);
    return count;
}

QQuickItem* driverItem(const QString& name) {
    for (QQuickWindow* window : driverWindows())
        if (QQuickItem* found = driverItem(window->contentItem(), name)) return found;
    return nullptr;
}

bool driverShown(const QQuickItem* item);

// The first shown button that reads the text, in any window: a dialog of Qt's own names none.
QQuickItem* driverButton(QQuickItem* from, const QString& text) {
    if (!from) return nullptr;
    if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text && driverShown(from))
        return from;
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = driverButton(child, text)) return found;
    return nullptr;
}

// An item, a window, or one of the application's shared state objects by its QML name.
QObject* driverObject(const QString& name) {
    if (name == QLatin1String("AppState")) return &AppState::shared();
    if (name == QLatin1String("ChatState")) return &ChatState::shared();
    if (name == QLatin1String("TranscriptEdit")) return &TranscriptEdit::shared();
    if (name == QLatin1String("AuthState")) return &AuthState::shared();
    if (name == QLatin1String("NoticeCenter")) return &NoticeCenter::shared();
    if (name == QLatin1String("SearchState")) return &SearchState::shared();
    if (name == QLatin1String("RecordingState")) return &RecordingState::shared();
    if (name == QLatin1String("RecordingSetup")) return &RecordingSetup::shared();
    if (name == QLatin1String("ProcessingState")) return &ProcessingState::shared();
    if (name == QLatin1String("QuitGuard")) return &QuitGuard::shared();
    if (name == QLatin1String("SceneRenewal")) return &SceneRenewal::shared();
    if (name == QLatin1String("UnfinishedSessions")) return &UnfinishedSessions::shared();
    if (name == QLatin1String("Library")) return &Library::shared();
    if (name == QLatin1String("ImportQueue")) return &ImportQueue::shared();
    if (name == QLatin1String("WatchedFolder")) return &WatchedFolder::shared();
    if (name == QLatin1String("AppLock")) return &AppLock::shared();
    if (name == QLatin1String("Hotkeys")) return &Hotkeys::shared();
    if (name == QLatin1String("LaunchIntro")) return &LaunchIntro::shared();
    if (name == QLatin1String("StartupPermissions")) return &StartupPermissions::shared();
    if (name == QLatin1String("Tour")) return &Tour::shared();
    if (name == QLatin1String("ConsentState")) return &ConsentState::shared();
    if (name == QLatin1String("ProblemReport")) return &ProblemReport::shared();
    if (name == QLatin1String("Speech")) return &Speech::shared();
    if (name == QLatin1String("Playback")) return &Playback::shared();
    if (name == QLatin1String("LiveCaptions")) return &LiveCaptions::shared();
    if (name == QLatin1String("WidgetController")) return &WidgetController::shared();
    if (name == QLatin1String("CallAutoRecord")) return &CallAutoRecord::shared();
    if (name == QLatin1String("WidgetLayout")) return &WidgetLayout::shared();
    if (name == QLatin1String("AssistantViews")) return &AssistantViews::shared();
    if (name == QLatin1String("NotesState")) return &NotesState::shared();
    if (name == QLatin1String("MemoryBank")) return &MemoryBank::shared();
    if (name == QLatin1String("MemoryList")) return &MemoryList::shared();
    if (name == QLatin1String("MemoryGateWindow")) return &MemoryGateWindow::shared();
    if (name == QLatin1String("SettingsState")) return &SettingsState::shared();
    if (name == QLatin1String("ShareState")) return &ShareState::shared();
    if (name == QLatin1String("AdminState")) return &AdminState::shared();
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

// A StackView takes no clicks while its pages slide; a person clicks once the column has come to rest.
bool driverInTransition(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at->inherits("QQuickStackView") && at->property("busy").toBool()) return true;
    return false;
}

enum class Pointer { press, hover };

// Whether a modal popup is open on the window's popup layer: it keeps presses and hovers from
// everything outside its own box.
bool driverModalPopupOpen(const QQuickItem* overlay) {
    const QList<QQuickItem*> children = overlay->childItems();
    for (const QQuickItem* child : children) {
        // A popup's box is a child of the layer; the popup itself is that box's QObject parent.
        const QObject* popup = child->parent();
        if (child->isVisible() && popup && popup->inherits("QQuickPopup") && popup->property("modal").toBool())
            return true;
    }
    return false;
}

// Items whose own event handling takes a press or a hover, whatever handlers they carry.
bool driverHandlesEvents(const QQuickItem* item) {
    for (const char* type : {"QQuickMouseArea", "QQuickControl", "QQuickTextInput", "QQuickTextEdit",
                             "QQuickFlickable", "QQuickMultiPointTouchArea", "QQuickPinchArea"})
        if (item->inherits(type)) return true;
    return false;
}

// Whether the item itself takes a left press (or a hover) that reaches it: it accepts the button,
// or carries a handler that acts on it. Hover and point handlers only watch and let the pointer go
// on beneath; and an item given a handler is opened to every button by Qt Quick, whatever it does
// with them, so a plain one is judged by its handlers alone (a tip laid over its target).
bool driverTakesPointer(const QQuickItem* item, Pointer kind) {
    if (item->inherits("QQuickOverlay")) return driverModalPopupOpen(item);
    QList<const QObject*> handlers;
    for (const QObject* child : item->children())
        if (child->inherits("QQuickPointerHandler") && child->property("enabled").toBool()) handlers.append(child);
    if (handlers.isEmpty() || driverHandlesEvents(item)) {
        if (kind == Pointer::press ? bool(item->acceptedMouseButtons() & Qt::LeftButton) : item->acceptHoverEvents())
            return true;
    }
    if (kind == Pointer::hover) return false;
    for (const QObject* handler : handlers) {
        if (handler->inherits("QQuickHoverHandler") || handler->inherits("QQuickPointHandler") ||
            handler->inherits("QQuickWheelHandler"))
            continue;
        const QVariant buttons = handler->property("acceptedButtons");
        if (!buttons.isValid() || (qvariant_cast<Qt::MouseButtons>(buttons) & Qt::LeftButton)) return true;
    }
    return false;
}

// The topmost item that takes a pointer coming down at the scene point, found as Qt Quick hands
// out a press: children over their parent in paint order (by z, then as declared), the parent over
// its children of negative z; hidden and disabled branches, and whatever a clipping item cuts off,
// take nothing.
QQuickItem* driverTopmostTaker(QQuickItem* item, QPointF scene, Pointer kind) {
    if (!item->isVisible() || !item->isEnabled()) return nullptr;
    const QPointF local = item->mapFromScene(scene);
    if (item->clip() && !item->clipRect().contains(local)) return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    const bool takes = item->contains(local) && driverTakesPointer(item, kind);
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (takes && (*child)->z() < 0) return item;
        if (QQuickItem* found = driverTopmostTaker(*child, scene, kind)) return found;
    }
    return takes ? item : nullptr;
}

QString driverDescription(const QQuickItem* item) {
    const QString name = item->objectName();
    const QString type = QString::fromLatin1(item->metaObject()->className());
    return name.isEmpty() ? type : name + QStringLiteral(" (") + type + QLatin1Char(')');
}

QPointF driverCentre(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// What a pointer coming down at the item's centre would meet instead of it; empty when it reaches
// the item, something inside it, an ancestor that takes it for it (a button around a label), or
// nothing at all.
QString driverCover(QQuickItem* target, Pointer kind) {
    QQuickItem* taker = driverTopmostTaker(target->window()->contentItem(), driverCentre(target), kind);
    if (!taker || taker == target || target->isAncestorOf(taker) || taker->isAncestorOf(target)) return {};
    return QStringLiteral("under ") + driverDescription(taker);
}

// A hand points at what it sees once that stands still, and presses on what lies on top there.
// Waits, answering meanwhile, until the item's place in the scene has held through several passes of
// the event loop (each one runs any animation that is due, so a moving item shows it moved) and the
// pointer would reach it. Gives what still stood in the way when the ceiling passed, for the
// caller to click anyway as a person would, and to say so; empty when nothing did.
QString driverSettle(const QPointer<QQuickItem>& target, Pointer kind) {
    constexpr int passesStill = 5;
    constexpr std::chrono::milliseconds timeStill(50);
    const QDeadlineTimer ceiling(std::chrono::seconds(5));
    QRectF place = target->mapRectToScene(target->boundingRect());
    QDeadlineTimer held(timeStill);
    int passes = 0;
    QString why;
    while (true) {
        QTest::qWait(10);
        QCoreApplication::processEvents();
        if (!target || !driverShown(target)) return {};
        const QRectF now = target->mapRectToScene(target->boundingRect());
        if (now != place) {
            place = now;
            held.setRemainingTime(timeStill);
            passes = 0;
        } else {
            ++passes;
        }
        if (driverInTransition(target)) why = QStringLiteral("its page still slides");
        else if (passes < passesStill || !held.hasExpired()) why = QStringLiteral("it still moves");
        else why = driverCover(target, kind);
        if (why.isEmpty() || ceiling.hasExpired()) return why;
    }
}

// The answer to a pointer command that waited for its target: it says what it pressed on anyway.
QJsonObject settled(const QString& why) {
    return why.isEmpty() ? success() : success({{QStringLiteral("unsettled"), why}});
}

QJsonObject geometryOf(QQuickItem* item) {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return {{QStringLiteral("x"), scene.x()},
            {QStringLiteral("y"), scene.y()},
            {QStringLiteral("width"), scene.width()},
            {QStringLiteral("height"), scene.height()}};
}

// A JSON value as the type a property or parameter wants; nothing when it does not convert.
std::optional<QVariant> driverValue(const QJsonValue& json, QMetaType type) {
    QVariant value = json.toVariant();
    if (type.id() == QMetaType::QVariant) return value;
    if (!value.convert(type)) return std::nullopt;
    return value;
}

// Calls the object's invokable of that name taking as many arguments as given, with the
// arguments converted to its parameter types; what it returns, or an error.
std::variant<QVariant, QString> driverInvoke(QObject* object, const QByteArray& name,
                                             const QJsonArray& args) {
    const QMetaObject* meta = object->metaObject();
    for (int index = meta->methodCount() - 1; index >= 0; --index) {
        const QMetaMethod method = meta->method(index);
        if (method.name() != name || method.parameterCount() != args.size() || args.size() > 10) continue;
        QList<QVariant> values;
        for (int i = 0; i < method.parameterCount(); ++i) {
            const auto value = driverValue(args[i], method.parameterMetaType(i));
            if (!value)
                return QStringLiteral("argument %1 of %2 does not convert")
                    .arg(i)
                    .arg(QString::fromUtf8(name));
            values.append(*value);
        }
        std::array<QGenericArgument, 10> arguments{};
        for (qsizetype i = 0; i < values.size(); ++i)
            arguments[size_t(i)] = QGenericArgument(values[i].metaType().name(), values[i].constData());
        QVariant result;
        QGenericReturnArgument returned;
        if (method.returnMetaType().isValid() && method.returnMetaType().id() != QMetaType::Void) {
            result = QVariant(method.returnMetaType());
            returned = QGenericReturnArgument(method.typeName(), result.data());
        }
        if (!method.invoke(object, Qt::DirectConnection, returned, arguments[0], arguments[1], arguments[2],
                           arguments[3], arguments[4], arguments[5], arguments[6], arguments[7], arguments[8],
                           arguments[9]))
            return QStringLiteral("cannot call ") + QString::fromUtf8(name);
        return result;
    }
    return QStringLiteral("no method %1 taking %2 arguments").arg(QString::fromUtf8(name)).arg(args.size());
}

QJsonValue jsonOf(const QVariant& value) {
    if (value.canConvert<QObject*>() && value.typeId() != QMetaType::QString) {
        const QObject* object = value.value<QObject*>();
        return object ? QJsonValue(object->objectName()) : QJsonValue();
    }
    return QJsonValue::fromVariant(value);
}

// The window's next frame holds its render thread, and the frame after it is asked for meanwhile:
// the main thread hands it over and waits, as it waits for a slow driver.
void holdDrawing(QQuickWindow* window, int ms) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    const QPointer<QQuickWindow> target(window);
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [armed, target, ms] {
            if (!armed->exchange(false)) return;
            QMetaObject::invokeMethod(
                target, [target] { if (target) target->update(); }, Qt::QueuedConnection);
            TestDriver::holdFrame(ms);
        },
        Qt::DirectConnection);
    window->update();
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
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool TestDriver::listen(const QString& path) {
    QLocalServer::removeServer(path);
    // Owner only, read and write, from the moment it exists: nobody else may drive the
    // application, not even before a later chmod.
    const mode_t previous = ::umask(0177);
    const bool listening = m_server.listen(path);
    ::umask(previous);
    return listening && ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

void TestDriver::holdFrame(int ms) {
    // The C library's own sleep, so no frame of a template of ours lies inside this one; the hang
    // watch's samples interrupt it.
    timespec left{ms / 1000, (ms % 1000) * 1'000'000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    asm volatile("" ::: "memory");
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
    if (command == QLatin1String("sliding")) {
        // Whether a page of any window is still sliding in or out, as a person sees it arrive.
        bool sliding = false;
        for (QQuickWindow* window : driverWindows())
            sliding = sliding || driverSliding(window->contentItem());
        return success({{QStringLiteral("value"), sliding}});
    }
    if (command == QLatin1String("count")) {
        int count = 0;
        for (QQuickWindow* window : driverWindows())
            count += driverCount(window->contentItem(), name);
        return success({{QStringLiteral("value"), count}});
    }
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
        const QPointer<QQuickItem> target(item);
        const QString why = driverSettle(target, Pointer::press);
        // A page that slid out while it rested may have left its window without being destroyed.
        if (!target || !driverShown(target)) return failure(name + QStringLiteral(" went away"));
        QTest::mouseClick(target->window(), Qt::LeftButton, Qt::NoModifier, driverCentre(target).toPoint());
        return settled(why);
    }
    if (command == QLatin1String("clickButton")) {
        const QString text = request.value(QStringLiteral("text")).toString();
        QQuickItem* button = nullptr;
        for (QQuickWindow* window : driverWindows())
            if (!button) button = driverButton(window->contentItem(), text);
        if (!button) return failure(QStringLiteral("no shown button reads ") + text);
        const QPointer<QQuickItem> target(button);
        const QString why = driverSettle(target, Pointer::press);
        if (!target || !driverShown(target)) return failure(text + QStringLiteral(" went away"));
        QTest::mouseClick(target->window(), Qt::LeftButton, Qt::NoModifier, driverCentre(target).toPoint());
        return settled(why);
    }
    if (command == QLatin1String("hover")) {
        // The pointer comes to rest over the item's centre (or over a point of the window),
        // arriving from a step beside it as a hand does.
        QQuickWindow* window = driverTargetWindow(request);
        if (!window) return failure(QStringLiteral("no window"));
        QPoint to(request.value(QStringLiteral("x")).toInt(), request.value(QStringLiteral("y")).toInt());
        QString why;
        if (!name.isEmpty()) {
            QQuickItem* item = driverItem(name);
            if (!item) return failure(QStringLiteral("no item named ") + name);
            if (!driverShown(item)) return failure(name + QStringLiteral(" is not visible"));
            const QPointer<QQuickItem> target(item);
            why = driverSettle(target, Pointer::hover);
            if (!target || !driverShown(target)) return failure(name + QStringLiteral(" went away"));
            window = target->window();
            to = driverCentre(target).toPoint();
        }
        QTest::mouseMove(window, to + QPoint(1, 1));
        QTest::mouseMove(window, to);
        return settled(why);
    }
    if (command == QLatin1String("leave")) {
        // The pointer goes out of the window, as onto another program's window or off the screen.
        QQuickWindow* window = driverTargetWindow(request);
        if (!window) return failure(QStringLiteral("no window"));
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(window, &left);
        return success();
    }
    if (command == QLatin1String("type")) {
        QQuickWindow* window = driverTargetWindow(request);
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
        QQuickWindow* window = driverTargetWindow(request);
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
    if (command == QLatin1String("set")) {
        QObject* object = driverObject(name);
        if (!object) return failure(QStringLiteral("no object named ") + name);
        const QByteArray property = request.value(QStringLiteral("name")).toString().toUtf8();
        const int index = object->metaObject()->indexOfProperty(property.constData());
        if (index < 0) return failure(QStringLiteral("no property ") + QString::fromUtf8(property));
        const QMetaProperty meta = object->metaObject()->property(index);
        const auto value = driverValue(request.value(QStringLiteral("value")), meta.metaType());
        if (!value || !meta.write(object, *value))
            return failure(QStringLiteral("cannot set ") + QString::fromUtf8(property));
        return success();
    }
    if (command == QLatin1String("invoke")) {
        QObject* object = driverObject(name);
        if (!object) return failure(QStringLiteral("no object named ") + name);
        const auto result = driverInvoke(object, request.value(QStringLiteral("method")).toString().toUtf8(),
                                         request.value(QStringLiteral("args")).toArray());
        if (const auto* error = std::get_if<QString>(&result)) return failure(*error);
        return success({{QStringLiteral("value"), jsonOf(std::get<QVariant>(result))}});
    }
    if (command == QLatin1String("fileDialog")) {
        // The open file dialog of the widgets, as a person reads it: where it is, its rows' texts
        // and whether a column is too narrow for them; "choose" picks a path and accepts it.
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
        if (!dialog) return success({{QStringLiteral("found"), false}});
        const QString choose = request.value(QStringLiteral("choose")).toString();
        if (!choose.isEmpty()) {
            // Typed into its name field, as a person pastes a path there.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(choose);
            else dialog->selectFile(choose);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return success({{QStringLiteral("found"), true}});
        }
        QJsonArray rows;
        bool cut = false;
        if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView")); view && view->model()) {
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                QJsonArray texts;
                for (int column = 0; column < view->model()->columnCount(root); ++column)
                    texts.append(view->model()->index(row, column, root).data().toString());
                rows.append(texts);
            }
            for (int column = 1; column < view->model()->columnCount(root); ++column) {
                if (view->isColumnHidden(column)) continue;
                for (int row = 0; row < view->model()->rowCount(root); ++row)
                    if (view->header()->sectionSize(column) <
                        view->sizeHintForIndex(view->model()->index(row, column, root)).width())
                        cut = true;
            }
        }
        return success({{QStringLiteral("found"), true},
                        {QStringLiteral("title"), dialog->windowTitle()},
                        {QStringLiteral("directory"), dialog->directory().absolutePath()},
                        {QStringLiteral("rows"), rows},
                        {QStringLiteral("cut"), cut}});
    }
    if (command == QLatin1String("clipboard")) {
        return success({{QStringLiteral("value"), QGuiApplication::clipboard()->text()}});
    }
    if (command == QLatin1String("setClipboard")) {
        QGuiApplication::clipboard()->setText(request.value(QStringLiteral("text")).toString());
        return success();
    }
    if (command == QLatin1String("windows")) {
        // Every shown window of the process, ours and Qt's own dialogs alike.
        QJsonArray shown;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible())
                shown.append(QJsonObject{{QStringLiteral("title"), window->title()},
                                         {QStringLiteral("objectName"), window->objectName()},
                                         {QStringLiteral("modal"), window->modality() != Qt::NonModal}});
        return success({{QStringLiteral("value"), shown}});
    }
    if (command == QLatin1String("quit")) {
        // After the answer has gone: the application ends as when its window is closed.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        return success();
    }
    if (command == QLatin1String("close")) {
        // The window's own close, as the title bar's button asks for it; after the answer, since
        // it may end the application.
        QQuickWindow* window = driverMainWindow();
        if (!window) return failure(QStringLiteral("no window"));
        QTimer::singleShot(0, window, [window] { window->close(); });
        return success();
    }
    if (command == QLatin1String("holdDrawing")) {
        QQuickWindow* window = driverTargetWindow(request);
        if (!window) return failure(QStringLiteral("no window"));
        holdDrawing(window, request.value(QStringLiteral("ms")).toInt());
        return success();
    }
    if (command == QLatin1String("grab")) {
        // The whole screen as the X server shows it (dialogs and other programs' windows too), or
        // one of our windows.
        const bool screen = request.value(QStringLiteral("screen")).toBool();
        QQuickWindow* window = screen ? nullptr : driverTargetWindow(request);
        if (!screen && !window) return failure(QStringLiteral("no window"));
        const QImage image = screen ? QGuiApplication::primaryScreen()->grabWindow(0).toImage() : window->grabWindow();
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

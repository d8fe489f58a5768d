#pragma once

#ifdef SORVEL_TEST_SERVER

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>

class QQmlApplicationEngine;
class QLocalSocket;

namespace sorvel::proto {

// Whole-application tests drive the real executable through this, in test builds only: when
// SORVEL_TEST_DRIVER names a socket path, the application listens there (mode 0600) for one
// JSON object per line and answers each with one line. Commands: find, click, type, key,
// property, set, invoke, quit, grab, holdDrawing (tests/support/README.md says how). Main thread only.
class TestDriver : public QObject {
    Q_OBJECT
public:
    static void startFromEnvironment(QQmlApplicationEngine& engine);

    TestDriver(QQmlApplicationEngine& engine, QObject* parent = nullptr);
    bool listen(const QString& path);

    // One request, one answer: {"ok": true, …} or {"ok": false, "error": "…"}.
    QJsonObject handle(const QJsonObject& request);

    // On a window's render thread: the frame it draws holds that long, as a slow driver's does.
    // Out of line and of a name a sample of that thread shows.
    [[gnu::noinline]] static void holdFrame(int ms);

private:
    void serve(QLocalSocket* socket);

    QQmlApplicationEngine& m_engine;
    QLocalServer m_server;
};

} // namespace sorvel::proto

#endif

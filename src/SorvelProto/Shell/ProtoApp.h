#pragma once

#include <QQmlApplicationEngine>

namespace sorvel::proto {

// The program's entry: the launch check, the synchronous start-up, the window scene, and the
// start-up task that runs once the event loop is free.
class ProtoApp {
public:
    ProtoApp();
    int run();
    // What other parts of the application call into the journal through.
    static void fillHooks();

private:
    void buildScene();
    void startupTask();
    void deferredBlock();

    QQmlApplicationEngine m_engine;
};

} // namespace sorvel::proto

#pragma once

#include "Services/StoreDamage.h"

#include <QQmlApplicationEngine>
#include <QStringList>

namespace sorvel::proto {

class LaunchIntro;

// The program's entry: the launch check, the synchronous start-up, the window scene, and the
// start-up task that runs once the event loop is free.
class ProtoApp {
public:
    // The files of the command line are imported once the window is up.
    explicit ProtoApp(QStringList files = {});
    int run();
    // Another start asked for the window: it comes forward, and the files go to the import queue.
    static void activate(const QStringList& files);
    // What the parts built before the shell call into it and into the journal through.
    static void fillHooks();
    static void fillImportHooks();
    static void fillCallHooks();
    static void fillWidgetHooks();
    // Qt's own Russian texts (the file dialogs, the standard buttons, the text fields' menus)
    // from the system's Qt translations, qtbase and qtdeclarative, and the few texts of Qt
    // Quick's own file dialog those leave in English. Once per process, before any window; a
    // missing catalogue leaves Qt's English.
    static void installQtTranslations();

    // The start-up task, once the event loop is free: the window forward, the key monitors, the
    // session check, the word about damaged files (once the root screen is in sight), the deferred block (now, or when the intro finishes), the launch sound, the
    // theme, the icon and the interface sounds.
    static void startupTask(LaunchIntro& intro);
    static void startupTask();
    // The start-up task's deferred block: it runs once, in the start-up task or when the launch
    // intro finishes.
    static void deferredBlock();
    // The window's word about damaged stores, once the person can see it: one transient notice
    // for the batch, and each in the notice centre unless it already holds it.
    static void tellStoreDamage(const QList<StoreDamage::Told>& batch);

private:
    void buildScene();

    QQmlApplicationEngine m_engine;
    int m_orphanedWorkers = 0;
    QStringList m_files;
};

} // namespace sorvel::proto

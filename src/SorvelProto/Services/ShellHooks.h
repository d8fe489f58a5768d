#pragma once

#include "Services/PlaybackLifecycleState.h"
#include "Services/PlaybackTarget.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace sorvel::proto {

// What the shell and the root state call of parts of the application that other work builds.
// Each hook is empty (does nothing, or reads as nothing) until its owner fills it; all are called
// on the main thread. Tests fill them to see what the shell asked for.
struct ShellHooks {
    // ---- Interface sounds, by the sound file's name ("swipe_right", "tap_click", …) ----
    // Sound(rawValue).tap(): handed to the sound queue, never waits.
    std::function<void(const QString& sound)> tapSound;
    // Sound.play(sound)
    std::function<void(const QString& sound)> playSound;

    // ---- The record player (Playback.shared) ----
    std::function<void(const std::optional<PlaybackTarget>&)> openPlayback;
    // Its lifecycle state; none until the player exists.
    std::function<PlaybackLifecycleState()> playbackState;
    // player.toggle, then sync.
    std::function<void()> togglePlayback;
    std::function<void(double seconds)> seekPlayback;
    // CallSpeakers.freshen(item, title)
    std::function<void(int item, const QString& title)> freshenCallSpeakers;

    // The open tasks of the task calendar, with the demonstration tasks while demo data is on.
    std::function<int()> openTaskCount;

    // ProcessingState.shared.producedItem: the record processing made, if any.
    std::function<std::optional<int>()> producedItem;

    // ---- A record's note and marks (RecordNotes, RecordMarks) ----
    std::function<QString(int item)> recordNote;
    std::function<void(int item)> forgetRecordNote;
    std::function<void(const QString& note, int item)> setRecordNote;
    std::function<QList<int>(int item)> recordMarks;
    std::function<void(int item)> forgetRecordMarks;
    std::function<void(const QList<int>& marks, int item)> attachRecordMarks;
    // The marks' captions by second, read before a deletion forgets them and put back by its undo.
    std::function<std::map<int, QString>(int item)> recordMarkNotes;
    std::function<void(const std::map<int, QString>& notes, int item)> attachRecordMarkNotes;

    // ---- The start-up task, after the session check ----
    std::function<void()> installDictationHotkey; // DictationHotkey.shared.install()
    std::function<void()> installTextKeys;        // TextKeys.install()
    std::function<void()> prepareLaunchSound;     // LaunchSound.shared.prepare(take)
    std::function<void()> restoreTheme;           // Preferences.restoreTheme()
    std::function<void(bool)> enableSounds;       // Sound.enabled = Preferences.sounds

    // ---- The deferred start-up block, in its order ----
    std::function<void()> beginModelWarmup;           // ModelWarmup.shared.begin()
    std::function<void()> resumeInterruptedWork;      // InterruptedWork.shared.resume()
    std::function<void()> startWatchedFolder;         // WatchedFolder.shared.start()
    std::function<void()> startLink;                  // Link.shared.start()
    std::function<void(const QString&)> menuBarProbe; // MenuBarProbe.run(value)

    // ---- The root state's creation, in its order ----
    std::function<void()> reportPreparationHistory; // ModelPreparationHistory.reportOnce(…)
    std::function<void()> sweepModelServers;        // LocalModel.sweepOrphans()
    std::function<void()> watchWidgetWindow;        // WidgetController.shared.watchWindow()
    std::function<void()> morningBrief;             // Agent.shared.dayStarted()
    // CallRecording.installed, and one tick of the call watch (CallAutoRecord.shared.look).
    std::function<bool()> callAppInstalled;
    std::function<void()> callWatchTick;
    // CallAutoRecord.shared.offering: an offer to record a detected call is shown.
    std::function<bool()> callOffering;
    std::function<void()> rehearseWidget; // WidgetController.rehearse()
    // Task A.
    std::function<void()> restoreWidget; // WidgetController.shared.restore()
    // Task B: the updater's start, then its windows two seconds later.
    std::function<void()> beginUpdates;      // UpdateDownload finishInstall, removeStale, watchQuit;
                                             // Updates begin, watchDaily
    std::function<void()> lookUpdateWindows; // UpdateWindows.look()
    // Task C.
    std::function<void()> returnBorrowedDemo;     // Tour.returnBorrowedDemo()
    std::function<void()> lookUnfinishedSessions; // UnfinishedSessions.shared.lookOnce()

    static ShellHooks& shared();
};

// Calls a hook when it is filled.
template <typename Hook, typename... Args>
void callHook(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

} // namespace sorvel::proto

#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace sorvel::proto::HangSampler {

// Remembers the calling thread as the main thread and installs the sampling signal handler.
void install();

// The threads the main thread hands its frames to and waits for (the windows' render threads),
// each told apart by a key of the caller's (its window) and sampled together with the main thread.
// Its name for the journal, such as «SORVEL» (mainWindow); any thread.
void nameThread(const void* key, const QString& name);
// On the thread itself: sampled from now on, until forgotten. The main thread is never watched.
void watchThread(const void* key);
void forgetThread(const void* key);
// The name goes too.
void dropThread(const void* key);
// The watched thread the main thread turns to next: a wait of the main thread on one is named
// after the last it turned to. Main thread.
void turningTo(const void* key);

// A watched thread the main thread waits for: its name (empty when it is not known which) and its
// own frame that names its work (empty when it was not sampled).
struct Awaited {
    QString name;
    QString where;
};
// What a sampling found: the file written, the frame that names the main thread's work, and the
// watched thread it waits for, if it waits on one. A frame names the work from the stack seen
// most often: the innermost of the application's own code above the event loop, else the
// innermost with a name that is no mere wait (of the C library, or a lock of Qt's).
struct Sample {
    QString file;
    QString where;
    std::optional<Awaited> awaited;
};
// Samples the main thread's stack, and each watched thread's, about 100 times over one second,
// or until `held` says it has answered, and writes "hang-<unix seconds>.txt" into the folder;
// nothing when no sample was taken. Each frame is written as module + offset, with the name where
// the dynamic symbol table has one, and the modules' paths and build ids follow, so `addr2line`
// resolves the application's own frames afterwards whatever address the loader chose.
std::optional<Sample> sampleMainThread(const QString& folder, const std::function<bool()>& held);
// The same, from samples every 10 ms for at most `span` or until `held` says it has answered;
// written nowhere. Empty when no sample was taken.
Sample whereMainThreadIs(const std::function<bool()>& held, std::chrono::milliseconds span);

} // namespace sorvel::proto::HangSampler

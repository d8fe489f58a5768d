#pragma once

#include <QString>
#include <QtGlobal>

// Gives the heap's free pages back to the system once a batch of work is over. A call's processing
// and an import decode, separate and transcribe on threads of their own; what they free stays in
// those threads' malloc arenas, so the window grew with every call and import though nothing
// leaked. Main thread.
namespace sorvel::proto::HeapReturn {

// Before any thread starts: large buffers are mapped on their own and unmapped when freed, the
// free top of the heap goes back at 1 MiB, and the threads share four arenas. With glibc's
// defaults each big buffer freed raised the mapping threshold, later buffers came from the heap
// and stayed with it, and each thread's arena kept what its thread had freed.
void tune();

// Watches the import queue run dry and the processing of a recording end, and looks at the heap
// once every settleInterval: what a page's rows, a record's saves and an import's last steps free
// on the main thread comes after those ends, and the main heap keeps it until it is returned.
void watch();
inline constexpr int settleIntervalSeconds = 60;
// The growth since the last return under which a look returns nothing, in KiB.
inline constexpr qint64 settleGrowthKiB = 2048;
// One look: returns the free pages when anonymous memory grew by settleGrowthKiB since the last
// return, off the main thread, and journals a return of 16 MiB or more.
void settle();
// Whether a return is under way.
[[nodiscard]] bool returning();
// Returns the free pages now, off the main thread, and journals how much the process gave back.
// A return asked while one runs is dropped.
void giveBack(const QString& after);

} // namespace sorvel::proto::HeapReturn

#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvel::proto {

// The human-readable action journal "actions.log": one line per notable step, appended by every
// part of the application, read by people and by the problem report and journal upload. Lines
// come from outside input too (a source address of the phone link each), so it is bounded by size.
namespace Trace {

enum class Kind { screen, action, state, notice, failure };

// The word written into the line: "экран", "действие", "состояние", "плашка", "ОТКАЗ".
QString word(Kind kind);
std::optional<Kind> kindFromWord(const QString& word);

// Appends one line (with a day separator in front on a change of date). Any thread; never fails.
void write(Kind kind, const QString& text);
// The journal file in the running flavour's logs folder.
QString filePath();
// Past this size the journal is set aside as archivePath() (an older one there goes) and begun
// anew before the next line, so the two hold the newest lines and never much more than twice it.
constexpr qint64 maximumBytes = 10 * 1024 * 1024;
// "actions.1.log" beside the journal.
QString archivePath();
// Replaces the wall clock the lines are stamped with (tests only); an empty function restores it.
void setTimeSource(std::function<QDateTime()> source);

// At start-up: the launch banner, the abrupt-end check of the previous run, then the quit,
// activation and hang watches and the system watchers.
void launched();

// The main thread's busy label, so that a hang report names the work under way. A label lasts
// until it is cleared or replaced, or until the main thread returns to its event loop, whichever
// comes first: a hang in a later turn of the loop never names work that has ended.
struct BusyLabel {
    QString what;
    std::chrono::steady_clock::time_point since;
    quint64 turn = 0;
};
// Sets the label; gives the one it replaced.
BusyLabel setBusy(const QString& label);
void clearBusy();
void restoreBusy(const BusyLabel& label);
// Runs work with the label set, and puts back the one before it afterwards (an outer work's,
// still under way).
template <typename Work>
decltype(auto) busy(const QString& label, Work&& work) {
    struct Restore {
        BusyLabel previous;
        ~Restore() { restoreBusy(previous); }
    };
    Restore restore{setBusy(label)};
    return std::forward<Work>(work)();
}
// One event's delivery on the main thread, made by the application object around each: when the
// outermost delivery ends, once the event loop has run, the main thread is back in its loop. A
// delivery inside another (an event sent from work) ends no label.
class Delivery {
public:
    Delivery();
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
};

// Journals work that took 200 ms or more: label + " · " + ms + " мс".
void finishMeasure(const QString& label, std::chrono::steady_clock::time_point start);
template <typename Work>
decltype(auto) measure(const QString& label, Work&& work) {
    struct Finish {
        const QString& label;
        std::chrono::steady_clock::time_point start;
        ~Finish() { finishMeasure(label, start); }
    };
    Finish finish{label, std::chrono::steady_clock::now()};
    return std::forward<Work>(work)();
}
// The work is a callable returning a task, so its synchronous start is timed too.
template <typename Work>
auto measureAsync(QString label, Work work) -> std::invoke_result_t<Work> {
    struct Finish {
        const QString& label;
        std::chrono::steady_clock::time_point start;
        ~Finish() { finishMeasure(label, start); }
    } finish{label, std::chrono::steady_clock::now()};
    auto running = work();
    co_return co_await running;
}

} // namespace Trace
} // namespace sorvel::proto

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

// Runs work with the main thread's busy label set, so a hang report names the work under way.
void setBusy(const QString& label);
void clearBusy();
template <typename Work>
decltype(auto) busy(const QString& label, Work&& work) {
    struct Reset {
        ~Reset() { clearBusy(); }
    };
    setBusy(label);
    Reset reset;
    return std::forward<Work>(work)();
}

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

#include "Trace.h"

#include "HangSampler.h"
#include "JournalTail.h"
#include "JournalWatch.h"
#include "SorvelStorage/AppendFile.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SystemLoad.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorvel::proto::Trace {
namespace {

using Clock = std::chrono::steady_clock;

struct Moment {
    QString time; // HH:mm:ss.SS, hundredths truncated
    QString day;  // dd.MM.yyyy
};

std::mutex timeSourceLock;
std::function<QDateTime()> timeSource;

Moment now() {
    {
        std::lock_guard lock(timeSourceLock);
        if (timeSource) {
            const QDateTime local = timeSource().toLocalTime();
            const QTime time = local.time();
            return {QString::asprintf("%02d:%02d:%02d.%02d", time.hour(), time.minute(), time.second(),
                                      time.msec() / 10),
                    local.toString(QStringLiteral("dd.MM.yyyy"))};
        }
    }
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return {QString::asprintf("%02d:%02d:%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec,
                              int(ts.tv_nsec / 10'000'000)),
            QString::asprintf("%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900)};
}

std::mutex dayLock;
QString lastDay;

std::mutex busyLock;
const QString idleLabel = QStringLiteral("покой");
BusyLabel busyNow{idleLabel, Clock::now(), 0};
// The main thread's returns to its event loop: a label set in an earlier turn names ended work.
std::atomic<quint64> turns{0};
thread_local bool onMainThread = false;
thread_local int deliveries = 0;
// Whether the main thread has run its event loop yet: before it, at the start, work sends events
// and goes on. Main thread only.
bool loopRan = false;

void turnEnded() {
    turns.fetch_add(1, std::memory_order_relaxed);
}

void loopTurned() {
    loopRan = true;
    turnEnded();
}

std::atomic<bool> appActive{false};
std::atomic<bool> hangWatchRunning{false};
bool quitWatched = false;

// One append at a time in this process, so no line goes into a journal while it is set aside.
std::mutex fileLock;

void append(const QByteArray& bytes) {
    std::lock_guard lock(fileLock);
    const QString path = filePath();
    struct stat status {};
    // The rename keeps the file's mode, and a writer elsewhere that opened it before still ends
    // its line in the archive: nothing is lost but what the archive held.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_size > 0 &&
        status.st_size + bytes.size() > maximumBytes &&
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(archivePath()).constData()) == 0)
        SaveSteps::reached("journal set aside");
    AppendFile::append(path, bytes);
}

const QString quitLine = QStringLiteral("————— выход —————");
const QString launchLine = QStringLiteral("————— запуск приложения");

// Whether the previous run ended abruptly, read from the journal's tail (the file may grow to its
// bound); none for an empty journal. A run that wrote its quit line ended cleanly even when its
// shutdown wrote after it (a worker's end, a capture thread's last line); without either mark in
// the tail, its last line must say it quit.
std::optional<bool> endedAbruptly() {
    QStringList tail = JournalTail::lines(filePath(), 64);
    // A kill right after the journal was set aside leaves the run's lines in the archive alone.
    if (tail.isEmpty()) tail = JournalTail::lines(archivePath(), 64);
    if (tail.isEmpty()) return std::nullopt;
    for (auto line = tail.crbegin(); line != tail.crend(); ++line) {
        if (line->contains(quitLine)) return false;
        if (line->contains(launchLine)) return true;
    }
    return !tail.last().contains(QStringLiteral("выход"));
}

void watchQuit();
void watchActivation();
void watchHangs();

} // namespace

QString word(Kind kind) {
    switch (kind) {
    case Kind::screen:
        return QStringLiteral("экран");
    case Kind::action:
        return QStringLiteral("действие");
    case Kind::state:
        return QStringLiteral("состояние");
    case Kind::notice:
        return QStringLiteral("плашка");
    case Kind::failure:
        return QStringLiteral("ОТКАЗ");
    }
    return {};
}

std::optional<Kind> kindFromWord(const QString& text) {
    for (Kind kind : {Kind::screen, Kind::action, Kind::state, Kind::notice, Kind::failure}) {
        if (word(kind) == text) return kind;
    }
    return std::nullopt;
}

void setTimeSource(std::function<QDateTime()> source) {
    std::lock_guard lock(timeSourceLock);
    timeSource = std::move(source);
}

QString filePath() {
    return storage::SorvelStorage::current().logsDirectory() + QStringLiteral("/actions.log");
}

QString archivePath() {
    return storage::SorvelStorage::current().logsDirectory() + QStringLiteral("/actions.1.log");
}

void write(Kind kind, const QString& text) {
    const Moment moment = now();
    QString separator;
    {
        std::lock_guard lock(dayLock);
        if (moment.day != lastDay) {
            if (!lastDay.isEmpty())
                separator = moment.time + QStringLiteral(" · состояние · ————— новый день · ") + moment.day +
                            QStringLiteral(" —————\n");
            lastDay = moment.day;
        }
    }
    const QString line = separator + moment.time + QStringLiteral(" · ") + word(kind) +
                         QStringLiteral(" · ") + text + QLatin1Char('\n');
    append(line.toUtf8());
}

void launched() {
    // A task nobody awaits reports what escaped it here, under the label of what it was doing.
    async::setFailureHook([](const QString& label, std::exception_ptr error) {
        write(Kind::failure, label + QStringLiteral(" — сбой: ") + sorvel::describe(error));
    });
    // Speech recognition in this process (dictation, live captions) reports here.
    whisper::WhisperJournal::setSink([](const QString& line) { write(Kind::state, line); });
    const std::optional<bool> abrupt = endedAbruptly();
    // A journal cut off mid-line (a power loss) must not glue this banner onto it.
    if (AppendFile::endsMidLine(filePath())) append("\n");
    write(Kind::state, launchLine + QStringLiteral(" · ") + now().day + QStringLiteral(" —————"));
    if (abrupt.value_or(false))
        write(Kind::failure,
              QStringLiteral("прошлый запуск оборвался (вылет или принудительное завершение)"));
    watchQuit();
    watchActivation();
    watchHangs();
    JournalWatch::start();
}

BusyLabel setBusy(const QString& label) {
    std::lock_guard lock(busyLock);
    return std::exchange(busyNow, BusyLabel{label, Clock::now(), turns.load(std::memory_order_relaxed)});
}

void clearBusy() {
    setBusy(idleLabel);
}

void restoreBusy(const BusyLabel& label) {
    std::lock_guard lock(busyLock);
    busyNow = label;
}

Delivery::Delivery() {
    ++deliveries;
}

Delivery::~Delivery() {
    if (--deliveries == 0 && onMainThread && loopRan) turnEnded();
}

void finishMeasure(const QString& label, Clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (ms >= 200)
        write(Kind::state, label + QStringLiteral(" · ") + QString::number(ms) + QStringLiteral(" мс"));
}

namespace {

void watchQuit() {
    if (quitWatched || !QCoreApplication::instance()) return;
    quitWatched = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { write(Kind::state, quitLine); });
}

void watchActivation() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == appActive.exchange(active)) return;
        write(Kind::state, active ? QStringLiteral("окно вышло вперёд")
                                  : QStringLiteral("окно ушло в фон - дальше система придерживает работу"));
    });
}

struct HangWatch {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    quint64 posted = 0;
    quint64 answered = 0;
    // When the main thread ran the latest answered probe: a hang lasts until then, however late
    // the watchdog (busy sampling) notices.
    Clock::time_point answeredAt;

    void run();
    // Posts the probe the main thread answers from its event loop.
    void post(quint64 serial);
    // Waits until the condition or the quit; false on the quit.
    template <typename Condition>
    bool waitFor(std::chrono::milliseconds duration, Condition condition) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, duration, [&] { return stopping || condition(); });
        return !stopping;
    }
};

// Never deleted: the loop may still be waking up while the process ends.
HangWatch* hangWatch = nullptr;

// The label of work still under way on the held main thread, with how long ago it was set.
std::optional<std::pair<QString, qint64>> liveLabel() {
    std::lock_guard lock(busyLock);
    if (busyNow.what == idleLabel || busyNow.turn != turns.load(std::memory_order_relaxed)) return std::nullopt;
    return std::pair{busyNow.what,
                     qint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - busyNow.since).count())};
}

QString awaitedText(const HangSampler::Awaited& awaited) {
    if (awaited.name.isEmpty()) return QStringLiteral("ждёт поток отрисовки");
    QString text = QStringLiteral("ждёт отрисовку окна ") + awaited.name;
    if (!awaited.where.isEmpty()) text += QStringLiteral(", поток отрисовки по стеку - ") + awaited.where;
    return text;
}

// What held the main thread: the work's label, what it waits for, else the frame that names it.
// Work nobody labelled is named from the stack itself, never taken for rest.
QString heldBy(const std::optional<std::pair<QString, qint64>>& label, const HangSampler::Sample& seen) {
    QString text;
    if (label) text = label->first + QStringLiteral(" (") + QString::number(label->second) + QStringLiteral(" мс назад)");
    if (seen.awaited) return (label ? text + QStringLiteral(", ") : QString()) + awaitedText(*seen.awaited);
    if (label) return text;
    if (seen.where.isEmpty()) return QStringLiteral("ничем не помечено");
    return QStringLiteral("ничем не помечено, по стеку - ") + seen.where;
}

void HangWatch::post(quint64 serial) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, serial] {
            // The main thread runs this from its event loop: the work of any label set before is over.
            turnEnded();
            {
                std::lock_guard lock(mutex);
                if (serial > answered) {
                    answered = serial;
                    answeredAt = Clock::now();
                }
            }
            wake.notify_all();
        },
        Qt::QueuedConnection);
}

void HangWatch::run() {
    while (waitFor(std::chrono::milliseconds(250), [] { return false; })) {
        const auto t0 = Clock::now();
        quint64 serial = 0;
        {
            std::lock_guard lock(mutex);
            serial = ++posted;
        }
        post(serial);
        // Called with the lock held.
        const auto isAnswered = [&] { return answered >= serial; };
        const auto stillHeld = [&] {
            std::lock_guard lock(mutex);
            return !isAnswered();
        };
        if (!waitFor(std::chrono::milliseconds(400), isAnswered)) return;
        if (!stillHeld()) continue;
        // The label is read, and the stacks sampled, while the main thread is still held, so the
        // report names the work that holds it rather than the idle state after it; the stacks
        // in memory first, so that a stall too short for a sample file is named too.
        const auto label = liveLabel();
        const auto sampleFileAt = Clock::now() + std::chrono::milliseconds(800);
        HangSampler::Sample seen = HangSampler::whereMainThreadIs(stillHeld, std::chrono::milliseconds(800));
        const auto untilFile =
            std::chrono::duration_cast<std::chrono::milliseconds>(sampleFileAt - Clock::now());
        if (!waitFor(std::max(untilFile, std::chrono::milliseconds(0)), isAnswered)) return;
        std::optional<HangSampler::Sample> sample;
        if (stillHeld())
            sample = HangSampler::sampleMainThread(QFileInfo(filePath()).absolutePath(), stillHeld);
        if (sample && !sample->where.isEmpty()) seen.where = sample->where;
        if (sample && sample->awaited) seen.awaited = sample->awaited;
        const auto left = std::chrono::seconds(10) - (Clock::now() - t0);
        if (left > Clock::duration::zero() &&
            !waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(left), isAnswered))
            return;
        if (!appActive) continue;
        Clock::time_point end = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (isAnswered()) end = answeredAt;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - t0).count();
        QString line = QStringLiteral("интерфейс не отвечал ") + QString::number(ms) + QStringLiteral(" мс · занят: ") +
                       heldBy(label, seen);
        if (sample) line += QStringLiteral(" · стек: ") + sample->file;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [line] { write(Kind::failure, line + QStringLiteral(" · ") + SystemLoad::line()); },
            Qt::QueuedConnection);
    }
}

void watchHangs() {
    if (hangWatchRunning.exchange(true) || !QCoreApplication::instance()) return;
    HangSampler::install();
    onMainThread = true;
    // Each pass of the main thread's event loop begins and ends back in it: in any application
    // object, and in a loop run inside work.
    if (QAbstractEventDispatcher* loop = QCoreApplication::eventDispatcher()) {
        QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, loopTurned, Qt::DirectConnection);
        QObject::connect(loop, &QAbstractEventDispatcher::awake, loop, loopTurned, Qt::DirectConnection);
    }
    hangWatch = new HangWatch;
    hangWatch->thread = std::thread([] { hangWatch->run(); });
    // The watchdog must not outlive the application object it posts to.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        {
            std::lock_guard lock(hangWatch->mutex);
            hangWatch->stopping = true;
        }
        hangWatch->wake.notify_all();
        if (hangWatch->thread.joinable()) hangWatch->thread.join();
    });
}

} // namespace
} // namespace sorvel::proto::Trace

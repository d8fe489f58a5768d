#include "HangSampler.h"

#include "StackFrames.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <execinfo.h>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvel::proto::HangSampler {
namespace {

using Clock = std::chrono::steady_clock;
using StackFrames::Module;

constexpr int kDepth = 128;
constexpr int kSamples = 100;

std::atomic<pid_t> mainThread{0};
std::atomic<bool> installed{false};
// The thread a sampling signal is meant for: one meant for another, or arriving after its
// sampling gave up, leaves the frames alone.
std::atomic<pid_t> target{0};
std::atomic<bool> sampled{false};
void* frames[kDepth];
std::atomic<int> frameCount{0};

int samplingSignal() {
    return SIGRTMIN + 5;
}

void onSignal(int) {
    if (::gettid() != target.load(std::memory_order_acquire)) return;
    frameCount.store(::backtrace(frames, kDepth), std::memory_order_relaxed);
    sampled.store(true, std::memory_order_release);
}

struct Watched {
    QString name;
    pid_t thread = 0;
};
std::mutex watchedLock;
std::map<const void*, Watched> watched;
std::atomic<const void*> turnedTo{nullptr};

// One sampled thread's stacks, the one seen most often first once ordered.
struct Stacks {
    const void* key = nullptr;
    pid_t thread = 0;
    QString name;
    int taken = 0;
    QMap<std::vector<void*>, int> counts;
    QList<std::pair<int, std::vector<void*>>> ordered;

    void order() {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            ordered.append({it.value(), it.key()});
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }
};

// The main thread first, then every watched thread that runs now.
std::vector<Stacks> targets() {
    std::vector<Stacks> found{Stacks{nullptr, mainThread.load(), {}}};
    std::lock_guard lock(watchedLock);
    for (const auto& [key, thread] : watched)
        if (thread.thread != 0) found.push_back(Stacks{key, thread.thread, thread.name});
    return found;
}

// One stack of the thread, or false when it did not answer the signal in time.
bool takeOne(pid_t thread, std::vector<void*>& stack) {
    sampled.store(false);
    target.store(thread, std::memory_order_release);
    if (::tgkill(::getpid(), thread, samplingSignal()) != 0) return false;
    for (int spin = 0; spin < 200 && !sampled.load(std::memory_order_acquire); ++spin)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (!sampled.load(std::memory_order_acquire)) return false;
    const int count = frameCount.load(std::memory_order_relaxed);
    // Drop the handler's own frames.
    stack.assign(frames + std::min(count, 2), frames + count);
    return true;
}

// Up to `most` rounds, one every 10 ms, while held and before the deadline; each round takes a
// stack of every thread.
std::vector<Stacks> sample(const std::function<bool()>& held, int most, Clock::time_point deadline) {
    std::vector<Stacks> threads = targets();
    if (!installed) return {};
    std::vector<void*> stack;
    for (int i = 0; i < most && held() && Clock::now() < deadline; ++i) {
        for (Stacks& thread : threads) {
            if (!takeOne(thread.thread, stack)) continue;
            thread.counts[stack] += 1;
            ++thread.taken;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Stacks& thread : threads)
        thread.order();
    return threads;
}

QString whereOf(const Stacks& thread, const std::vector<Module>& modules) {
    return thread.ordered.isEmpty() ? QString() : StackFrames::whereOf(thread.ordered.front().second, modules);
}

// The watched thread the main thread waits for, when its most seen stack waits on one: the last
// it turned to, else the only one there is.
std::optional<Awaited> awaited(const std::vector<Stacks>& threads, const std::vector<Module>& modules) {
    if (threads.empty() || threads.front().ordered.isEmpty() ||
        !StackFrames::waitsOnRenderThread(threads.front().ordered.front().second, modules))
        return std::nullopt;
    const void* key = turnedTo.load();
    auto found = std::find_if(threads.begin() + 1, threads.end(), [&](const Stacks& s) { return s.key == key; });
    if (found == threads.end() && threads.size() == 2) found = threads.begin() + 1;
    if (found != threads.end()) return Awaited{found->name, whereOf(*found, modules)};
    std::lock_guard lock(watchedLock);
    const auto named = watched.find(key);
    return Awaited{named == watched.end() ? QString() : named->second.name, {}};
}

QString stacksText(const Stacks& thread, const std::vector<Module>& modules, std::vector<bool>& used) {
    QString text;
    for (const auto& [count, stack] : thread.ordered) {
        text += QStringLiteral("\n%1 из %2:\n").arg(count).arg(thread.taken);
        for (size_t i = 0; i < stack.size(); ++i)
            text += QStringLiteral("    ") + StackFrames::describe(StackFrames::frameAddress(stack, i), modules, used) +
                    QLatin1Char('\n');
    }
    return text;
}

QString sampleText(const std::vector<Stacks>& threads, qint64 span, const std::vector<Module>& modules) {
    std::vector<bool> used(modules.size(), false);
    QString text = QStringLiteral("главный поток: %1 выборок за %2 мс\n").arg(threads.front().taken).arg(span);
    if (!modules.empty())
        text += QStringLiteral("программа: ") + modules.front().path + QStringLiteral(" · сборка ") +
                modules.front().buildID + QLatin1Char('\n');
    text += stacksText(threads.front(), modules, used);
    for (auto thread = threads.begin() + 1; thread != threads.end(); ++thread) {
        if (thread->taken == 0) continue;
        text += QStringLiteral("\nпоток отрисовки окна %1: %2 выборок\n").arg(thread->name).arg(thread->taken);
        text += stacksText(*thread, modules, used);
    }
    text += QStringLiteral("\nмодули (addr2line -f -C -e <путь> <смещение>):\n");
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!used[i]) continue;
        text += QStringLiteral("    ") + modules[i].name() + QStringLiteral("  ") + modules[i].path +
                QStringLiteral("  сборка ") +
                (modules[i].buildID.isEmpty() ? QStringLiteral("—") : modules[i].buildID) +
                QStringLiteral("  загружен с 0x") + QString::number(modules[i].bias, 16) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

void install() {
    if (installed.exchange(true)) return;
    mainThread = ::gettid();
    // The first backtrace() loads its unwinder; do it here, not inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(samplingSignal(), &action, nullptr);
}

void nameThread(const void* key, const QString& name) {
    std::lock_guard lock(watchedLock);
    watched[key].name = name;
}

void watchThread(const void* key) {
    const pid_t self = ::gettid();
    if (self == mainThread.load()) return;
    std::lock_guard lock(watchedLock);
    watched[key].thread = self;
}

void forgetThread(const void* key) {
    std::lock_guard lock(watchedLock);
    if (const auto found = watched.find(key); found != watched.end()) found->second.thread = 0;
}

void dropThread(const void* key) {
    std::lock_guard lock(watchedLock);
    watched.erase(key);
}

void turningTo(const void* key) {
    turnedTo.store(key, std::memory_order_relaxed);
}

std::optional<Sample> sampleMainThread(const QString& folder, const std::function<bool()>& held) {
    const auto start = Clock::now();
    const std::vector<Stacks> threads = sample(held, kSamples, Clock::time_point::max());
    if (threads.empty() || threads.front().taken == 0) return std::nullopt;
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const std::vector<Module> modules = StackFrames::loadedModules();
    const QString name = QStringLiteral("hang-") + QString::number(QDateTime::currentSecsSinceEpoch()) +
                         QStringLiteral(".txt");
    QFile file(folder + QLatin1Char('/') + name);
    // The logs folder is its owner's alone, and so is each file in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    file.write(sampleText(threads, span, modules).toUtf8());
    return Sample{name, whereOf(threads.front(), modules), awaited(threads, modules)};
}

Sample whereMainThreadIs(const std::function<bool()>& held, std::chrono::milliseconds span) {
    const std::vector<Stacks> threads = sample(held, std::numeric_limits<int>::max(), Clock::now() + span);
    if (threads.empty() || threads.front().taken == 0) return {};
    const std::vector<Module> modules = StackFrames::loadedModules();
    return Sample{{}, whereOf(threads.front(), modules), awaited(threads, modules)};
}

} // namespace sorvel::proto::HangSampler

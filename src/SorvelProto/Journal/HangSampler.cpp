#include "HangSampler.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <atomic>
#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace sorvel::proto::HangSampler {
namespace {

constexpr int kDepth = 64;
constexpr int kSamples = 100;

pthread_t mainThread;
std::atomic<bool> installed{false};
std::atomic<bool> sampled{false};
void* frames[kDepth];
std::atomic<int> frameCount{0};

int samplingSignal() {
    return SIGRTMIN + 5;
}

void onSignal(int) {
    frameCount.store(::backtrace(frames, kDepth), std::memory_order_relaxed);
    sampled.store(true, std::memory_order_release);
}

QString describe(void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_sname)
        return QStringLiteral("0x%1").arg(quintptr(address), 0, 16);
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    const auto offset = quintptr(address) - quintptr(info.dli_saddr);
    return name + QStringLiteral(" + ") + QString::number(offset) + QStringLiteral("  (") +
           QString::fromUtf8(info.dli_fname ? info.dli_fname : "?") + QLatin1Char(')');
}

} // namespace

void install() {
    if (installed.exchange(true)) return;
    mainThread = ::pthread_self();
    // The first backtrace() loads its unwinder; do it here, not inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(samplingSignal(), &action, nullptr);
}

std::optional<QString> sampleMainThread(const QString& folder) {
    if (!installed) return std::nullopt;
    QMap<std::vector<void*>, int> stacks;
    int taken = 0;
    for (int i = 0; i < kSamples; ++i) {
        sampled.store(false);
        if (::pthread_kill(mainThread, samplingSignal()) != 0) break;
        for (int spin = 0; spin < 200 && !sampled.load(std::memory_order_acquire); ++spin)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (sampled.load(std::memory_order_acquire)) {
            const int count = frameCount.load(std::memory_order_relaxed);
            // Drop the handler's own frames.
            stacks[std::vector<void*>(frames + std::min(count, 2), frames + count)] += 1;
            ++taken;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (taken == 0) return std::nullopt;

    QList<std::pair<int, std::vector<void*>>> ordered;
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it)
        ordered.append({it.value(), it.key()});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QString text = QStringLiteral("главный поток: %1 выборок за 1 с\n").arg(taken);
    for (const auto& [count, stack] : ordered) {
        text += QStringLiteral("\n%1 из %2:\n").arg(count).arg(taken);
        for (void* frame : stack)
            text += QStringLiteral("    ") + describe(frame) + QLatin1Char('\n');
    }
    const QString name = QStringLiteral("hang-") + QString::number(QDateTime::currentSecsSinceEpoch()) +
                         QStringLiteral(".txt");
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    file.write(text.toUtf8());
    return name;
}

} // namespace sorvel::proto::HangSampler

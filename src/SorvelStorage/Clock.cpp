#include "Clock.h"

#include "Async/Event.h"

#include <QCoro/QCoroTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

namespace sorvel {
namespace {

QCoro::Task<> monotonicSleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<> continuousSleep(std::chrono::milliseconds duration) {
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        // No boot-time clock: a monotonic wait is the closest thing.
        auto pause = monotonicSleep(duration);
        co_await pause;
        co_return;
    }
    // Closes the descriptor also when the waiting task is dropped mid-wait.
    const std::unique_ptr<int, void (*)(int*)> guard(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    itimerspec spec{};
    const auto count = std::max<std::chrono::milliseconds::rep>(duration.count(), 1);
    spec.it_value.tv_sec = count / 1000;
    spec.it_value.tv_nsec = (count % 1000) * 1'000'000;
    ::timerfd_settime(fd, 0, &spec, nullptr);
    {
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        // A slot of the signal's public arguments: QCoro's signal awaiter would bind a reference to
        // its private one, which Qt never passes.
        async::Event expired;
        QObject::connect(&notifier, &QSocketNotifier::activated, &expired,
                         [&expired](QSocketDescriptor, QSocketNotifier::Type) { expired.set(); });
        co_await expired;
        uint64_t expirations = 0;
        [[maybe_unused]] auto n = ::read(fd, &expirations, sizeof expirations);
    }
}

} // namespace

Clock Clock::monotonic() {
    return {[] { return QDateTime::currentDateTime(); },
            [](std::chrono::milliseconds d) { return monotonicSleep(d); }};
}

Clock Clock::continuous() {
    return {[] { return QDateTime::currentDateTime(); },
            [](std::chrono::milliseconds d) { return continuousSleep(d); }};
}

} // namespace sorvel

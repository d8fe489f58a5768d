#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace sorvel::test {

// A crowd's stalls: how many connections and for how long at most, what each says first, and a
// trickle after it.
struct StallOptions {
    int most = 20'000;
    std::chrono::milliseconds longest{60'000};
    // The start of a TLS record, unless told otherwise (the first half of a real hello, say).
    QByteArray first = QByteArray::fromHex("160301");
    // Above zero: a zero byte from each connection that often, never a well-formed hello, so none
    // is ever the one silent longest.
    std::chrono::milliseconds trickle{0};
};

// From a thread of its own (run through `enter` first, to stand on the peer's side), connections
// to the address and port that each say their first bytes and no more: one at a time from each
// source address, each made again as soon as the far end cuts it. It stops by itself after
// `most` connections or `longest`, whichever comes first.
class Stalls {
public:
    Stalls(std::function<void()> enter, QStringList sources, QString to, quint16 port, StallOptions options = {});
    ~Stalls();
    Stalls(const Stalls&) = delete;
    Stalls& operator=(const Stalls&) = delete;

    // Connections begun, and those the far end ended.
    [[nodiscard]] int made() const { return m_made; }
    [[nodiscard]] int cut() const { return m_cut; }
    // Connections open now.
    [[nodiscard]] int open() const { return m_open; }
    [[nodiscard]] bool running() const { return !m_done; }
    // Why it stopped early, when it could not run.
    [[nodiscard]] QString failure() const;

private:
    void run(const QStringList& sources, const QString& to, quint16 port, const StallOptions& options);

    std::atomic_int m_made = 0;
    std::atomic_int m_cut = 0;
    std::atomic_int m_open = 0;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_done = false;
    std::string m_failure;
    std::thread m_thread;
};

// On the calling thread, a crowd that comes and goes: for each round, one connection from each of
// its addresses that begins a TLS record, all held open together for `hold`, then closed, and
// `pause` before the next round. How many connections were made.
int comeAndGo(const QList<QStringList>& rounds, const QString& to, quint16 port, std::chrono::milliseconds hold,
              std::chrono::milliseconds pause);

// One connection from the source that sends an HTTP request instead of TLS and waits (at most
// 10 s) for the far end to end it; whether it was ended.
bool sendJunk(const QString& source, const QString& to, quint16 port);

} // namespace sorvel::test

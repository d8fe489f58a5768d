/*
 * Keeps a copy of the server's sink inputs and source outputs that callers can read without asking
 * the server. Asking for the streams connects if needed; server events then trigger refresh, which
 * requests both lists in turn and swaps the result in as one snapshot. Three locks divide the
 * state: m_connecting covers the connection, the loop's lock covers the refresh flags, and m_lock
 * covers the list, its counter and the loss flag.
 */
#include "StreamWatch.h"

#include "PulseError.h"

namespace sorvel::platform {
namespace {

constexpr auto retryEvery = std::chrono::seconds(5);
constexpr auto firstListWait = std::chrono::milliseconds(1500);

template <typename Stream>
AudioStream streamOf(const Stream& stream, AudioStream::Direction direction) {
    return {direction, stream.index, stream.properties.value(QStringLiteral("application.process.binary")),
            stream.properties.value(QStringLiteral("application.id")), stream.corked};
}

} // namespace

StreamWatch& StreamWatch::shared() {
    static StreamWatch watch;
    return watch;
}

StreamWatch::StreamWatch() = default;

StreamWatch::~StreamWatch() {
    disconnect();
}

// The watches and requests were made from the context, so they go before the reference to it.
void StreamWatch::disconnect() {
    m_events.reset();
    m_loss.reset();
    m_requests.reset();
    m_pulse.reset();
}

void StreamWatch::connect() {
    const std::lock_guard connecting(m_connecting);
    {
        const std::lock_guard guard(m_lock);
        if (m_pulse && !m_lost) return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A failed attempt at 0 s makes a call at 3 s return at once with no streams; a call at 6 s
    // tries again. The same limit holds after a loss.
    if (m_tried && now - m_lastTry < retryEvery) return;
    m_tried = true;
    m_lastTry = now;
    disconnect();
    uint64_t before = 0;
    try {
        m_pulse = PulseContext::shared(std::chrono::seconds(1));
        m_requests = std::make_unique<PulseContext::Requests>(*m_pulse);
        {
            const std::lock_guard guard(m_lock);
            m_lost = false;
            // Taken before the first refresh, so the wait at the end accepts only a list that
            // arrives after this point: with 4 so far, it waits for the fifth.
            before = m_snapshots;
        }
        m_loss = m_pulse->watchLoss([this] {
            const std::lock_guard guard(m_lock);
            m_lost = true;
            m_streams.clear();
        });
        m_events = m_pulse->subscribe({PulseEvent::Facility::sinkInput, PulseEvent::Facility::sourceOutput},
                                      [this](const PulseEvent&) { refresh(); });
        {
            const PulseContext::Lock lock(*m_pulse);
            // A read cut off by an earlier disconnect may have left m_reading set, and refresh
            // would then only note the wish and never ask.
            m_reading = false;
            m_again = false;
            refresh();
        }
    } catch (const PulseError&) {
        disconnect();
        const std::lock_guard guard(m_lock);
        m_streams.clear();
        return;
    }
    // Gives the first caller a filled list instead of an empty one. On a timeout the list simply
    // stays empty until the answer comes. Other callers of connect wait meanwhile on m_connecting.
    waitForSnapshot(before, firstListWait);
}

void StreamWatch::refresh() {
    // Events during a read are merged: three of them set the same flag and cause one further read,
    // which sees all their changes.
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    // Clears both flags so that the next event can start a new read; the previous list stays in
    // place.
    const auto failed = [this] {
        m_reading = false;
        m_again = false;
    };
    try {
        m_pulse->requestSinkInputs(
            [this, failed](std::optional<std::vector<PulseSinkInput>> inputs) {
                if (!inputs) return failed();
                try {
                    m_pulse->requestSourceOutputs(
                        [this, failed, inputs = std::move(*inputs)](
                            std::optional<std::vector<PulseSourceOutput>> outputs) {
                            if (!outputs) return failed();
                            std::vector<AudioStream> streams;
                            for (const PulseSinkInput& input : inputs)
                                streams.push_back(streamOf(input, AudioStream::Direction::playing));
                            for (const PulseSourceOutput& output : *outputs)
                                streams.push_back(streamOf(output, AudioStream::Direction::recording));
                            {
                                const std::lock_guard guard(m_lock);
                                // The list is built outside the lock and moved in whole, so a
                                // reader never sees sink inputs without their source outputs.
                                m_streams = std::move(streams);
                                ++m_snapshots;
                            }
                            m_arrived.notify_all();
                            // Cleared before refresh is called again, which would otherwise take
                            // this read for one still in flight.
                            m_reading = false;
                            if (m_again) {
                                m_again = false;
                                refresh();
                            }
                        },
                        m_requests.get());
                } catch (const PulseError&) {
                    failed();
                }
            },
            m_requests.get());
    } catch (const PulseError&) {
        failed();
    }
}

std::vector<AudioStream> StreamWatch::streams() {
    connect();
    const std::lock_guard guard(m_lock);
    return m_streams;
}

uint64_t StreamWatch::snapshots() {
    const std::lock_guard guard(m_lock);
    return m_snapshots;
}

bool StreamWatch::waitForSnapshot(uint64_t after, std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    // Comparing the counter rather than waiting for a bare signal means a list that arrived before
    // the call also counts.
    return m_arrived.wait_for(guard, timeout, [&] { return m_snapshots > after; });
}

} // namespace sorvel::platform

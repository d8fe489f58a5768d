#include "AudioDeviceWatch.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

#include <QTimer>
#include <atomic>
#include <mutex>

namespace sorvel::recorder {

using platform::PulseContext;
using platform::PulseDevice;

namespace {

constexpr std::chrono::seconds kRetryInterval{1};

} // namespace

// The default devices as the watch last saw them.
struct Defaults {
    QString inputName;
    QString outputName;
};

// One subscription to the sound server. Defaults are diffed by name, so a server event that
// leaves them as they were reports nothing; events that arrive while the server is being asked
// fold into that one answer.
class AudioDeviceWatch::Listening {
public:
    Listening(async::SerialQueue& queue, Handler handler, std::function<void()> lost)
        : m_queue(queue)
        , m_handler(std::move(handler))
        , m_pulse(PulseContext::shared())
        , m_requests(*m_pulse) {
        m_defaults = read(*m_pulse);
        m_loss = m_pulse->watchLoss(std::move(lost));
        m_events =
            m_pulse->subscribe({platform::PulseEvent::Facility::server, platform::PulseEvent::Facility::sink,
                                platform::PulseEvent::Facility::source},
                               [this](const platform::PulseEvent& event) { onEvent(event); });
    }

    ~Listening() {
        *m_alive = false;
        m_events.reset();
        m_loss.reset();
        m_requests.cancel();
    }

    [[nodiscard]] Defaults defaults() const {
        PulseContext::Lock lock(*m_pulse);
        return m_defaults;
    }

    // After a lost connection: what differs from the defaults seen before it.
    void reportReturn(const Defaults& before) {
        report(Change::deviceList);
        PulseContext::Lock lock(*m_pulse);
        if (m_defaults.inputName != before.inputName) report(Change::defaultInput);
        if (m_defaults.outputName != before.outputName) report(Change::defaultOutput);
    }

private:
    struct Pending {
        bool server = false;
        bool list = false;
        [[nodiscard]] bool any() const { return server || list; }
    };

    static QString microphoneName(const platform::PulseServerInfo& server,
                                  const std::vector<PulseDevice>& sources) {
        const std::optional<PulseDevice> microphone =
            PulseDevice::microphone(server.defaultSourceName, sources);
        return microphone ? microphone->name : QString();
    }

    static Defaults read(const PulseContext& pulse) {
        const platform::PulseServerInfo server = pulse.serverInfo();
        return {microphoneName(server, pulse.devices(PulseDevice::Kind::source)), server.defaultSinkName};
    }

    // On the loop thread from here on.
    void onEvent(const platform::PulseEvent& event) {
        using Event = platform::PulseEvent;
        if (event.facility == Event::Facility::server)
            m_pending.server = true;
        else if (event.type == Event::Type::added || event.type == Event::Type::removed)
            m_pending.list = true;
        else
            return;
        if (!m_asking) ask();
    }

    void ask() {
        const Pending asked = std::exchange(m_pending, {});
        m_asking = true;
        try {
            m_pulse->requestServerInfo(
                [this, asked](std::optional<platform::PulseServerInfo> server) {
                    if (!server) return finish(asked, std::nullopt, {});
                    try {
                        m_pulse->requestDevices(
                            PulseDevice::Kind::source,
                            [this, asked, server](std::optional<std::vector<PulseDevice>> sources) {
                                finish(asked, server, sources.value_or(std::vector<PulseDevice>{}));
                            },
                            &m_requests);
                    } catch (const platform::PulseError&) {
                        m_asking = false;
                    }
                },
                &m_requests);
        } catch (const platform::PulseError&) {
            m_asking = false;
        }
    }

    void finish(Pending asked, const std::optional<platform::PulseServerInfo>& server,
                const std::vector<PulseDevice>& sources) {
        m_asking = false;
        if (asked.list) report(Change::deviceList);
        if (server) {
            const QString input = microphoneName(*server, sources);
            if (input != std::exchange(m_defaults.inputName, input)) report(Change::defaultInput);
            if (server->defaultSinkName != std::exchange(m_defaults.outputName, server->defaultSinkName))
                report(Change::defaultOutput);
        }
        if (m_pending.any()) ask();
    }

    void report(Change change) {
        m_queue.post([alive = m_alive, handler = m_handler, change] {
            if (*alive) handler(change);
        });
    }

    async::SerialQueue& m_queue;
    Handler m_handler;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<PulseContext> m_pulse;
    // Cancelled, and the watches below removed, before the state they use goes.
    PulseContext::Requests m_requests;
    // Loop-thread state (read elsewhere under the loop's lock).
    Defaults m_defaults;
    Pending m_pending;
    bool m_asking = false;
    std::unique_ptr<PulseContext::Watch> m_loss;
    std::unique_ptr<PulseContext::Watch> m_events;
};

struct AudioDeviceWatch::State {
    std::mutex lock;
    std::unique_ptr<Listening> listening;
    Handler handler;
    // Counts starts and stops, so work queued for an earlier listening is dropped.
    uint64_t generation = 0;
    // What the previous connection last saw, while it is being revived.
    std::optional<Defaults> before;
};

AudioDeviceWatch::AudioDeviceWatch()
    : m_queue(queueLabel)
    , m_state(std::make_shared<State>()) {}

AudioDeviceWatch::~AudioDeviceWatch() {
    stop();
}

void AudioDeviceWatch::start(Handler handler) {
    stop();
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_state->lock);
        m_state->handler = std::move(handler);
        generation = m_state->generation;
    }
    revive(m_state, m_queue, generation);
}

void AudioDeviceWatch::stop() {
    std::unique_ptr<Listening> listening;
    {
        std::lock_guard lock(m_state->lock);
        ++m_state->generation;
        m_state->handler = nullptr;
        m_state->before.reset();
        listening = std::move(m_state->listening);
    }
    // Closed outside the lock: closing waits for the loop thread.
}

bool AudioDeviceWatch::isListening() const {
    std::lock_guard lock(m_state->lock);
    return m_state->listening != nullptr;
}

// Connects for the given start; on failure, and when the server goes away, tries again later on
// the queue. Queued work holds the state weakly and the queue outlives it, so nothing here
// touches a watch that is gone.
void AudioDeviceWatch::revive(const std::shared_ptr<State>& state, async::SerialQueue& queue,
                              uint64_t generation) {
    Handler handler;
    std::optional<Defaults> before;
    {
        std::lock_guard lock(state->lock);
        if (state->generation != generation || !state->handler) return;
        handler = state->handler;
        before = state->before;
    }
    const std::weak_ptr<State> weak = state;
    auto again = [weak, &queue, generation] {
        if (const auto alive = weak.lock()) revive(alive, queue, generation);
    };
    auto lost = [weak, &queue, generation, again] {
        queue.post([weak, generation, again] {
            const auto alive = weak.lock();
            if (!alive) return;
            std::unique_ptr<Listening> gone;
            {
                std::lock_guard lock(alive->lock);
                if (alive->generation != generation || !alive->listening) return;
                alive->before = alive->listening->defaults();
                gone = std::move(alive->listening);
            }
            gone.reset();
            again();
        });
    };

    std::unique_ptr<Listening> listening;
    try {
        listening = std::make_unique<Listening>(queue, handler, lost);
    } catch (const platform::PulseError&) {
        // The timer lives on the queue's thread, whichever thread failed to connect.
        queue.post([&queue, again] { QTimer::singleShot(kRetryInterval, queue.context(), again); });
        return;
    }
    if (before) listening->reportReturn(*before);
    {
        std::lock_guard lock(state->lock);
        if (state->generation == generation) {
            state->before.reset();
            state->listening = std::move(listening);
        }
    }
    // A listening made for a start that has since been stopped closes here, outside the lock.
}

} // namespace sorvel::recorder

#include "AudioDeviceWatch.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

#include <atomic>

namespace sorvel::recorder {

using platform::PulseContext;
using platform::PulseDevice;

// One subscription to the sound server. Defaults are diffed by name, so a server event that
// leaves them as they were reports nothing; events that arrive while the server is being asked
// fold into that one answer, so one new device is one list change.
class AudioDeviceWatch::Listening {
public:
    Listening(SerialQueue& queue, Handler handler)
        : m_queue(queue)
        , m_handler(std::move(handler))
        , m_pulse(QStringLiteral("Sorvel device watch")) {
        const platform::PulseServerInfo server = m_pulse.serverInfo();
        m_outputName = server.defaultSinkName;
        m_inputName = microphoneName(server, m_pulse.devices(PulseDevice::Kind::source));
        m_pulse.subscribe(pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                 PA_SUBSCRIPTION_MASK_SOURCE),
                          [this](pa_subscription_event_type_t event, uint32_t) { onEvent(event); });
    }

    ~Listening() { *m_alive = false; }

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

    // On the loop thread.
    void onEvent(pa_subscription_event_type_t event) {
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
            m_pending.server = true;
        else if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)
            m_pending.list = true;
        else
            return;
        if (!m_asking) ask();
    }

    void ask() {
        const Pending asked = std::exchange(m_pending, {});
        m_asking = true;
        try {
            m_pulse.requestServerInfo([this, asked](std::optional<platform::PulseServerInfo> server) {
                if (!server) return finish(asked, std::nullopt, {});
                m_pulse.requestDevices(
                    PulseDevice::Kind::source,
                    [this, asked, server](std::optional<std::vector<PulseDevice>> sources) {
                        finish(asked, server, sources.value_or(std::vector<PulseDevice>{}));
                    });
            });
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
            if (input != std::exchange(m_inputName, input)) report(Change::defaultInput);
            if (server->defaultSinkName != std::exchange(m_outputName, server->defaultSinkName))
                report(Change::defaultOutput);
        }
        if (m_pending.any()) ask();
    }

    void report(Change change) {
        m_queue.post([alive = m_alive, handler = m_handler, change] {
            if (*alive) handler(change);
        });
    }

    SerialQueue& m_queue;
    Handler m_handler;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    // Loop-thread state.
    QString m_inputName;
    QString m_outputName;
    Pending m_pending;
    bool m_asking = false;
    // Last, so its loop thread has stopped before the state above goes.
    PulseContext m_pulse;
};

AudioDeviceWatch::AudioDeviceWatch()
    : m_queue(queueLabel) {}

AudioDeviceWatch::~AudioDeviceWatch() {
    stop();
}

void AudioDeviceWatch::start(Handler handler) {
    stop();
    std::unique_ptr<Listening> listening;
    try {
        listening = std::make_unique<Listening>(m_queue, std::move(handler));
    } catch (const platform::PulseError&) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_listening = std::move(listening);
}

void AudioDeviceWatch::stop() {
    std::unique_ptr<Listening> listening;
    {
        std::lock_guard lock(m_lock);
        listening = std::move(m_listening);
    }
    // Closed outside the lock: closing waits for the loop thread.
}

bool AudioDeviceWatch::isListening() const {
    std::lock_guard lock(m_lock);
    return m_listening != nullptr;
}

} // namespace sorvel::recorder

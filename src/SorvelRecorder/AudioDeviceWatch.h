#pragma once

#include "SorvelStorage/Async/SerialQueue.h"

#include <functional>
#include <memory>

namespace sorvel::recorder {

// Tells its owner when the default input, the default output or the list of devices changes.
// The handler runs on the watch's serial queue, one call at a time.
class AudioDeviceWatch {
public:
    enum class Change { defaultInput, defaultOutput, deviceList };
    using Handler = std::function<void(Change)>;

    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.devices");

    AudioDeviceWatch();
    ~AudioDeviceWatch();
    AudioDeviceWatch(const AudioDeviceWatch&) = delete;
    AudioDeviceWatch& operator=(const AudioDeviceWatch&) = delete;

    // Stops earlier listening, then listens anew. When the sound server cannot be reached, or
    // goes away later (a restarted PipeWire), the watch tries again every second and, once back,
    // reports the list as changed and any default that differs from before.
    void start(Handler handler);
    void stop();
    // Connected to the server now.
    [[nodiscard]] bool isListening() const;

private:
    class Listening;
    struct State;

    static void revive(const std::shared_ptr<State>& state, async::SerialQueue& queue, uint64_t generation);

    async::SerialQueue m_queue;
    // Shared with work still queued when the watch goes.
    std::shared_ptr<State> m_state;
};

} // namespace sorvel::recorder

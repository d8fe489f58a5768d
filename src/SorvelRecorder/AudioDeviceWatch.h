#pragma once

#include "SerialQueue.h"

#include <functional>
#include <memory>
#include <mutex>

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

    // Stops earlier listening, then listens anew. When the sound server cannot be reached the
    // watch stays idle, silently.
    void start(Handler handler);
    void stop();
    [[nodiscard]] bool isListening() const;

private:
    class Listening;

    SerialQueue m_queue;
    mutable std::mutex m_lock;
    std::unique_ptr<Listening> m_listening;
};

} // namespace sorvel::recorder

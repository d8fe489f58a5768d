#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace sorvel::platform {
struct PulseDevice;
}

namespace sorvel::recorder {

// A snapshot of one audio device in the words of the capture journal.
struct AudioDeviceInfo {
    // "без имени" when the device gives none.
    QString name;
    // A word of the transport table ("встроенное", "USB", ...).
    QString transport;
    std::optional<double> sampleRate;
    // Read for the default input only.
    std::optional<int> inputChannels;

    bool operator==(const AudioDeviceInfo&) const = default;

    // «name», transport[, N кан.][, R Гц]
    [[nodiscard]] QString line() const;

    // The source the microphone records from (never a monitor), or nothing when there is none
    // or the server cannot be read. Blocking; callable from any thread.
    static std::optional<AudioDeviceInfo> defaultInput();
    static std::optional<AudioDeviceInfo> defaultOutput();

    static AudioDeviceInfo from(const platform::PulseDevice& device, bool readChannels);
    // The transport as a four-character code, read from the device's properties (0: unknown).
    static uint32_t transportCode(const platform::PulseDevice& device);
    static QString transportName(uint32_t code);
    // Four printable ASCII characters, most significant byte first, or nothing.
    static std::optional<QString> fourCharCode(int64_t code);
};

} // namespace sorvel::recorder

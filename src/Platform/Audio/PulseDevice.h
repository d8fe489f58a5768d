#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct pa_proplist;
struct pa_sink_info;
struct pa_source_info;

namespace sorvel::platform {

// A PulseAudio property list as text keys and values.
QHash<QString, QString> readProperties(const pa_proplist* list);

// What the server says about itself: chiefly the default devices.
struct PulseServerInfo {
    QString defaultSinkName;
    QString defaultSourceName;
    QString serverName;
    QString serverVersion;

    bool operator==(const PulseServerInfo&) const = default;
};

// A snapshot of one sink or source.
struct PulseDevice {
    enum class Kind { sink, source };

    Kind kind = Kind::sink;
    uint32_t index = 0;
    QString name;
    QString description;
    QString driver;
    QString activePort;
    uint32_t rate = 0;
    int channels = 0;
    // A source that carries a sink's output.
    bool monitor = false;
    // A sink's: the source that carries its output.
    QString monitorSource;
    QHash<QString, QString> properties;

    [[nodiscard]] QString property(const QString& key) const { return properties.value(key); }

    static PulseDevice from(const pa_sink_info& info);
    static PulseDevice from(const pa_source_info& info);

    // The source a microphone records from: the default source unless it is a monitor (or gone),
    // else the first real source; never a monitor.
    static std::optional<PulseDevice> microphone(const QString& defaultSourceName,
                                                 const std::vector<PulseDevice>& sources);

    bool operator==(const PulseDevice&) const = default;
};

} // namespace sorvel::platform

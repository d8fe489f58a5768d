#include "PulseDevice.h"

#include <pulse/introspect.h>

namespace sorvel::platform {
namespace {

QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

template <typename Info>
PulseDevice common(const Info& info, PulseDevice::Kind kind) {
    PulseDevice device;
    device.kind = kind;
    device.index = info.index;
    device.name = text(info.name);
    device.description = text(info.description);
    device.driver = text(info.driver);
    device.activePort = info.active_port ? text(info.active_port->name) : QString();
    device.rate = info.sample_spec.rate;
    device.channels = info.channel_map.channels > 0 ? info.channel_map.channels : info.sample_spec.channels;
    device.properties = readProperties(info.proplist);
    return device;
}

} // namespace

PulseDevice PulseDevice::from(const pa_sink_info& info) {
    PulseDevice device = common(info, Kind::sink);
    device.monitorSource = text(info.monitor_source_name);
    return device;
}

PulseDevice PulseDevice::from(const pa_source_info& info) {
    PulseDevice device = common(info, Kind::source);
    device.monitor = info.monitor_of_sink != PA_INVALID_INDEX ||
                     device.property(QStringLiteral("device.class")) == QLatin1String("monitor");
    return device;
}

std::optional<PulseDevice> PulseDevice::microphone(const QString& defaultSourceName,
                                                   const std::vector<PulseDevice>& sources) {
    for (const PulseDevice& source : sources) {
        if (source.name == defaultSourceName && !source.monitor) return source;
    }
    for (const PulseDevice& source : sources) {
        if (!source.monitor) return source;
    }
    return std::nullopt;
}

QHash<QString, QString> readProperties(const pa_proplist* list) {
    QHash<QString, QString> properties;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        if (const char* value = pa_proplist_gets(list, key))
            properties.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return properties;
}

} // namespace sorvel::platform

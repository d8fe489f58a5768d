#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

struct pa_client_info;
struct pa_sink_input_info;
struct pa_source_output_info;

namespace sorvel::platform {

// One client of the sound server (a connected program) and its properties.
struct PulseClient {
    uint32_t index = 0;
    QHash<QString, QString> properties;

    [[nodiscard]] QString property(const char* key) const { return properties.value(QLatin1String(key)); }

    static PulseClient from(const pa_client_info& info);
};

// One stream playing into a sink.
struct PulseSinkInput {
    static constexpr uint32_t noClient = UINT32_MAX;

    uint32_t index = 0;
    // noClient for a stream a module made.
    uint32_t client = noClient;
    uint32_t sink = 0;
    QHash<QString, QString> properties;
    // Paused by its program: it holds the sink but plays nothing.
    bool corked = false;

    static PulseSinkInput from(const pa_sink_input_info& info);
};

// One stream recording from a source.
struct PulseSourceOutput {
    uint32_t index = 0;
    uint32_t client = PulseSinkInput::noClient;
    uint32_t source = 0;
    QHash<QString, QString> properties;
    bool corked = false;

    static PulseSourceOutput from(const pa_source_output_info& info);
};

} // namespace sorvel::platform

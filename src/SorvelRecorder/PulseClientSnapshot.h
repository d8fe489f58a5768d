#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

namespace sorvel::platform {
class PulseContext;
}

namespace sorvel::recorder {

// The sound server's clients, in its order, and which of them play into a sink now.
struct PulseClientSnapshot {
    struct Client {
        uint32_t index = 0;
        QHash<QString, QString> properties;

        [[nodiscard]] QString property(const char* key) const { return properties.value(QLatin1String(key)); }
    };

    std::vector<Client> clients;
    QSet<uint32_t> clientsWithSinkInput;

    // Blocking; throws PulseError when the server does not answer.
    static PulseClientSnapshot take(const platform::PulseContext& pulse);
};

} // namespace sorvel::recorder

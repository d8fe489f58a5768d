#pragma once

#include <QHash>
#include <QString>

namespace sorvel::recorder {

// A session's identifier; it names the session's folder. In JSON the bare string.
struct RecordingSessionID {
    QString rawValue;

    // A fresh random UUID in lower-case canonical form.
    static RecordingSessionID generate();

    // Whether the value can name a folder of its own: one path component, not "." or "..", no
    // separator, NUL or control character. Identifiers read from disk are checked with it before
    // they become paths.
    [[nodiscard]] bool isSafePathComponent() const { return isSafePathComponent(rawValue); }
    static bool isSafePathComponent(const QString& name);

    bool operator==(const RecordingSessionID&) const = default;
    auto operator<=>(const RecordingSessionID& other) const { return rawValue.compare(other.rawValue) <=> 0; }
};

inline size_t qHash(const RecordingSessionID& id, size_t seed = 0) {
    return qHash(id.rawValue, seed);
}

} // namespace sorvel::recorder

#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace sorvel::proto {

// The application's version, build number and release channel, and its one-line text.
struct ProtoAppVersion {
    enum class Channel { beta, stable, dev };

    QString version;
    qint64 build = 0;
    Channel channel = Channel::dev;

    explicit ProtoAppVersion(const QVariantMap& infoDictionary);
    ProtoAppVersion(const std::optional<QString>& version, const std::optional<QString>& build,
                    const std::optional<QString>& channel);

    static ProtoAppVersion current();
    static QString channelName(Channel channel);

    // "1.4.0 beta · сборка 57", "1.4.0 · сборка 57", "1.4.0 dev · сборка без номера".
    [[nodiscard]] QString line() const;
    // The version followed by " beta" or " dev" unless the channel is stable.
    [[nodiscard]] QString versionText() const;

    bool operator==(const ProtoAppVersion&) const = default;
};

} // namespace sorvel::proto

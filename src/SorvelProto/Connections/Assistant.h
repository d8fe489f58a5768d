#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace sorvel::proto {

// The outside AI assistants that can read the account's memory over MCP, in the order they are
// listed, with how each is connected and where its own configuration file lies.
enum class Assistant { claudeCode, codex, cursor, chatGPT, claudeDesktop };

namespace AssistantWay {
// The server issues a key and the entry carrying it goes into this file.
struct ConfigFile {
    QString path;
    friend bool operator==(const ConfigFile&, const ConfigFile&) = default;
};
// The browser is let into the account; the user adds the address in the assistant itself.
struct Browser {
    friend bool operator==(const Browser&, const Browser&) = default;
};
// Only the memory server's address is copied.
struct Address {
    friend bool operator==(const Address&, const Address&) = default;
};
} // namespace AssistantWay

using AssistantWayValue =
    std::variant<AssistantWay::ConfigFile, AssistantWay::Browser, AssistantWay::Address>;

namespace Assistants {

inline constexpr Assistant allCases[] = {Assistant::claudeCode, Assistant::codex, Assistant::cursor,
                                         Assistant::chatGPT, Assistant::claudeDesktop};

QString rawValue(Assistant assistant);
// Exactly one of the five raw values, case-sensitive.
std::optional<Assistant> fromRawValue(const QString& raw);
QString title(Assistant assistant);
// Resolved against the home folder at every call.
AssistantWayValue way(Assistant assistant);
// The configuration file, or nothing for the browser ones.
std::optional<QString> configPath(Assistant assistant);
// What goes under the server name in the assistant's file.
nlohmann::json configEntry(Assistant assistant, const QString& url, const QMap<QString, QString>& headers);
// Shown after a connection; name is the flavour's server name.
QString connectedNotice(Assistant assistant, const QString& name);
// Whether any of the places the assistant leaves on this computer exists.
bool installed(Assistant assistant);
// Those places, in the order they are tried.
QStringList probes(Assistant assistant);

} // namespace Assistants
} // namespace sorvel::proto

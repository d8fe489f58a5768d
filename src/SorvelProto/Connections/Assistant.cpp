#include "Assistant.h"

#include "SorvelStorage/SorvelStorage.h"

#include <QFileInfo>

namespace sorvel::proto::Assistants {
namespace {

QString home() {
    QString path = storage::Xdg::home();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString rawValue(Assistant assistant) {
    switch (assistant) {
    case Assistant::claudeCode:
        return QStringLiteral("claude-code");
    case Assistant::codex:
        return QStringLiteral("codex");
    case Assistant::cursor:
        return QStringLiteral("cursor");
    case Assistant::chatGPT:
        return QStringLiteral("chatgpt");
    case Assistant::claudeDesktop:
        return QStringLiteral("claude-desktop");
    }
    return {};
}

std::optional<Assistant> fromRawValue(const QString& raw) {
    for (Assistant assistant : allCases)
        if (rawValue(assistant) == raw) return assistant;
    return std::nullopt;
}

QString title(Assistant assistant) {
    switch (assistant) {
    case Assistant::claudeCode:
        return QStringLiteral("Claude Code");
    case Assistant::codex:
        return QStringLiteral("Codex");
    case Assistant::cursor:
        return QStringLiteral("Cursor");
    case Assistant::chatGPT:
        return QStringLiteral("ChatGPT");
    case Assistant::claudeDesktop:
        return QStringLiteral("Claude Desktop");
    }
    return {};
}

std::optional<QString> configPath(Assistant assistant) {
    switch (assistant) {
    case Assistant::claudeCode:
        return home() + QStringLiteral("/.claude.json");
    case Assistant::codex:
        return home() + QStringLiteral("/.codex/config.toml");
    case Assistant::cursor:
        return home() + QStringLiteral("/.cursor/mcp.json");
    case Assistant::chatGPT:
    case Assistant::claudeDesktop:
        return std::nullopt;
    }
    return std::nullopt;
}

AssistantWayValue way(Assistant assistant) {
    if (const std::optional<QString> path = configPath(assistant)) return AssistantWay::ConfigFile{*path};
    return AssistantWay::Browser{};
}

nlohmann::json configEntry(Assistant assistant, const QString& url, const QMap<QString, QString>& headers) {
    if (!configPath(assistant)) return nlohmann::json::object();
    nlohmann::json sent = nlohmann::json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        sent[it.key().toStdString()] = it.value().toStdString();
    nlohmann::json entry{{"url", url.toStdString()}, {"headers", std::move(sent)}};
    if (assistant == Assistant::claudeCode) entry["type"] = "http";
    return entry;
}

QString connectedNotice(Assistant assistant, const QString& name) {
    switch (assistant) {
    case Assistant::claudeCode:
        return QStringLiteral(
                   "Claude Code подключён к памяти. Перезапусти его, и в списке серверов появится ") +
               name;
    case Assistant::codex:
        return QStringLiteral("Codex подключён к памяти. Перезапусти его, и ") + name +
               QStringLiteral(" появится среди серверов MCP");
    case Assistant::cursor:
        return QStringLiteral("Cursor подключён к памяти. Перезапусти его, и ") + name +
               QStringLiteral(" появится среди серверов MCP");
    case Assistant::chatGPT:
        return QStringLiteral(
            "Браузер вошёл в SORVEL, адрес памяти в буфере. В ChatGPT: Настройки, Коннекторы, Создать");
    case Assistant::claudeDesktop:
        return QStringLiteral("Браузер вошёл в SORVEL, адрес памяти в буфере. В Claude Desktop: Настройки, "
                              "Коннекторы, Добавить");
    }
    return {};
}

QStringList probes(Assistant assistant) {
    const QString h = home();
    switch (assistant) {
    case Assistant::claudeCode:
        return {h + QStringLiteral("/.claude.json"), h + QStringLiteral("/.claude"),
                h + QStringLiteral("/.local/bin/claude"), QStringLiteral("/usr/local/bin/claude"),
                QStringLiteral("/usr/bin/claude")};
    case Assistant::codex:
        return {h + QStringLiteral("/.codex"), h + QStringLiteral("/.local/bin/codex"),
                QStringLiteral("/usr/local/bin/codex"), QStringLiteral("/usr/bin/codex")};
    case Assistant::cursor:
        return {h + QStringLiteral("/.cursor"), h + QStringLiteral("/.config/Cursor"),
                QStringLiteral("/opt/Cursor"), QStringLiteral("/usr/bin/cursor")};
    case Assistant::chatGPT:
        return {};
    case Assistant::claudeDesktop:
        return {h + QStringLiteral("/.config/Claude")};
    }
    return {};
}

bool installed(Assistant assistant) {
    if (assistant == Assistant::chatGPT) return true;
    for (const QString& path : probes(assistant))
        if (QFileInfo::exists(path)) return true;
    return false;
}

} // namespace sorvel::proto::Assistants

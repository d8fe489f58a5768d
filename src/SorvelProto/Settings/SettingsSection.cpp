/*
 * Holds the fixed list of settings sections and finds one by name, by title or from a stored
 * choice. Both lookups scan the same list, and restore builds on the lookup by name, so a stored
 * value leads to a listed section.
 */
#include "Settings/SettingsSection.h"

namespace sorvel::proto {

const QList<SettingsSection>& SettingsSection::all() {
    // Order matters: the first entry is what restore falls back to. Names are matched against
    // stored values, so changing one makes a choice saved under it unknown.
    static const QList<SettingsSection> sections{
        {QStringLiteral("profile"), QStringLiteral("Аккаунт"), QStringLiteral("Вход, тариф и данные аккаунта"),
         QStringLiteral("person")},
        {QStringLiteral("recognition"), QStringLiteral("Расшифровка"), QStringLiteral("Модель, язык и хранение аудио"),
         QStringLiteral("waveform")},
        {QStringLiteral("dictation"), QStringLiteral("Диктовка"), QStringLiteral("Горячая клавиша и чтение вслух"),
         QStringLiteral("mic")},
        {QStringLiteral("calendars"), QStringLiteral("Встречи"), QStringLiteral("Календари и записи с телефона"),
         QStringLiteral("calendar")},
        {QStringLiteral("data"), QStringLiteral("Данные"), QStringLiteral("Файлы, память, ссылки и поддержка"),
         QStringLiteral("internaldrive")},
        {QStringLiteral("appearance"), QStringLiteral("Приложение"), QStringLiteral("Тема, звуки, замок и обновления"),
         QStringLiteral("paintpalette")},
        {QStringLiteral("connections"), QStringLiteral("Подключения"),
         QStringLiteral("Память в Claude Code, Codex и Cursor"), QStringLiteral("point.3.connected.trianglepath.dotted")},
    };
    return sections;
}

// The match is exact and case-sensitive, and the caller gets a copy.
std::optional<SettingsSection> SettingsSection::named(const QString& name) {
    for (const SettingsSection& section : all())
        if (section.name == name) return section;
    return std::nullopt;
}

std::optional<SettingsSection> SettingsSection::titled(const QString& title) {
    for (const SettingsSection& section : all())
        if (section.title == title) return section;
    return std::nullopt;
}

SettingsSection SettingsSection::restore(const std::optional<QString>& stored) {
    if (stored) {
        // "memory", "link" and "about" are not names in the list, so each is mapped to a section
        // that is. The dereference relies on the target staying listed; renaming "data" there
        // alone would dereference an empty optional.
        if (*stored == QLatin1String("memory")) return *named(QStringLiteral("data"));
        if (*stored == QLatin1String("link")) return *named(QStringLiteral("calendars"));
        if (*stored == QLatin1String("about")) return *named(QStringLiteral("appearance"));
        if (const auto section = named(*stored)) return *section;
    }
    // Reached when nothing is stored or the name is unknown, and gives "profile".
    return all().first();
}

} // namespace sorvel::proto

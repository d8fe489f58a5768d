/*
 * Keeps everything the console shows about a section in one constant table. Lookups from a section
 * index the table by enum value, while lookups from text scan it and return nothing when no row
 * matches.
 */
#include "AdminSection.h"

namespace sorvel::proto::AdminSections {
namespace {

struct Row {
    AdminSection section;
    const char* name;
    // Titles and subtitles are UTF-16 because they are Cyrillic. Name and icon are read as Latin-1
    // and must stay ASCII.
    const char16_t* title;
    const char16_t* subtitle;
    const char* icon;
};

// Row order must equal the enum's order, since rowOf uses the value as an index: prompts is 4 and
// must be rows[4]. A section added without its row would read past the end, and swapped rows would
// exchange titles.
constexpr Row rows[] = {
    {AdminSection::overview, "overview", u"Обзор", u"Состояние системы", "chart.bar"},
    {AdminSection::plans, "plans", u"Тарифы", u"Что входит в Free и Pro", "creditcard"},
    {AdminSection::models, "models", u"Модели", u"Провайдер и ключи", "cpu"},
    {AdminSection::transcription, "transcription", u"Транскрибация", u"Воркер и очередь", "waveform"},
    {AdminSection::prompts, "prompts", u"Промпты", u"Шаблоны запросов", "text.quote"},
    {AdminSection::users, "users", u"Пользователи", u"Поиск и роли", "person.2"},
    {AdminSection::audit, "audit", u"Аудит", u"История изменений", "clock.arrow.circlepath"},
};

const Row& rowOf(AdminSection section) {
    return rows[static_cast<int>(section)];
}

} // namespace

const QList<AdminSection>& allCases() {
    // Built from the table on the first call and kept for the whole run, so the returned reference
    // stays valid.
    static const QList<AdminSection> cases = [] {
        QList<AdminSection> all;
        for (const Row& row : rows)
            all.append(row.section);
        return all;
    }();
    return cases;
}

QString title(AdminSection section) {
    return QString::fromUtf16(rowOf(section).title);
}

QString subtitle(AdminSection section) {
    return QString::fromUtf16(rowOf(section).subtitle);
}

QString icon(AdminSection section) {
    return QString::fromLatin1(rowOf(section).icon);
}

QString name(AdminSection section) {
    return QString::fromLatin1(rowOf(section).name);
}

std::optional<AdminSection> fromRawValue(const QString& title) {
    for (const Row& row : rows)
        if (title == QString::fromUtf16(row.title)) return row.section;
    return std::nullopt;
}

std::optional<AdminSection> fromName(const QString& name) {
    for (const Row& row : rows)
        if (name == QLatin1String(row.name)) return row.section;
    return std::nullopt;
}

} // namespace sorvel::proto::AdminSections

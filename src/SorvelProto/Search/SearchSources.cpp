#include "Search/SearchSources.h"

#include "Library/ProtoData.h"
#include "Settings/Preferences.h"

namespace sorvel::proto {

SearchSources& SearchSources::shared() {
    static SearchSources sources;
    return sources;
}

QList<SearchTask> SearchSources::taskList() const {
    return tasks ? tasks() : QList<SearchTask>();
}

QList<ChatItem> SearchSources::chatList() const {
    if (chats) return chats();
    return Preferences::demoData() ? ProtoData::chats() : QList<ChatItem>();
}

const QList<SettingsPage>& SearchSources::settingsPages() {
    static const QList<SettingsPage> pages{
        {QStringLiteral("profile"), QStringLiteral("Аккаунт"), QStringLiteral("Вход, тариф и данные аккаунта")},
        {QStringLiteral("recognition"), QStringLiteral("Расшифровка"), QStringLiteral("Модель, язык и хранение аудио")},
        {QStringLiteral("dictation"), QStringLiteral("Диктовка"), QStringLiteral("Горячая клавиша и чтение вслух")},
        {QStringLiteral("calendars"), QStringLiteral("Встречи"), QStringLiteral("Календари и записи с телефона")},
        {QStringLiteral("data"), QStringLiteral("Данные"), QStringLiteral("Файлы, память, ссылки и поддержка")},
        {QStringLiteral("appearance"), QStringLiteral("Приложение"), QStringLiteral("Тема, звуки, замок и обновления")},
        {QStringLiteral("connections"), QStringLiteral("Подключения"),
         QStringLiteral("Память в Claude Code, Codex и Cursor")},
    };
    return pages;
}

} // namespace sorvel::proto

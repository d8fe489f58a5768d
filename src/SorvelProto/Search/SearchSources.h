#pragma once

#include "Library/ListRows.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace sorvel::proto {

// A task as the global search shows it.
struct SearchTask {
    int id = 0;
    QString title;
    QDateTime day;
    // The name of the task's owner voice.
    QString owner;
};

// A page of the settings screen the search finds.
struct SettingsPage {
    // The page's SettingsSection case: "profile", "recognition", …
    QString section;
    QString title;
    QString subtitle;
};

// What the global search reads of parts other work builds, and what it hands them. Each hook is
// empty until its owner fills it; all are called on the main thread.
struct SearchSources {
    // CalendarStore.shared.tasks, followed while demo data is on by TaskData.tasks: none until
    // the task calendar fills it.
    std::function<QList<SearchTask>()> tasks;
    // ChatState.shared.list; until the memory chat fills it, the sample chat while demo data is on.
    std::function<QList<ChatItem>()> chats;
    // ChatState.shared.open(id): the found chat's conversation; until then only AppState.chat.
    std::function<void(const QString& id)> openChat;
    // SettingsState.shared.section = the page's section, filled by the settings screen.
    std::function<void(const QString& section)> showSettingsPage;

    static SearchSources& shared();

    [[nodiscard]] QList<SearchTask> taskList() const;
    [[nodiscard]] QList<ChatItem> chatList() const;
    // The seven pages in the order the search lists them.
    static const QList<SettingsPage>& settingsPages();
};

} // namespace sorvel::proto

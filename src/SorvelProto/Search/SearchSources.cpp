/*
 * Supplies the search with tasks, chats and settings pages, asking hooks held in one shared object
 * for the first two and building the pages from the settings sections.
 */
#include "Search/SearchSources.h"

#include "Library/ProtoData.h"
#include "Services/Preferences.h"
#include "Settings/SettingsSection.h"

namespace sorvel::proto {

SearchSources& SearchSources::shared() {
    static SearchSources sources;
    return sources;
}

QList<SearchTask> SearchSources::taskList() const {
    return tasks ? tasks() : QList<SearchTask>();
}

QList<ChatItem> SearchSources::chatList() const {
    // A filled hook is final: even its empty list is not replaced by the sample chats.
    if (chats) return chats();
    return Preferences::demoData() ? ProtoData::chats() : QList<ChatItem>();
}

const QList<SettingsPage>& SearchSources::settingsPages() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<SettingsPage> pages = [] {
        QList<SettingsPage> list;
        for (const SettingsSection& section : SettingsSection::all())
            list.append({section.name, section.title, section.subtitle});
        return list;
    }();
    return pages;
}

} // namespace sorvel::proto

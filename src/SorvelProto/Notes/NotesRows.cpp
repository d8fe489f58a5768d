/*
 * Turns the in-memory notes tree into the maps and lists QML reads: a note's row and its move
 * menu.
 */
#include "Notes/NoteRowRules.h"
#include "Notes/NotesState.h"

namespace sorvel::proto {

QVariantMap NotesState::noteRow(const QString& url) const {
    const auto found = node(url);
    // A folder has no note row, so it gives the same empty map as an unknown path.
    if (!found || found->isFolder) return {};
    return {{QStringLiteral("url"), found->url},
            {QStringLiteral("name"), found->name},
            {QStringLiteral("icon"), NoteRowRules::kindIcon(found->url)},
            {QStringLiteral("kindText"), NoteRowRules::kindText(found->url)},
            {QStringLiteral("time"), found->edited()},
            {QStringLiteral("size"), NoteRowRules::sizeText(found->bytes)}};
}

QVariantList NotesState::moveTargets(const QString& url) const {
    const std::optional<QString> holder = folder(url);
    QVariantList out;
    // The holder is the direct parent: a note in /n/A disables A, one in /n/A/B leaves every
    // folder enabled, and one at the top disables only the last entry.
    for (const NoteNode& each : folders())
        out.append(QVariantMap{{QStringLiteral("title"), each.name},
                               {QStringLiteral("folder"), each.url},
                               {QStringLiteral("enabled"), holder != each.url}});
    out.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("Без папки")},
                           {QStringLiteral("folder"), QString()},
                           {QStringLiteral("enabled"), holder.has_value()}});
    return out;
}

} // namespace sorvel::proto

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelError.h"

#include <QFileInfo>
#include <QSet>
#include <QTimer>

// A library file found damaged at start: what was read stays in the list, what was left out is
// named, and the previous copy is offered when it gives back records the list lacks. While it is
// on offer nothing is written over the damaged file or the previous copy.

namespace sorvel::proto {

QList<qsizetype> Library::givenBack(const LibraryStore::Loaded& previous) const {
    QSet<int> listed;
    for (const Item& item : m_recorded)
        listed.insert(item.id);
    QSet<QString> known(m_uuidByItem.cbegin(), m_uuidByItem.cend());
    QList<qsizetype> places;
    for (qsizetype i = 0; i < previous.items.size(); ++i) {
        const LibraryStore::SavedItem& item = previous.items[i];
        if (listed.contains(item.id)) continue;
        // A record deleted in the latest save stays deleted.
        if (item.uuid && (known.contains(*item.uuid) || m_graves.count(*item.uuid))) continue;
        places.append(i);
    }
    return places;
}

void Library::noteDamage(const LibraryStore::Loaded* loaded) {
    LibraryDamage damage;
    damage.unreadable = !loaded;
    // Records made meanwhile take numbers none of the records left out holds, so that giving
    // them back later meets no record of the same number.
    if (loaded) {
        damage.read = loaded->items.size();
        damage.lost = loaded->lost;
        for (const LibraryStore::LostRecord& lost : loaded->lost) {
            if (lost.audioPath) m_unlistedAudio.append(*lost.audioPath);
            if (lost.id) m_nextID = std::max(m_nextID, *lost.id + 1);
        }
    }
    if (auto previous = LibraryStore::readPrevious({.linesAsStored = true})) {
        for (const LibraryStore::SavedItem& item : previous->loaded.items)
            m_nextID = std::max(m_nextID, item.id + 1);
        const QList<qsizetype> places = givenBack(previous->loaded);
        for (const qsizetype place : places)
            if (const auto& audio = previous->loaded.items[place].audioPath) m_unlistedAudio.append(*audio);
        if (!places.isEmpty()) {
            damage.previousWritten = previous->written;
            damage.previousCount = previous->loaded.items.size();
            damage.givenBack = places.size();
            m_previous = std::move(previous);
            Trace::write(Trace::Kind::state,
                         QStringLiteral("библиотека: предлагаю прошлую копию от %1 - записей в ней %2, из них нет в "
                                        "списке %3")
                             .arg(damage.previousWritten->toUTC().toString(Qt::ISODate))
                             .arg(damage.previousCount)
                             .arg(places.size()));
        }
    }
    // Writing would soon put the damaged list over the previous copy: nothing is written until
    // the person has chosen.
    if (m_previous) m_readBroken = true;
    m_damage = std::move(damage);
    if (!loaded) return;
    // Told once the event loop runs, as the unreadable file is.
    QTimer::singleShot(0, this, [this] {
        if (!m_damage) return;
        if (const auto& post = LibraryHooks::shared().postConflict)
            post(m_damage->title(), m_damage->detail(), std::nullopt);
    });
}

bool Library::repairOffered() const {
    return m_previous.has_value();
}

void Library::endDamage() {
    m_damage.reset();
    m_previous.reset();
    m_readBroken = false;
    Q_EMIT damageChanged();
}

void Library::restorePrevious() {
    if (!m_damage || !m_previous) return;
    const LibraryStore::PreviousCopy previous = std::move(*m_previous);
    const QList<qsizetype> places = givenBack(previous.loaded);
    QList<LibraryStore::SavedItem> items;
    QList<StoredLines> lines;
    for (const qsizetype place : places) {
        items.append(previous.loaded.items[place]);
        lines.append(previous.loaded.lines[place]);
    }
    if (previous.loaded.graves)
        for (const SorvelLink::Grave& grave : *previous.loaded.graves)
            m_graves.emplace(grave.uuid, grave.at);
    const qsizetype before = m_recorded.size();
    bool interrupted = false;
    restoreItems(items, lines, interrupted);
    Trace::write(Trace::Kind::action,
                 QStringLiteral("библиотека: вернул записи из прошлой копии - было %1, стало %2")
                     .arg(before)
                     .arg(m_recorded.size()));
    // The previous copy stays until the list given back from it is in place: the damaged file,
    // kept in its dated copy, never becomes the previous copy.
    m_keepPreviousOnce = true;
    endDamage();
    Q_EMIT recordedReset();
    Q_EMIT recordedChanged();
    // The start-up passes over the records given back, and one write for all of it.
    adoptNamesIntoTables();
    restampAll();
    persistQuietly();
    if (const auto& notice = LibraryHooks::shared().showNotice)
        notice(QStringLiteral("Список восстановлен из прошлой копии: ") + recordCount(m_recorded.size()));
}

void Library::keepRead() {
    if (!canKeepRead()) return;
    // The records only the previous copy holds keep a file of their own before any save may
    // demote the list over that copy.
    QString aside;
    try {
        aside = LibraryStore::keepPreviousAside(m_previous->written);
    } catch (const std::exception&) {
        Trace::write(Trace::Kind::failure, QStringLiteral("библиотека: не смог отложить прошлую копию - %1")
                                               .arg(describe(std::current_exception())));
        if (const auto& notice = LibraryHooks::shared().showNotice)
            notice(QStringLiteral("Не смог отложить прошлую копию списка - пока оставляю всё как было"));
        return;
    }
    SaveSteps::reached("library: previous copy set aside");
    Trace::write(
        Trace::Kind::action,
        QStringLiteral("библиотека: оставил список как прочитан - записей %1, прошлая копия отложена как %2")
            .arg(m_recorded.size())
            .arg(QFileInfo(aside).fileName()));
    endDamage();
    // The first write leaves the previous copy as it is: it may hold what was left out.
    persistQuietly();
}

} // namespace sorvel::proto

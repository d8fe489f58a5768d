#include "Journal/Trace.h"
#include "People/People.h"
#include "People/StoreFile.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Voiceprints.h"

#include "SorvelStorage/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

const QString printsFileTopic = QStringLiteral("голоса: ");

QString printsShortID(const QUuid& id) {
    return People::shortID(id);
}

QString printsClipsFolder() {
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices");
}

} // namespace

void Voiceprints::loadStore() {
    const std::optional<QByteArray> bytes = StoreFile::read(fileName, FileBounds::Holds::voicePrints);
    if (!bytes) return;
    FileRead found = read(*bytes);
    m_prints = std::move(found.prints);
    if (found.refused > 0)
        Trace::write(Trace::Kind::failure,
                     printsFileTopic + QStringLiteral("пропустил образцов с негодным вектором: %1").arg(found.refused));
    if (found.whole) return;
    m_readOnly = !StoreFile::keepDamaged(fileName, printsFileTopic,
                                         {QStringLiteral("Образцы голосов были повреждены"),
                                          QStringLiteral("образцов: %1").arg(m_prints.size()), found.lost, {}});
    save();
}

void Voiceprints::save() {
    if (m_readOnly) return;
    std::optional<QByteArray> bytes = encode(m_prints);
    if (!bytes) {
        // A print the file cannot carry would stop this save and every later one: it goes, the
        // rest are written.
        Trace::write(Trace::Kind::failure, QStringLiteral("голоса: в образце не число - образец не сохранён"));
        std::vector<Print> kept = m_prints;
        std::erase_if(kept, [](const Print& print) { return !encodable(print); });
        setPrints(std::move(kept));
        bytes = encode(m_prints);
        if (!bytes) return;
    }
    StoreFile::write(fileName, *bytes);
}

void Voiceprints::setPrints(std::vector<Print> prints) {
    if (prints == m_prints) return;
    m_prints = std::move(prints);
    Q_EMIT printsChanged();
}

void Voiceprints::setMessy(QSet<QString> messy) {
    if (messy == m_messy) return;
    m_messy = std::move(messy);
    Q_EMIT messyChanged();
}

void Voiceprints::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void Voiceprints::forgetRecord(qint64 item) {
    const QString prefix = QString::number(item) + QLatin1Char(':');
    for (auto it = m_known.begin(); it != m_known.end();)
        it = it->first.startsWith(prefix) ? m_known.erase(it) : std::next(it);
    QSet<QString> messy = m_messy;
    for (auto it = messy.begin(); it != messy.end();)
        it = it->startsWith(prefix) ? messy.erase(it) : std::next(it);
    setMessy(std::move(messy));
}

bool Voiceprints::remember(const Person& person, qint64 item, const Heard& heard) {
    Print print{person.name, person.id, heard.vector, item,
                heard.clip, heard.at, heard.spoke, QDateTime::currentDateTimeUtc()};
    // Refused before anything gives way to it: a print the file cannot carry would evict a good
    // one here and then be dropped by the save. Its own clip would belong to nothing.
    if (!encodable(print)) {
        Trace::write(Trace::Kind::failure, QStringLiteral("голоса: в образце не число - образец не сохранён"));
        const bool clipUsed = print.clip && std::any_of(m_prints.begin(), m_prints.end(), [&](const Print& kept) {
                                  return kept.clip == print.clip;
                              });
        if (!clipUsed) drop(print.clip);
        return false;
    }
    std::vector<Print> prints = m_prints;
    const auto same = std::find_if(prints.begin(), prints.end(), [&](const Print& existing) {
        return existing.person == person.id && existing.fromItem == item;
    });
    if (same != prints.end()) {
        drop(same->clip);
        *same = std::move(print);
    } else {
        prints.push_back(std::move(print));
        const auto owned = [&](const Print& existing) { return existing.person == person.id; };
        if (std::count_if(prints.begin(), prints.end(), owned) >= 6) {
            auto oldest = prints.end();
            for (auto it = prints.begin(); it != prints.end(); ++it)
                if (owned(*it) && (oldest == prints.end() || it->updated < oldest->updated)) oldest = it;
            drop(oldest->clip);
            prints.erase(oldest);
        }
    }
    setPrints(std::move(prints));
    save();
    const auto held = std::count_if(m_prints.begin(), m_prints.end(),
                                    [&](const Print& existing) { return existing.person == person.id; });
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: запомнил «%1» (%2) - образцов %3, всего %4")
                                          .arg(person.name, printsShortID(person.id))
                                          .arg(held)
                                          .arg(m_prints.size()));
    return true;
}

void Voiceprints::note(bool messy, qint64 item, int voice) {
    QSet<QString> keys = m_messy;
    if (messy)
        keys.insert(People::voiceKey(item, voice));
    else
        keys.remove(People::voiceKey(item, voice));
    setMessy(std::move(keys));
}

void Voiceprints::rename(const QUuid& person, const QString& oldName, const QString& to) {
    const QString name = to.trimmed();
    if (name.isEmpty()) return;
    // Every print of the person, never a namesake's print that bears the same old name.
    std::vector<Print> prints = m_prints;
    bool changed = false;
    for (Print& print : prints)
        if (print.person == person) {
            print.name = name;
            changed = true;
        }
    if (!changed) return;
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: «%1» теперь «%2»").arg(oldName, name));
}

void Voiceprints::move(qint64 fromItem, const Person& of, const Person& to) {
    std::vector<Print> prints = m_prints;
    const auto print = std::find_if(prints.begin(), prints.end(), [&](const Print& existing) {
        return existing.person == of.id && existing.fromItem == fromItem;
    });
    if (print == prints.end()) return;
    print->person = to.id;
    print->name = to.name;
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: образец из записи %1 теперь у «%2» (%3)")
                                          .arg(fromItem)
                                          .arg(to.name, printsShortID(to.id)));
}

void Voiceprints::move(const Person& all, const Person& to) {
    std::vector<Print> prints = m_prints;
    bool changed = false;
    for (Print& print : prints)
        if (print.person == all.id) {
            print.person = to.id;
            print.name = to.name;
            changed = true;
        }
    if (!changed) return;
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: образцы «%1» перешли к «%2»").arg(all.name, to.name));
}

void Voiceprints::forget(const QUuid& person, const QString& named) {
    std::vector<Print> prints = m_prints;
    for (const Print& print : prints)
        if (print.person == person) drop(print.clip);
    std::erase_if(prints, [&](const Print& print) { return print.person == person; });
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: забыл образцы «%1»").arg(named));
}

void Voiceprints::attach(const QUuid& person, const QString& toPrintNamed, qint64 fromItem) {
    std::vector<Print> prints = m_prints;
    const auto print = std::find_if(prints.begin(), prints.end(), [&](const Print& existing) {
        return existing.name == toPrintNamed && existing.fromItem == fromItem && !existing.person;
    });
    if (print == prints.end()) return;
    print->person = person;
    setPrints(std::move(prints));
    save();
}

void Voiceprints::forget(const QString& name) {
    std::vector<Print> prints = m_prints;
    // The clips are the voice's own recordings: they go with their prints.
    for (const Print& print : prints)
        if (print.name == name) drop(print.clip);
    std::erase_if(prints, [&](const Print& print) { return print.name == name; });
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: забыл «%1»").arg(name));
}

void Voiceprints::drop(qint64 printFrom, const Person& of) {
    std::vector<Print> prints = m_prints;
    const auto print = std::find_if(prints.begin(), prints.end(), [&](const Print& existing) {
        return existing.person == of.id && existing.fromItem == printFrom;
    });
    if (print == prints.end()) return;
    drop(print->clip);
    prints.erase(print);
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: убрал образец «%1» из записи %2").arg(of.name).arg(printFrom));
}

std::optional<QString> Voiceprints::forgetAll() {
    for (const Print& print : m_prints)
        drop(print.clip);
    setPrints({});
    // An empty file written in place, not a deletion that may fail unseen and let the prints
    // come back at the next start.
    if (!m_readOnly) {
        try {
            AtomicFile::write(StoreFile::path(fileName), *encode({}));
        } catch (const SorvelError& error) {
            return forgetAllFailed(error.userText());
        } catch (const std::exception& error) {
            return forgetAllFailed(QString::fromUtf8(error.what()));
        }
    }
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: справочник очищен"));
    return std::nullopt;
}

QString Voiceprints::forgetAllFailed(const QString& reason) {
    Trace::write(Trace::Kind::failure, QStringLiteral("голоса: справочник не стёрт - ") + reason);
    return reason;
}

void Voiceprints::adoptOldPrints() {
    std::vector<Print> prints = m_prints;
    bool changed = false;
    for (Print& print : prints) {
        if (print.person) continue;
        if (const auto person = People::shared().person(print.name)) {
            print.person = person->id;
            changed = true;
        }
    }
    if (!changed) return;
    setPrints(std::move(prints));
    save();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: образцы привязаны к людям по номерам"));
}

void Voiceprints::sweepClips() {
    if (m_prints.empty()) return;
    QSet<QString> named;
    for (const Print& print : m_prints)
        if (print.clip) named.insert(*print.clip);
    const QDir folder(printsClipsFolder());
    if (!folder.exists()) return;
    int count = 0;
    qint64 bytes = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (named.contains(name) || !name.endsWith(QLatin1String(".caf"))) continue;
        const qint64 size = QFileInfo(folder.filePath(name)).size();
        if (!QFile::remove(folder.filePath(name))) continue;
        ++count;
        bytes += size;
    }
    if (count == 0) return;
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: убрал ничейных отрезков %1, это %2 МБ")
                                          .arg(count)
                                          .arg(bytes / 1048576));
}

Voiceprints::Collected Voiceprints::collected(const QUuid& person) const {
    Collected result;
    QSet<qint64> records;
    for (const Print& print : m_prints) {
        if (print.person != person) continue;
        result.seconds += print.seconds.value_or(0);
        records.insert(print.fromItem);
    }
    result.records = int(records.size());
    result.ready = result.seconds >= 30 && result.records >= 2;
    return result;
}

} // namespace sorvel::proto

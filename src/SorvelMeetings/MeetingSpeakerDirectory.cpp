/*
 * Keeps the speaker names a user has typed as one list in the user defaults. The object holds just
 * the suite name: each method opens the settings anew through openStore. remember takes the list
 * from knownNames, edits it in memory and writes it back whole.
 */
#include "MeetingSpeakerDirectory.h"

#include "SorvelStorage/UserDefaults.h"

#include <QSettings>
#include <algorithm>

namespace sorvel::meetings {
namespace {

// A name that can stand for a file in the config folder.
bool isFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    const bool unsafe = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c.category() == QChar::Other_Control;
    });
    // The file's name with its extension must fit the file system's limit.
    return !unsafe && (name + QStringLiteral(".json")).toUtf8().size() <= 255;
}

// A suite name that isFileName rejects falls back to the standard defaults silently, so its names
// mix with the unsuited ones.
std::unique_ptr<QSettings> openStore(const std::optional<QString>& suiteName) {
    if (suiteName && isFileName(*suiteName)) return UserDefaults::suite(*suiteName);
    return UserDefaults::standard();
}

bool isPlaceholder(const QString& name) {
    return name.isEmpty() || name == QStringLiteral("Вы") || name == QStringLiteral("Не определён") ||
           name == QStringLiteral("Microphone") || name.startsWith(QStringLiteral("Собеседник"));
}

} // namespace

QString MeetingSpeakerDirectory::storePath() const {
    return openStore(m_suiteName)->fileName();
}

QStringList MeetingSpeakerDirectory::knownNames() const {
    const QVariant stored = openStore(m_suiteName)->value(QLatin1String(namesKey));
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) return {};
    QStringList names;
    for (const QVariant& item : stored.toList()) {
        // One item that is not text discards the whole list, and the next remember then replaces
        // it with a single name.
        if (item.typeId() != QMetaType::QString) return {};
        names << item.toString();
    }
    return names;
}

void MeetingSpeakerDirectory::remember(const QString& name) const {
    const QString typed = name.trimmed();
    if (isPlaceholder(typed)) return;
    const QString folded = typed.toCaseFolded();
    QStringList names = knownNames();
    // Dropping the old spelling before prepending moves a retyped name to the front: with "Anna",
    // "Oleg" stored, typing "ANNA" leaves "ANNA", "Oleg".
    names.removeIf([&](const QString& known) { return known.toCaseFolded() == folded; });
    names.prepend(typed);
    if (names.size() > capacity) names.resize(capacity);
    openStore(m_suiteName)->setValue(QLatin1String(namesKey), names);
}

} // namespace sorvel::meetings

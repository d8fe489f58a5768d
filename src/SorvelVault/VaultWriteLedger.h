#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace sorvel::vault {

// The kind of a note the system writes for the user.
enum class VaultNoteKind { meeting, importDocument };

namespace VaultNoteKinds {
inline constexpr std::array<VaultNoteKind, 2> allCases{VaultNoteKind::meeting, VaultNoteKind::importDocument};
// "meeting", "import": the word in ledger keys.
QString rawValue(VaultNoteKind kind);
std::optional<VaultNoteKind> fromRawValue(const QString& text);
// The file name of a note whose base name sanitises to nothing: "Встреча", "Документ".
QString fallbackName(VaultNoteKind kind);
} // namespace VaultNoteKinds

// What the ledger remembers of one written note.
struct VaultWriteRecord {
    // Below the notes root at the time of writing, "/" between components: "Meetings/2024-05-01/Планёрка.md".
    QString relativePath;
    QDateTime writtenAt;
    // The standardised roots under which the entity counts as written, newest first.
    QStringList rootPaths;

    [[nodiscard]] bool knows(const QString& root) const { return rootPaths.contains(root); }
    [[nodiscard]] VaultWriteRecord adding(const QString& root) const;

    // {"relativePath", "writtenAt" (seconds since 2001-01-01T00:00:00Z), "rootPaths"}.
    [[nodiscard]] QByteArray json() const;
    // Needs "relativePath" and "writtenAt"; a missing or null "rootPaths" reads as none. Nothing
    // for anything else.
    static std::optional<VaultWriteRecord> fromJSON(const QByteArray& bytes);

    friend bool operator==(const VaultWriteRecord&, const VaultWriteRecord&) = default;
};

// Which generated notes were written: a client of three functions, each safe on any thread.
struct VaultWriteLedger {
    std::function<std::optional<VaultWriteRecord>(VaultNoteKind, const QString& entityID)> record;
    std::function<void(VaultNoteKind, const QString& entityID, const VaultWriteRecord&)> remember;
    std::function<void(VaultNoteKind, const QString& entityID)> forget;

    // "sorvel.vault.written." + kind + "." + the id as given.
    static QString key(VaultNoteKind kind, const QString& entityID);
    // An id is one plain settings key part: not empty, not "." or "..", no "/" or "\" (which part
    // a settings key into groups) and no control characters.
    static bool isValidEntityID(const QString& entityID);

    // One data value per key in the settings suite (the notes folder's own unless another is
    // named), holding the record's JSON. Invalid ids are never read or written.
    static VaultWriteLedger live(const std::optional<QString>& suite = std::nullopt);
    // Starts empty and lives as long as any of its functions.
    static VaultWriteLedger inMemory();
};

} // namespace sorvel::vault

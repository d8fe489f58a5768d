#pragma once

#include "SorvelVault/VaultLocationStore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class Library;

// The one free-text note of each record: kept by record id, saved to "proto-record-notes.json"
// in the data folder 0.6 s after the last change and mirrored 0.9 s after it into a Markdown
// file of its own in the notes folder, read back from there when it was changed outside. A notes
// file that failed to read at start is never written over in this run. Main thread only.
class RecordNotes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static constexpr auto fileName = "proto-record-notes.json";

    // What the store reaches beyond its files: the notes root, the notes folder's reload and the
    // window's notice.
    struct Surroundings {
        vault::VaultLocationStore location;
        std::function<void()> reloadNotes;
        std::function<void(const QString&)> showNotice;
    };

    static RecordNotes& shared();
    static RecordNotes* create(QQmlEngine*, QJSEngine*);
    // A store over this library, restoring from the file now.
    RecordNotes(Library& library, Surroundings around, QObject* parent = nullptr);

    [[nodiscard]] const QHash<qint64, QString>& byItem() const { return m_byItem; }
    Q_INVOKABLE QString note(int item) const { return m_byItem.value(item); }
    [[nodiscard]] std::optional<QString> fileOf(qint64 item) const;
    [[nodiscard]] bool readBroken() const { return m_readBroken; }
    [[nodiscard]] int revision() const { return m_revision; }

    // Stores the text as typed, or clears the note when it is blank; saves and mirrors soon.
    Q_INVOKABLE void set(const QString& text, int item);
    // Drops the note and saves at once; its mirrored file stays as it is, for an undo to write into.
    void forget(int item);
    // Reads the mirrored file back when it changed since the store last wrote or read it.
    Q_INVOKABLE void refresh(int item);

    // The notes file's form: indented, members sorted, "/" as it is.
    static QByteArray encode(const QHash<qint64, QString>& notes, const QHash<qint64, QString>& files);

Q_SIGNALS:
    void changed();

private:
    void restore();
    void persistSoon();
    void persist();
    void mirrorSoon(qint64 item);
    void mirrorPending();
    void mirror(qint64 item);
    // The recorded file when it still is a note file of the current notes root.
    [[nodiscard]] std::optional<QString> mirrorFile(qint64 item, const QString& root) const;
    void setNote(qint64 item, std::optional<QString> text);

    Library& m_library;
    Surroundings m_around;
    QHash<qint64, QString> m_byItem;
    QHash<qint64, QString> m_fileByItem;
    QHash<qint64, QDateTime> m_syncedAt;
    QSet<qint64> m_mirrorPending;
    QTimer m_saveTimer;
    QTimer m_mirrorTimer;
    bool m_readBroken = false;
    int m_revision = 0;
};

} // namespace sorvel::proto

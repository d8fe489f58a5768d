#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;
class Library;

// Recordings left in the recordings folder without a record (the application quit during a
// recording, or processing was cut short): found once per launch and told as a notice, then
// processed as imports or moved to the Trash from the home strip. Never the folder of the running
// recording or of a recording being processed. Main thread only.
class UnfinishedSessions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY foundChanged)
    Q_PROPERTY(QString weight READ weight NOTIFY foundChanged)
    // The strip's headline: "Одна запись без расшифровки", "<N записей> без расшифровки".
    Q_PROPERTY(QString headline READ headline NOTIFY foundChanged)
    Q_PROPERTY(bool dismissed READ dismissed WRITE setDismissed NOTIFY dismissedChanged)
    // Whether the strip offers to move them to the Trash: never while the library is damaged, as
    // its records may be the ones whose audio this is.
    Q_PROPERTY(bool canTrash READ canTrash NOTIFY canTrashChanged)
    // Removing more than one asks first, with these words.
    Q_PROPERTY(bool asksBeforeTrash READ asksBeforeTrash NOTIFY foundChanged)
    Q_PROPERTY(QString trashQuestion READ trashQuestion NOTIFY foundChanged)
    Q_PROPERTY(QString trashConsequence READ trashConsequence NOTIFY foundChanged)

public:
    struct Found {
        QString id;
        std::optional<QString> audio;
        QDateTime startedAt;

        bool operator==(const Found&) const = default;
    };

    // The folders a look must leave alone now: the running recording's and those being processed.
    using Busy = std::function<QStringList()>;
    // ImportQueue.shared.add(files): true when the queue took them.
    using Import = std::function<bool(const QStringList& files)>;

    static UnfinishedSessions& shared();
    static UnfinishedSessions* create(QQmlEngine*, QJSEngine*);
    UnfinishedSessions(Library& library, QString root, Busy busy, QObject* parent = nullptr);

    [[nodiscard]] const QList<Found>& found() const { return m_found; }
    [[nodiscard]] int count() const { return int(m_found.size()); }
    [[nodiscard]] bool dismissed() const { return m_dismissed; }
    void setDismissed(bool dismissed);
    [[nodiscard]] bool looked() const { return m_looked; }
    void setLooked(bool looked) { m_looked = looked; }

    Q_INVOKABLE void lookOnce();
    Q_INVOKABLE void look();
    [[nodiscard]] QString weight() const;
    [[nodiscard]] QString headline() const;
    [[nodiscard]] bool canTrash() const;
    [[nodiscard]] bool asksBeforeTrash() const { return m_found.size() > 1; }
    // "Убрать 9 записей в Корзину?"
    [[nodiscard]] QString trashQuestion() const;
    [[nodiscard]] QString trashConsequence() const;
    // Hands every found audio to the import queue and empties the list; while nothing imports,
    // the list stays, since nothing was taken.
    Q_INVOKABLE void process();
    // Moves the found session folders and the empty leftovers to the Trash, with a notice; does
    // nothing while the library is damaged.
    Q_INVOKABLE void trashAll();
    // The data page's "Убрать записи без расшифровки": looks again and says what is left.
    Q_INVOKABLE void cleanOrphans();

    // Filled by the import queue's owner; empty until then.
    Import import;
    // Where the notices go; the shared root state unless a test gives another.
    AppState* app = nullptr;

    // "<n> запись|записи|записей".
    static QString records(qint64 count);
    // Folder-scan audio: the first file of each prefix, else the first audio extension.
    static std::optional<QString> folderAudio(const QStringList& files);
    // The size text of a byte count; "пусто" for none.
    static QString sizeText(qint64 bytes);

    // The recordings folder's helpers that need the library's view of it. Used: the folders of the
    // records' audio, and of the audio that records of a damaged file or its previous copy name.
    [[nodiscard]] QSet<QString> usedFolders() const;
    [[nodiscard]] QStringList emptyOrphans() const;
    [[nodiscard]] QString folderSize() const;

Q_SIGNALS:
    void foundChanged();
    void dismissedChanged();
    void canTrashChanged();

private:
    void setFound(QList<Found> found);
    [[nodiscard]] QSet<QString> leftAlone() const;
    void notice(const QString& text);

    Library& m_library;
    QString m_root;
    Busy m_busy;
    QList<Found> m_found;
    bool m_dismissed = false;
    bool m_looked = false;
};

} // namespace sorvel::proto

#pragma once

#include "Library/Item.h"
#include "MemoryRecords.h"
#include "MemoryRowStatus.h"
#include "SorvelProto/Library/Item.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The account's AI memory as this device sees it: which records ("record:<id>") and notes
// ("note:<path>") are in it and with how many facts, which additions are under way and which wait
// in the server's queue. Entries live in memory only; the links from a record's sync id to its
// server source are saved, per account, and rebuilt into entries by the reconciliation after each
// memory list load. Every asynchronous step captures the account generation and drops its result
// when the account changed. Main thread only.
class MemoryBank : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Rises with every change of the entries, the busy keys and the queue, so views ask again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static inline const QString linksKey = QStringLiteral("sorvel.proto.memory.sourceLinks.v1");
    static inline const QString explainedKey = QStringLiteral("sorvel.proto.memory.explained");
    static constexpr std::chrono::seconds pollInterval{10};
    // Passes without the job in the queue reply before the bank stops waiting for it.
    static constexpr int pollPassesWithoutJob = 30;

    struct Entry {
        QString key;
        QString title;
        QDateTime added;
        std::optional<qint64> sourceID;
        std::optional<int> facts;
    };
    struct Queued {
        qint64 jobID = 0;
        qint64 sourceID = 0;
        QString state;
        int ahead = 0;
        // Passes whose reply held no job for the source.
        int missed = 0;
    };

    static MemoryBank& shared();
    static MemoryBank* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] int revision() const { return m_revision; }
    Q_INVOKABLE [[nodiscard]] bool has(const QString& key) const { return m_byKey.count(key) > 0; }
    Q_INVOKABLE [[nodiscard]] bool isBusy(const QString& key) const { return m_busy.contains(key); }
    [[nodiscard]] std::optional<MemoryRowStatus> status(const QString& key) const;
    [[nodiscard]] std::optional<Queued> queue(const QString& key) const;
    [[nodiscard]] const QSet<QString>& busy() const { return m_busy; }
    [[nodiscard]] std::optional<Entry> entry(const QString& key) const;
    // The key of what went into the memory as that server source, or under that title (letter case
    // ignored); nothing when this computer did not put it there.
    [[nodiscard]] std::optional<QString> keyForSource(qint64 sourceID) const;
    [[nodiscard]] std::optional<QString> keyTitled(const QString& title) const;
    [[nodiscard]] bool polling() const { return m_pollingSession == m_session; }
    // The current account's saved links, sync id → source id.
    [[nodiscard]] QHash<QString, qint64> sourceLinks() const;

    // The chip's look for a key, and the lane badge's.
    Q_INVOKABLE [[nodiscard]] QString chipLabel(const QString& key) const;
    Q_INVOKABLE [[nodiscard]] QString chipHint(const QString& key) const;
    Q_INVOKABLE [[nodiscard]] bool chipSpinning(const QString& key) const;
    Q_INVOKABLE [[nodiscard]] bool chipSettled(const QString& key) const;
    Q_INVOKABLE [[nodiscard]] QString badgeText(const QString& key) const;
    Q_INVOKABLE [[nodiscard]] QString badgeLabel(const QString& key) const;

    // The chip's click: takes the key out when it is in, otherwise adds it (after the sign-in
    // check and, on first use, the gate). text is called only when an addition really starts;
    // item is the record id (a record sends its envelope), absent for a note.
    void toggle(const QString& key, const QString& title, std::function<QString()> text, std::optional<int> item);
    // The same from QML: a record by id, or a note by path with a function giving its text.
    Q_INVOKABLE void toggleRecord(int item, const QString& title);
    Q_INVOKABLE void toggleNote(const QString& path, const QString& title, const QJSValue& text);
    void forget(const QString& key);
    // The server no longer has the source: drop its entries and links.
    void removed(qint64 sourceID);
    void forgetAccount();
    // Aligns the bank with the server's list of sources; returns at once.
    void reconcile(const QList<MemoryListItem>& items);

    // The account's memory, for a finished reconciliation to be awaited in tests.
    [[nodiscard]] bool reconciling() const { return m_reconciling > 0; }

Q_SIGNALS:
    void changed();

private:
    MemoryBank();

    void touch();
    void add(const QString& key, const QString& title, const QString& text, std::optional<int> item);
    QCoro::Task<> remember(QString key, QString title, MemoryRememberRequest request, QUuid generation);
    QCoro::Task<> sendForget(Entry entry, QUuid generation);
    QCoro::Task<MemorySource> source(qint64 sourceID, qint64 start, bool full) const;
    QCoro::Task<> refreshFacts(QString key, qint64 sourceID, QString title, QUuid generation);
    static QString words(std::exception_ptr error);
    void startPolling();
    QCoro::Task<> pollLoop(QUuid generation);
    QCoro::Task<> pollQueue(QUuid generation);
    void finishJob(const QString& key, const Queued& waiting, const MemoryJob& job);
    QCoro::Task<> runReconciliation(QList<MemoryListItem> items, QUuid generation, QUuid token);
    QCoro::Task<bool> reconcileRecord(const Item& record, const QList<MemoryListItem>& items, QUuid generation,
                                      QUuid token);
    QCoro::Task<std::optional<MemorySource>> wholeText(qint64 sourceID, QUuid generation, QUuid token, bool& current);
    [[nodiscard]] bool isCurrent(const QUuid& generation, const QUuid& token) const;
    // The signed-in account's key, learnt once per account generation; nothing when the server
    // cannot say.
    QCoro::Task<std::optional<QString>> accountKey();
    // The links of every account on disk, and those of the one signed in.
    void loadLinks();
    void setLink(const QString& account, const QString& syncID, qint64 sourceID);
    void saveLinks();

    std::map<QString, Entry> m_byKey;
    QSet<QString> m_busy;
    std::map<QString, Queued> m_queued;
    // The account whose polling loop runs. A loop of an earlier account that still sleeps does
    // not hold back the next account's.
    std::optional<QUuid> m_pollingSession;
    // account → (sync id → source id), as stored.
    std::map<QString, QHash<QString, qint64>> m_links;
    QUuid m_session = QUuid::createUuid();
    QUuid m_reconciliation = QUuid::createUuid();
    QSet<qint64> m_removedSources;
    // The account the links of this generation belong to, once learnt.
    std::optional<QString> m_account;
    int m_revision = 0;
    int m_reconciling = 0;
};

} // namespace sorvel::proto

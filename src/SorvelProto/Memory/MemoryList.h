#pragma once

#include "MemoryRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the server keeps for the signed-in account: the memory sources and the open public links,
// with the removals, revocations and the export of the whole memory. Bound to the account: every
// step captures the generation and drops its outcome after forgetAccount. Main thread only.
class MemoryList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{sourceID, title, day, traces, facts, kind, queue}] in the server's order.
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY changed)
    // [{slug, title, views, url}]
    Q_PROPERTY(QVariantList shares READ shareRows NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString failure READ failureText NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    static inline const QString exportName = QStringLiteral("Память SORVEL.txt");
    static inline const QString exportTitle = QStringLiteral("Куда сохранить память");

    static MemoryList& shared();
    static MemoryList* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const QList<MemoryListItem>& items() const { return m_items; }
    [[nodiscard]] const QList<MemoryShare>& shareList() const { return m_shares; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] QVariantList itemRows() const;
    [[nodiscard]] QVariantList shareRows() const;

    Q_INVOKABLE void load();
    void forget(const MemoryListItem& item);
    void revoke(const MemoryShare& share);
    // From QML, by the row's id.
    Q_INVOKABLE void forgetSource(qint64 sourceID);
    Q_INVOKABLE void revokeLink(const QString& slug);
    Q_INVOKABLE void exportToFile();
    // The settings pages' rows: sources as {id, title, occurredAt, day, traces, facts}, links as
    // {id, title, url, views}; the ids are what forgetSource and revokeLink take, as text.
    [[nodiscard]] QVariantList settingsSources() const;
    [[nodiscard]] QVariantList settingsLinks() const;
    void forgetSource(const QString& id);
    // "Скопировать" of a link row: the address on the clipboard, and "Ссылка в буфере".
    Q_INVOKABLE void copyLink(const QString& url);
    void forgetAccount();

    // "4 мар" from a server date-time text ("2024-03-04 10:00:00" read as UTC), in the zone.
    static QString day(const std::optional<QString>& text, const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The tasks in flight, for tests to wait on.
    [[nodiscard]] int running() const { return m_running; }

Q_SIGNALS:
    void changed();

private:
    MemoryList() = default;

    QCoro::Task<> runLoad(QUuid generation);
    QCoro::Task<> runForget(MemoryListItem item, QUuid generation);
    QCoro::Task<> runRevoke(MemoryShare share, QUuid generation);
    QCoro::Task<> runExport(QUuid generation);

    QList<MemoryListItem> m_items;
    QList<MemoryShare> m_shares;
    bool m_loading = false;
    std::optional<QString> m_failure;
    bool m_loaded = false;
    QUuid m_session = QUuid::createUuid();
    int m_running = 0;
};

} // namespace sorvel::proto

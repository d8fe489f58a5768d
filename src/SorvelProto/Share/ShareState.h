#pragma once

#include "Share/ShareLinks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The user's choices for a record's public page and the outcome of the last request; creates and
// revokes pages through the application's server client and remembers each record's slug in the
// standard defaults. Main thread only.
//
// The link, created and failure belong to one record (linkItem): opening the sheet on another
// record clears them, so record B never shows or copies record A's address.
class ShareState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Case names: "summary", "transcript", "both".
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    // "asIs", "masked", "hidden".
    Q_PROPERTY(QString names READ names WRITE setNames NOTIFY namesChanged)
    Q_PROPERTY(bool withPassword READ withPassword WRITE setWithPassword NOTIFY withPasswordChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // "forever", "week", "month".
    Q_PROPERTY(QString life READ life WRITE setLife NOTIFY lifeChanged)
    Q_PROPERTY(bool created READ created NOTIFY createdChanged)
    // Empty when none.
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)
    // The record the link, created and failure are about; 0 for none.
    Q_PROPERTY(int linkItem READ linkItem NOTIFY linkChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // Rises whenever the slug store changes, so views re-read knownLink.
    Q_PROPERTY(int storeRevision READ storeRevision NOTIFY storeChanged)

public:
    static ShareState& shared();
    static ShareState* create(QQmlEngine*, QJSEngine*);

    static constexpr const char* storeKey = "sorvel.proto.shares";
    static inline const QString signedOutText =
        QStringLiteral("Публичная ссылка - часть аккаунта. Войди - и поделишься.");
    static inline const QString revokedText = QStringLiteral("Ссылка закрыта - страница больше не открывается");
    static inline const QString revokeFailedText = QStringLiteral("Сервер не подтвердил отзыв - попробуй ещё раз");
    static inline const QString copiedText = QStringLiteral("Ссылка в буфере");

    [[nodiscard]] QString content() const { return ShareLinks::contentName(m_choices.content); }
    [[nodiscard]] QString names() const { return ShareLinks::namesName(m_choices.names); }
    [[nodiscard]] bool withPassword() const { return m_choices.withPassword; }
    [[nodiscard]] QString password() const { return m_choices.password; }
    [[nodiscard]] QString life() const { return ShareLinks::lifeName(m_choices.life); }
    [[nodiscard]] bool created() const { return m_created; }
    [[nodiscard]] QString link() const { return m_link.value_or(QString()); }
    [[nodiscard]] int linkItem() const { return m_linkItem; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString failure() const { return m_failure.value_or(QString()); }
    [[nodiscard]] int storeRevision() const { return m_storeRevision; }

    void setContent(const QString& name);
    void setNames(const QString& name);
    void setWithPassword(bool on);
    void setPassword(const QString& code);
    void setLife(const QString& name);

    // The sheet opened for a record: the outcome of another record's request is cleared.
    Q_INVOKABLE void openFor(int item);
    Q_INVOKABLE void create(int item);
    Q_INVOKABLE void revoke(int item);
    // "<site>/s/<slug>" from the stored slug, or empty.
    Q_INVOKABLE QString knownLink(int item) const;
    // A new four-digit code into password.
    Q_INVOKABLE void drawCode();
    // The address on the clipboard as plain text, with its notice and tap.
    Q_INVOKABLE void copy(const QString& address);

    // The slug store as it is in the settings: record id (decimal) → slug; anything else reads empty.
    static QVariantMap slugs();
    // The site of public pages; the first use reads Info.json and the server base unless set.
    static void setSite(const QString& site);

signals:
    void contentChanged();
    void namesChanged();
    void withPasswordChanged();
    void passwordChanged();
    void lifeChanged();
    void createdChanged();
    void linkChanged();
    void busyChanged();
    void failureChanged();
    void storeChanged();

private:
    ShareState();

    QCoro::Task<> send(int item, QByteArray body, std::optional<QString> previous);
    QCoro::Task<> sendRevoke(int item, QString slug);
    // Asks the server to close a page no record points at any more; only a failure is said.
    QCoro::Task<> revokeSuperseded(QString slug);
    static void writeSlugs(const QVariantMap& slugs);
    void storeSlug(int item, const std::optional<QString>& slug);
    void setCreated(bool on);
    void setLink(std::optional<QString> link, int item);
    void setBusy(bool on);
    void setFailure(std::optional<QString> text);

    ShareLinks::Choices m_choices;
    bool m_created = false;
    std::optional<QString> m_link;
    int m_linkItem = 0;
    bool m_busy = false;
    std::optional<QString> m_failure;
    int m_storeRevision = 0;
};

} // namespace sorvel::proto

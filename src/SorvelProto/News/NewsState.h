#pragma once

#include "SorvelAPI/NewsFeed.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The product news of the add screen: the articles of the last good fetch, whether one runs, the
// last failure's text and whether the user hid the news for this run. Nothing is kept on disk.
// Main thread only.
class NewsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // One map per article: id, title, summary, bodyText, cover and destination (https or ""),
    // cardDate ("d MMMM") and sheetDate ("d MMMM yyyy"), "" without a readable date.
    Q_PROPERTY(QVariantList articles READ articleList NOTIFY articlesChanged)
    Q_PROPERTY(int count READ count NOTIFY articlesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isDismissed READ isDismissed WRITE setDismissed NOTIFY isDismissedChanged)
    // Empty when the last fetch succeeded.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using Fetch = std::function<QCoro::Task<api::NewsFeed>()>;

    static constexpr qint64 window = 300;
    static inline const QString failureText = QStringLiteral("Не удалось загрузить новости");

    // The default fetch sends the news endpoint through the application's client.
    explicit NewsState(Fetch fetch, std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    static NewsState& shared();
    static NewsState* create(QQmlEngine*, QJSEngine*);
    static Fetch defaultFetch();

    [[nodiscard]] const QList<api::NewsArticle>& articles() const { return m_articles; }
    [[nodiscard]] QVariantList articleList() const;
    [[nodiscard]] int count() const { return int(m_articles.size()); }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isDismissed() const { return m_dismissed; }
    [[nodiscard]] QString error() const { return m_error.value_or(QString()); }
    void setDismissed(bool on);

    // Dropped while a fetch runs; unforced, dropped within 300 s of the last success.
    QCoro::Task<> refresh(bool force);
    // The same for views, which do not await it.
    Q_INVOKABLE void requestRefresh(bool force);

    // Hands an article's destination to the desktop's browser; only https addresses with a host.
    Q_INVOKABLE void openDestination(const QString& address) const;

    // Grid columns for a width: (width + 14) / 224, from 1 to 3.
    Q_INVOKABLE static int columnCount(double width);
    // The show-more button's title for the count, "" when three or fewer.
    Q_INVOKABLE static QString moreTitle(int count, bool expanded);

signals:
    void articlesChanged();
    void isLoadingChanged();
    void isDismissedChanged();
    void errorChanged();

private:
    void setLoading(bool on);
    void setError(std::optional<QString> text);

    Fetch m_fetch;
    std::function<QDateTime()> m_now;
    QList<api::NewsArticle> m_articles;
    bool m_loading = false;
    bool m_dismissed = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_checkedAt;
};

} // namespace sorvel::proto

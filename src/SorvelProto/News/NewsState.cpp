/*
 * Keeps the news feed for QML: fetches it, holds the last articles received and reports loading
 * and errors through change signals. requestRefresh() starts refresh() as a detached task.
 * refresh() skips a call while another is running or, unless forced, while the last success is
 * recent; otherwise it replaces the articles or sets the error. articleList() builds its rows from
 * the held articles on each read.
 */
#include "NewsState.h"

#include "Account/AccountServices.h"
#include "News/NewsDate.h"
#include "SorvelAPI/NewsEndpoints.h"
#include "SorvelStorage/Async/Detach.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQmlEngine>
#include <QTimeZone>
#include <QVariantMap>

namespace sorvel::proto {

NewsState::NewsState(Fetch fetch, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

NewsState& NewsState::shared() {
    static NewsState* const state = new NewsState(defaultFetch());
    return *state;
}

NewsState* NewsState::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take the object as its own and delete it while C++ still
    // uses shared().
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

NewsState::Fetch NewsState::defaultFetch() {
    return []() -> QCoro::Task<api::NewsFeed> {
        const api::APIClient client = AccountServices::current().client();
        auto sending = client.send(api::NewsEndpoints::latest());
        co_return co_await sending;
    };
}

QVariantList NewsState::articleList() const {
    QVariantList list;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const api::NewsArticle& article : m_articles) {
        // A missing or unreadable date leaves both date texts empty; the article is still listed.
        const std::optional<QDateTime> date = NewsDate::read(article.publishedAt);
        list.append(QVariantMap{
            {QStringLiteral("id"), article.id},
            {QStringLiteral("title"), article.title},
            {QStringLiteral("summary"), article.summary},
            {QStringLiteral("bodyText"), article.bodyText},
            {QStringLiteral("cover"), article.coverURL() ? article.coverURL()->toString() : QString()},
            {QStringLiteral("destination"), article.destinationURL() ? article.destinationURL()->toString() : QString()},
            {QStringLiteral("cardDate"), date ? NewsDate::text(*date, false, zone) : QString()},
            {QStringLiteral("sheetDate"), date ? NewsDate::text(*date, true, zone) : QString()}});
    }
    return list;
}

void NewsState::setDismissed(bool on) {
    if (on == m_dismissed) return;
    m_dismissed = on;
    emit isDismissedChanged();
}

QCoro::Task<> NewsState::refresh(bool force) {
    if (m_loading) co_return;
    if (!force && m_checkedAt) {
        // A clock set back gives a negative age, which also waits for a forced refresh.
        const qint64 age = m_checkedAt->secsTo(m_now());
        if (age < window) co_return;
    }
    setLoading(true);
    // The object may be destroyed while the fetch is awaited, so self is checked before any member
    // is touched again.
    QPointer<NewsState> self(this);
    std::optional<api::NewsFeed> feed;
    // m_fetch() is called inside the try too, so a throw before the first await also counts as a
    // failed fetch and loading is still cleared.
    try {
        auto fetching = m_fetch();
        feed = co_await fetching;
    } catch (...) {
    }
    if (!self) co_return;
    if (feed) {
        if (feed->items != m_articles) {
            m_articles = std::move(feed->items);
            emit articlesChanged();
        }
        setError(std::nullopt);
        m_checkedAt = m_now();
    } else {
        // A failure keeps the earlier articles and the earlier check time, so it does not start a
        // new waiting window.
        setError(failureText);
    }
    setLoading(false);
}

void NewsState::requestRefresh(bool force) {
    async::detach(refresh(force), QStringLiteral("новости: обновление"), this);
}

void NewsState::openDestination(const QString& address) const {
    // StrictMode turns a malformed address into an empty URL, which then fails the scheme test.
    const QUrl url(address, QUrl::StrictMode);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()) return;
    QDesktopServices::openUrl(url);
}

int NewsState::columnCount(double width) {
    // A count of n needs a width of 224n - 14: 433 gives 1, 434 gives 2, 658 gives 3. Clamping
    // before the cast keeps very large or negative widths in range.
    const double columns = std::floor((width + 14) / 224);
    return int(std::clamp(columns, 1.0, 3.0));
}

QString NewsState::moreTitle(int count, bool expanded) {
    // Three or fewer give no title, even when expanded; 5 while collapsed gives "Показать ещё 2".
    if (count <= 3) return {};
    return expanded ? QStringLiteral("Свернуть") : QStringLiteral("Показать ещё ") + QString::number(count - 3);
}

void NewsState::setLoading(bool on) {
    if (on == m_loading) return;
    m_loading = on;
    emit isLoadingChanged();
}

void NewsState::setError(std::optional<QString> text) {
    if (text == m_error) return;
    m_error = std::move(text);
    emit errorChanged();
}

} // namespace sorvel::proto

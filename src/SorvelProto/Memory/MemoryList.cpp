/*
 * Loads the account's memory sources and open share links, offers them to QML as rows, and
 * removes, revokes or exports them through the server. Each task is detached with the current
 * m_session and compares it after its waits, so a result that arrives after forgetAccount() is
 * dropped. Running counts the tasks in flight. A single row leaves its list only once the server
 * has confirmed, and MemoryBank is told of a newly loaded list and of a removed source.
 */
#include "MemoryList.h"

#include "MemoryBank.h"
#include "MemoryRowStatus.h"
#include "MemoryServices.h"
#include "Account/AuthState.h"
#include "Journal/Trace.h"
#include "Playback/Sound.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/JsonCodec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

namespace sorvel::proto {
namespace {

using Kind = Trace::Kind;

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        return failure.userText();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
}

// Counts a task in flight for as long as it lives.
struct Running {
    // Empty once the list is destroyed; the counter is a member of the list, so the destructor
    // must not touch it then.
    QPointer<MemoryList> list;
    explicit Running(int& counter, MemoryList* owner)
        : list(owner)
        , m_counter(counter) {
        ++m_counter;
    }
    ~Running() {
        if (list) --m_counter;
    }

private:
    int& m_counter;
};

// Whole seconds and a zone are required: "2024-05-01T09:30:00+03:00" passes, a fraction or a
// missing zone gives nothing.
std::optional<QDateTime> internetDate(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    return sorvel::json::parseIsoDate(text);
}

} // namespace

MemoryList& MemoryList::shared() {
    // Created on first use and never deleted.
    static MemoryList* list = new MemoryList;
    return *list;
}

MemoryList* MemoryList::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from taking ownership of the shared object and deleting it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QVariantList MemoryList::itemRows() const {
    QVariantList rows;
    for (const MemoryListItem& item : m_items)
        rows.append(QVariantMap{{QStringLiteral("sourceID"), item.sourceID},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("day"), day(item.occurredAt)},
                                {QStringLiteral("traces"), item.traces},
                                {QStringLiteral("facts"), MemoryRowStatus::factCount(item.traces)},
                                {QStringLiteral("kind"), item.kind.value_or(QString())},
                                {QStringLiteral("queue"), item.queue.value_or(QString())}});
    return rows;
}

QVariantList MemoryList::shareRows() const {
    QVariantList rows;
    for (const MemoryShare& share : m_shares)
        rows.append(QVariantMap{{QStringLiteral("slug"), share.slug},
                                {QStringLiteral("title"), share.title},
                                {QStringLiteral("views"), share.views},
                                {QStringLiteral("url"), share.url}});
    return rows;
}

void MemoryList::load() {
    // One load at a time. m_loading is cleared by runLoad, or by forgetAccount when the account
    // changes under it.
    if (m_loading) return;
    const AuthState& auth = AuthState::shared();
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) return;
    m_loading = true;
    m_failure.reset();
    Q_EMIT changed();
    async::detach(runLoad(m_session), QStringLiteral("память: список"), this);
}

// The sources decide the outcome: if they fail, the load fails with a message, while failed links
// only leave the link list empty.
QCoro::Task<> MemoryList::runLoad(QUuid generation) {
    Running running(m_running, this);
    QPointer<MemoryList> self(this);
    const api::APIClient client = MemoryServices::current().client();
    // Both at once; the links are joined after the sources.
    auto sources = client.send(MemoryEndpoints::list());
    auto links = client.send(MemoryEndpoints::shares());
    MemoryItemsDTO listed;
    std::exception_ptr error;
    try {
        listed = co_await sources;
    } catch (...) {
        error = std::current_exception();
    }
    if (error || !self || m_session != generation) {
        // After an account change m_loading belongs to the new account, so an old run leaves it
        // and the failure text alone.
        if (error && self && m_session == generation) {
            m_loading = false;
            m_failure = describe(error);
            Q_EMIT changed();
        }
        // The links request finishes unread.
        try {
            co_await links;
        } catch (...) {
        }
        co_return;
    }
    // Shown before the links are in; m_loading stays true until both are done.
    m_items = QList<MemoryListItem>(listed.items.cbegin(), listed.items.cend());
    Q_EMIT changed();
    MemoryBank::shared().reconcile(m_items);
    QList<MemoryShare> open;
    bool linksRead = true;
    try {
        const MemorySharesDTO shares = co_await links;
        for (const MemoryShare& share : shares.items)
            if (!share.revoked) open.append(share);
    } catch (...) {
        linksRead = false;
    }
    // The account can also change while the links are awaited.
    if (!self || m_session != generation) co_return;
    m_shares = linksRead ? open : QList<MemoryShare>();
    m_loaded = true;
    m_loading = false;
    Q_EMIT changed();
}

QVariantList MemoryList::settingsSources() const {
    QVariantList rows;
    for (const MemoryListItem& item : m_items)
        rows.append(QVariantMap{{QStringLiteral("id"), QString::number(item.sourceID)},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("occurredAt"), item.occurredAt.value_or(QString())},
                                {QStringLiteral("day"), day(item.occurredAt)},
                                {QStringLiteral("traces"), item.traces},
                                {QStringLiteral("facts"), MemoryRowStatus::factCount(item.traces)}});
    return rows;
}

QVariantList MemoryList::settingsLinks() const {
    QVariantList rows;
    for (const MemoryShare& share : m_shares)
        rows.append(QVariantMap{{QStringLiteral("id"), share.slug},
                                {QStringLiteral("title"), share.title},
                                {QStringLiteral("url"), share.url},
                                {QStringLiteral("views"), share.views}});
    return rows;
}

void MemoryList::forgetSource(const QString& id) {
    bool ok = false;
    const qint64 sourceID = id.toLongLong(&ok);
    // Ids come from settingsSources as decimal text; anything that is no number is ignored.
    if (ok) forgetSource(sourceID);
}

void MemoryList::copyLink(const QString& url) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(url);
    }
    TransientNotice::show(QStringLiteral("Ссылка в буфере"));
}

// An id that is no longer listed does nothing.
void MemoryList::forgetSource(qint64 sourceID) {
    for (const MemoryListItem& item : m_items)
        if (item.sourceID == sourceID) return forget(item);
}

void MemoryList::revokeLink(const QString& slug) {
    for (const MemoryShare& share : m_shares)
        if (share.slug == slug) return revoke(share);
}

void MemoryList::forget(const MemoryListItem& item) {
    async::detach(runForget(item, m_session), QStringLiteral("память: удаление источника"), this);
}

// Takes the item by value because the row it came from can leave m_items while the request runs.
QCoro::Task<> MemoryList::runForget(MemoryListItem item, QUuid generation) {
    Running running(m_running, this);
    QPointer<MemoryList> self(this);
    bool succeeded = true;
    try {
        auto sending = MemoryServices::current().client().send(MemoryEndpoints::forget(item.sourceID));
        co_await sending;
    } catch (...) {
        succeeded = false;
    }
    if (!self || m_session != generation) co_return;
    if (!succeeded) {
        TransientNotice::show(QStringLiteral("Сервер не подтвердил удаление - попробуй ещё раз"));
        co_return;
    }
    // Found by id rather than position: the list may have been loaded anew during the request.
    m_items.removeIf([&](const MemoryListItem& listed) { return listed.sourceID == item.sourceID; });
    Q_EMIT changed();
    MemoryBank::shared().removed(item.sourceID);
    TransientNotice::show(QStringLiteral("Убрано из памяти: ") + item.title);
    Trace::write(Kind::action, QStringLiteral("память: убран источник %1").arg(item.sourceID));
    Sound::remove.play();
}

void MemoryList::revoke(const MemoryShare& share) {
    async::detach(runRevoke(share, m_session), QStringLiteral("ссылка: отзыв"), this);
}

// Same course as runForget, with the slug as the identity; the bank is not told, since it keeps no
// share links.
QCoro::Task<> MemoryList::runRevoke(MemoryShare share, QUuid generation) {
    Running running(m_running, this);
    QPointer<MemoryList> self(this);
    bool succeeded = true;
    try {
        auto sending = MemoryServices::current().client().send(MemoryEndpoints::revoke(share.slug));
        co_await sending;
    } catch (...) {
        succeeded = false;
    }
    // A previous account's revoke says nothing under the next one.
    if (!self || m_session != generation) co_return;
    if (!succeeded) {
        TransientNotice::show(QStringLiteral("Сервер не подтвердил отзыв - попробуй ещё раз"));
        co_return;
    }
    m_shares.removeIf([&](const MemoryShare& listed) { return listed.slug == share.slug; });
    Q_EMIT changed();
    TransientNotice::show(QStringLiteral("Ссылка закрыта - страница больше не открывается"));
    Trace::write(Kind::action, QStringLiteral("ссылка: отозвана ") + share.slug + QStringLiteral(" из настроек"));
    Sound::remove.play();
}

void MemoryList::exportToFile() {
    async::detach(runExport(m_session), QStringLiteral("память: выгрузка"), this);
}

// Downloads first and asks for the path second, so a failed download opens no dialog. The account
// is checked after each of the two waits.
QCoro::Task<> MemoryList::runExport(QUuid generation) {
    Running running(m_running, this);
    QPointer<MemoryList> self(this);
    QByteArray bytes;
    bool succeeded = true;
    try {
        auto fetching = MemoryServices::current().client().send(MemoryEndpoints::exportAll());
        bytes = (co_await fetching).data;
    } catch (...) {
        succeeded = false;
    }
    // No dialog opens with the previous account's memory.
    if (!self || m_session != generation) co_return;
    if (!succeeded) {
        TransientNotice::show(QStringLiteral("Сервер не отдал выгрузку - попробуй ещё раз"));
        co_return;
    }
    auto choosing = MemoryServices::current().chooseSaveFile(exportName, exportTitle);
    const std::optional<QString> path = co_await choosing;
    // The dialog can stay open across an account change. No path ends the export without a notice.
    if (!self || m_session != generation || !path) co_return;
    // Unbuffered, so a short write (a full disk, a size limit) is seen here rather than lost in a
    // flush that reports success; the old file is replaced only by a complete new one.
    QSaveFile file(*path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // write() returns the number of bytes taken, or -1 on an error; a short count and -1 both
    // differ from size() and cancel the file, which leaves an existing one in place.
    if (written && file.write(bytes) != bytes.size()) {
        written = false;
        file.cancelWriting();
    }
    written = written && file.commit();
    if (!written) {
        TransientNotice::show(QStringLiteral("Файл не записался: ") + file.errorString());
        co_return;
    }
    TransientNotice::show(QStringLiteral("Память сохранена в файл"));
    Trace::write(Kind::action, QStringLiteral("память: выгружена в файл, байт %1").arg(bytes.size()));
}

void MemoryList::forgetAccount() {
    // The new id makes the tasks still running drop their results.
    m_session = QUuid::createUuid();
    // An old runLoad no longer clears this, so without the reset the next account's load() would
    // return at its guard. m_running is left alone: each task takes itself off.
    m_loading = false;
    m_items.clear();
    m_shares.clear();
    m_failure.reset();
    m_loaded = false;
    Q_EMIT changed();
}

// Day and short month in the given zone: "2024-05-01 22:30:00Z" becomes "2 мая" at UTC+3 and "1
// мая" in UTC. Missing text gives an empty string; text that does not parse gives its first ten
// characters.
QString MemoryList::day(const std::optional<QString>& text, const QTimeZone& zone) {
    if (!text) return {};
    QString replaced = *text;
    replaced.replace(QLatin1Char(' '), QLatin1Char('T'));
    std::optional<QDateTime> parsed = internetDate(replaced);
    // Second try for text with a fraction or without a zone: the first 19 characters are date and
    // time to the second, read as UTC. "2024-05-01 12:30:45.5" becomes "2024-05-01T12:30:45Z".
    if (!parsed) parsed = internetDate(replaced.left(19) + QLatin1Char('Z'));
    if (!parsed) return text->left(10);
    static const char* const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                         "июл", "авг", "сен", "окт", "ноя", "дек"};
    const QDate date = parsed->toTimeZone(zone).date();
    if (!date.isValid()) return {};
    // month() runs from 1 to 12 and the table from 0, so May (5) takes index 4.
    return QString::number(date.day()) + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]);
}

} // namespace sorvel::proto

/*
 * Runs the create and revoke requests for public pages and keeps the sheet's state in step with
 * their outcome. A create encodes the current choices, then a detached coroutine stores the
 * returned slug, publishes the link and closes the page the record had before. A revoke forgets
 * the slug once the page is gone. The slug map is read from the defaults whenever it is needed
 * rather than held in a member, so both requests and the known links work from the same data. The
 * outcome fields change through setters that signal only on a real change.
 */
#include "ShareState.h"

#include "Account/AccountServices.h"
#include "Account/AuthState.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Playback/Sound.h"
#include "Services/TransientNotice.h"
#include "Services/BackendClient.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

namespace sorvel::proto {
namespace {

std::optional<QString>& siteOverride() {
    static std::optional<QString> site;
    return site;
}

// Resolves the site on first use and keeps it, so a later change of the server base does not reach
// links built here; setSite replaces the kept value at any time.
QString pageSite() {
    if (!siteOverride()) siteOverride() = ShareLinks::site(AppInfo::main(), Backend::baseURL());
    return *siteOverride();
}

// Needs a non-null exception, as rethrowing a null one is undefined. The handler for SorvelError
// stands first because the first match wins, and a failure without a user text falls back to its
// trace text.
QString userText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        const QString text = failure.userText();
        return text.isEmpty() ? failure.traceText() : text;
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

// A page is gone when the server closed it now or had closed it before.
bool pageGone(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        // Only a 404 counts as gone; any other status or kind of error leaves it open whether the
        // page still exists.
        return failure.kind() == api::APIError::Case::httpStatus && failure.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

} // namespace

ShareState::ShareState() {
    // A code is drawn up front, so password already has one when the user turns protection on.
    m_choices.password = ShareLinks::drawCode();
}

ShareState& ShareState::shared() {
    // Allocated once and not deleted, so no destructor runs at exit while detached work or QML may
    // still refer to it.
    static ShareState* const state = new ShareState();
    return *state;
}

ShareState* ShareState::create(QQmlEngine*, QJSEngine*) {
    // Without C++ ownership the QML engine could delete the object that shared() goes on handing
    // out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void ShareState::setSite(const QString& site) {
    siteOverride() = site;
}

void ShareState::setContent(const QString& name) {
    const auto value = ShareLinks::contentNamed(name);
    // A name that contentNamed does not know is ignored: the old choice stays and no signal goes
    // out. The other setters that take a case name do the same.
    if (!value || *value == m_choices.content) return;
    m_choices.content = *value;
    emit contentChanged();
}

void ShareState::setNames(const QString& name) {
    const auto value = ShareLinks::namesNamed(name);
    if (!value || *value == m_choices.names) return;
    m_choices.names = *value;
    emit namesChanged();
}

void ShareState::setWithPassword(bool on) {
    if (on == m_choices.withPassword) return;
    m_choices.withPassword = on;
    emit withPasswordChanged();
}

void ShareState::setPassword(const QString& code) {
    if (code == m_choices.password) return;
    m_choices.password = code;
    emit passwordChanged();
}

void ShareState::setLife(const QString& name) {
    const auto value = ShareLinks::lifeNamed(name);
    if (!value || *value == m_choices.life) return;
    m_choices.life = *value;
    emit lifeChanged();
}

void ShareState::drawCode() {
    setPassword(ShareLinks::drawCode());
}

void ShareState::openFor(int item) {
    if (item == m_linkItem) return;
    // Cleared before the link moves, so a handler of linkChanged does not find created still true
    // for the new record.
    setCreated(false);
    setLink(std::nullopt, item);
    setFailure(std::nullopt);
}

QVariantMap ShareState::slugs() {
    const QVariant stored = UserDefaults::standard()->value(QLatin1String(storeKey));
    if (stored.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap map = stored.toMap();
    // One value that is not a string makes the whole map read as empty, so callers can use
    // toString on what they find without checking types.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().typeId() != QMetaType::QString) return {};
    return map;
}

void ShareState::writeSlugs(const QVariantMap& slugs) {
    auto settings = UserDefaults::standard();
    settings->setValue(QLatin1String(storeKey), slugs);
    UserDefaults::sync(*settings);
}

// Rewrites the whole map for one record: a slug is inserted under the decimal id, replacing an
// earlier one, and nullopt removes the key. The revision rises after the write, so a view that
// reacts to storeChanged already reads the new map.
void ShareState::storeSlug(int item, const std::optional<QString>& slug) {
    QVariantMap map = slugs();
    if (slug)
        map.insert(QString::number(item), *slug);
    else
        map.remove(QString::number(item));
    writeSlugs(map);
    ++m_storeRevision;
    emit storeChanged();
}

QString ShareState::knownLink(int item) const {
    const QString slug = slugs().value(QString::number(item)).toString();
    // The form is checked again on reading, since the settings may hold a value that did not come
    // through send.
    if (!ShareLinks::isStorableSlug(slug)) return {};
    return ShareLinks::publicLink(pageSite(), slug);
}

void ShareState::create(int item) {
    // One create at a time: a second call while one is in flight does nothing, not even move the
    // sheet to its record.
    if (m_busy) return;
    const AuthState& auth = AuthState::shared();
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) {
        openFor(item);
        setFailure(signedOutText);
        return;
    }
    // For the record already open this clears nothing, which is why the failure of an earlier try
    // is reset separately below.
    openFor(item);
    setBusy(true);
    setFailure(std::nullopt);
    const Library& library = Library::shared();
    const std::optional<Item> record = library.item(item);
    const QString title = record ? record->title : QString();
    QByteArray encoded;
    try {
        // The body is encoded before the coroutine starts, so edits made to the choices while the
        // request runs do not alter what is sent.
        encoded = api::APIJSONEncoder::dump(ShareLinks::body(title, library.turns(item), library.summary(item), m_choices));
    } catch (...) {
        setBusy(false);
        setFailure(userText(std::current_exception()));
        Trace::write(Trace::Kind::failure, QStringLiteral("ссылка: не создалась - ") + failure());
        return;
    }
    // Read now because send overwrites this entry with the new slug, after which the old page
    // could no longer be found.
    const QString previous = slugs().value(QString::number(item)).toString();
    async::detach(send(item, std::move(encoded), previous.isEmpty() ? std::nullopt : std::optional(previous)),
                  QStringLiteral("ссылка: создание"), this);
}

// Takes its arguments by value, since the coroutine outlives the call that started it.
QCoro::Task<> ShareState::send(int item, QByteArray body, std::optional<QString> previous) {
    QPointer<ShareState> self(this);
    std::optional<WireMade> made;
    std::exception_ptr failed;
    try {
        auto endpoint = ShareLinks::createEndpoint(std::move(body));
        const api::APIClient client = AccountServices::current().client();
        auto sending = client.send(std::move(endpoint));
        made = co_await sending;
        // A slug of the wrong form is turned into a decoding failure here, before it can reach the
        // store or an address.
        if (!ShareLinks::isStorableSlug(made->slug))
            throw api::APIError::decoding(QStringLiteral("share slug of an unexpected form"));
    } catch (...) {
        failed = std::current_exception();
    }
    // The object may have gone during the wait; no member is touched before this check, which is
    // why the exception is only kept in the handler above.
    if (!self) co_return;
    setBusy(false);
    if (failed) {
        const QString text = userText(failed);
        // The failure is shown only if the sheet is still on this record; the journal gets it in
        // either case.
        if (m_linkItem == item) setFailure(text);
        Trace::write(Trace::Kind::failure, QStringLiteral("ссылка: не создалась - ") + text);
        co_return;
    }
    storeSlug(item, made->slug);
    // The link is set before created, so a handler of createdChanged can already read the address.
    setLink(made->url, item);
    setCreated(true);
    Trace::write(Trace::Kind::action, QStringLiteral("ссылка: создана ") + made->slug);
    Sound::ready.play();
    // The earlier page of this record would stay public with no way left to close it.
    if (previous && *previous != made->slug)
        async::detach(revokeSuperseded(*previous), QStringLiteral("ссылка: отзыв прежней"), this);
}

// With no stored slug there is nothing to ask the server, so only the sheet's own outcome is
// cleared. Otherwise the slug is read here and passed on by value.
void ShareState::revoke(int item) {
    const QString slug = slugs().value(QString::number(item)).toString();
    if (slug.isEmpty()) {
        if (m_linkItem == item) {
            setCreated(false);
            setLink(std::nullopt, item);
        }
        return;
    }
    async::detach(sendRevoke(item, slug), QStringLiteral("ссылка: отзыв"), this);
}

QCoro::Task<> ShareState::sendRevoke(int item, QString slug) {
    QPointer<ShareState> self(this);
    std::exception_ptr failed;
    try {
        auto endpoint = ShareLinks::revokeEndpoint(slug);
        const api::APIClient client = AccountServices::current().client();
        auto sending = client.send(std::move(endpoint));
        co_await sending;
    } catch (...) {
        failed = std::current_exception();
    }
    if (!self) co_return;
    // A 404 passes as success: if the page was closed earlier, the stored slug is dropped just as
    // after a confirmed revoke.
    if (failed && !pageGone(failed)) {
        // The page is still public: keep its slug so that the next try can close it.
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("ссылка: не отозвана ") + slug + QStringLiteral(" - ") + userText(failed));
        TransientNotice::show(revokeFailedText);
        co_return;
    }
    storeSlug(item, std::nullopt);
    // The sheet may have moved to another record during the request, and that record's link must
    // stay.
    if (m_linkItem == item) {
        setCreated(false);
        setLink(std::nullopt, item);
    }
    TransientNotice::show(revokedText);
    Trace::write(Trace::Kind::action, QStringLiteral("ссылка: отозвана ") + slug);
    Sound::remove.play();
}

// Touches no member, so unlike the other two coroutines it needs no guard on the object after the
// wait. The store already holds the newer slug and is left alone.
QCoro::Task<> ShareState::revokeSuperseded(QString slug) {
    std::exception_ptr failed;
    try {
        auto endpoint = ShareLinks::revokeEndpoint(slug);
        const api::APIClient client = AccountServices::current().client();
        auto sending = client.send(std::move(endpoint));
        co_await sending;
    } catch (...) {
        failed = std::current_exception();
    }
    if (!failed || pageGone(failed)) {
        Trace::write(Trace::Kind::action, QStringLiteral("ссылка: отозвана ") + slug);
        co_return;
    }
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("ссылка: прежняя не отозвана ") + slug + QStringLiteral(" - ") + userText(failed));
}

void ShareState::copy(const QString& address) {
    // Returns before the clipboard is cleared, so an empty address does not cost the user what was
    // there.
    if (address.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(address);
    TransientNotice::show(copiedText);
    Sound::pause.tap();
}

void ShareState::setCreated(bool on) {
    if (on == m_created) return;
    m_created = on;
    emit createdChanged();
}

void ShareState::setLink(std::optional<QString> link, int item) {
    // Link and record share one signal, so both are compared and both are set before it goes out.
    // Moving from record 3 to record 5 with no link on either still notifies.
    if (link == m_link && item == m_linkItem) return;
    m_link = std::move(link);
    m_linkItem = item;
    emit linkChanged();
}

void ShareState::setBusy(bool on) {
    if (on == m_busy) return;
    m_busy = on;
    emit busyChanged();
}

void ShareState::setFailure(std::optional<QString> text) {
    if (text == m_failure) return;
    m_failure = std::move(text);
    emit failureChanged();
}

} // namespace sorvel::proto

/*
 * Opens web pages and support contacts from build settings and passes other account actions to
 * hooks or to the auth state. Addresses are read through setting(), checked by webLink or
 * mailLink, and only then handed to the desktop. The contact list is rebuilt on each call, so a
 * row number stays meaningful as long as the order in contactList is unchanged.
 */
#include "AccountActions.h"

#include "AccountServices.h"
#include "AuthState.h"
#include "SorvelStorage/AppInfo.h"

#include <QDesktopServices>
#include <QJSEngine>

namespace sorvel::proto {

AccountActions& AccountActions::shared() {
    // Allocated once and not deleted, so no destructor runs during static teardown at exit.
    static AccountActions* actions = new AccountActions;
    return *actions;
}

AccountActions* AccountActions::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take ownership of the singleton and delete it along with
    // itself, leaving shared() dangling.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

std::optional<QUrl> AccountActions::webLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // User info is refused because text before an "@" can pass for the host name.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> AccountActions::mailLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto")) return std::nullopt;
    const QString address = url.path();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Requires exactly one "@" with text on both sides. For "a@b" the index is 1 and passes; "@b"
    // gives 0, "a@" gives the last index, and a missing "@" gives -1.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1 ||
        address.contains(QLatin1Char('/')) || address.contains(QLatin1Char(' ')))
        return std::nullopt;
    return url;
}

std::optional<QUrl> AccountActions::websitePage(const QString& base, const QString& path) {
    std::optional<QUrl> site = webLink(base);
    // A query or fragment on the base would end up after the appended path, so such a base is
    // refused.
    if (!site || !site->query().isEmpty() || !site->fragment().isEmpty()) return std::nullopt;
    QString root = site->path();
    // Avoids a double slash: base path "/ru/" becomes "/ru", and with "/help" the result is
    // "/ru/help". The path argument has to bring its own leading slash.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    site->setPath(root + path);
    return site;
}

QString AccountActions::setting(const QString& key) const {
    // An override replaces the settings as a whole: a key missing from it yields an empty string,
    // not the value from AppInfo.
    return (m_info ? *m_info : AppInfo::main()).value(key).toString();
}

void AccountActions::setInfo(std::optional<QVariantMap> info) {
    m_info = std::move(info);
    Q_EMIT infoChanged();
}

// The order is shared with QML: openContact takes an index into this list.
QList<AccountActions::Contact> AccountActions::contactList() const {
    return {
        {QStringLiteral("Написать в Телеграм"), QStringLiteral("paperplane"),
         setting(QStringLiteral("SorvelSupportTelegramURL"))},
        {QStringLiteral("Написать на почту"), QStringLiteral("envelope"),
         setting(QStringLiteral("SorvelSupportEmailURL")), true},
        {QStringLiteral("Канал SORVEL"), QStringLiteral("megaphone"),
         setting(QStringLiteral("SorvelNewsChannelURL"))},
        {QStringLiteral("Сайт и справка"), QStringLiteral("questionmark.circle"),
         setting(QStringLiteral("SorvelHelpURL"))},
    };
}

QVariantList AccountActions::contacts() const {
    QVariantList rows;
    for (const Contact& contact : contactList())
        rows.append(QVariantMap{{QStringLiteral("title"), contact.title},
                                {QStringLiteral("icon"), contact.icon},
                                {QStringLiteral("url"), contact.url}});
    return rows;
}

bool AccountActions::openPage(const QString& path) const {
    const std::optional<QUrl> page = websitePage(setting(QStringLiteral("SorvelWebsiteURL")), path);
    // False when the address was refused, in which case nothing is opened, or when the desktop did
    // not take it.
    return page && QDesktopServices::openUrl(*page);
}

bool AccountActions::openContact(int row) const {
    const QList<Contact> rows = contactList();
    if (row < 0 || row >= rows.size()) return false;
    const Contact& contact = rows.at(row);
    const std::optional<QUrl> link = contact.mail ? mailLink(contact.url) : webLink(contact.url);
    return link && QDesktopServices::openUrl(*link);
}

void AccountActions::reportProblem() const {
    // The sound below plays even when no hook is set.
    if (const auto& open = AccountHooks::shared().openProblemReport) open();
    tap(QStringLiteral("timeline_day_open"));
}

void AccountActions::requireAccount() const {
    AuthState& auth = AuthState::shared();
    // Cleared before the phase changes, so whoever reacts to the new phase already finds the flag
    // off.
    auth.setLocalOnly(false);
    auth.setPhase(AppPhase::signedOut());
}

void AccountActions::tap(const QString& sound) const {
    if (const auto& hook = AccountHooks::shared().tapSound) hook(sound);
}

} // namespace sorvel::proto

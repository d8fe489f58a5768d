#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the account views do outside themselves: the website's pages and the support contacts
// opened in the desktop's handler, the problem report opened from the support panel, and the way
// from work without an account to the sign-in screen. The addresses are build settings in
// Info.json. Main thread.
class AccountActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The support panel's contact rows, in order: {title, icon, url}.
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY infoChanged)

public:
    struct Contact {
        QString title;
        QString icon;
        QString url;
        // The e-mail row takes a mailto link, every other row https only.
        bool mail = false;
    };

    static AccountActions& shared();
    static AccountActions* create(QQmlEngine*, QJSEngine*);

    // A link that may be opened: https with a host; for mail, a mailto with an address.
    static std::optional<QUrl> webLink(const QString& text);
    static std::optional<QUrl> mailLink(const QString& text);
    // The page at path on the website base; nothing when the base is no https address.
    static std::optional<QUrl> websitePage(const QString& base, const QString& path);

    [[nodiscard]] QList<Contact> contactList() const;
    [[nodiscard]] QVariantList contacts() const;
    // The build's settings in place of Info.json (tests only).
    void setInfo(std::optional<QVariantMap> info);

    // Whether a link was handed to the desktop.
    Q_INVOKABLE bool openPage(const QString& path) const;
    // The contact row's link, by its place in the list.
    Q_INVOKABLE bool openContact(int row) const;
    // Clears the last report's result and opens the problem report card, with its tap.
    Q_INVOKABLE void reportProblem() const;
    // Leaves work without an account for the sign-in screen.
    Q_INVOKABLE void requireAccount() const;
    Q_INVOKABLE void tap(const QString& sound) const;

Q_SIGNALS:
    void infoChanged();

private:
    AccountActions() = default;
    [[nodiscard]] QString setting(const QString& key) const;

    std::optional<QVariantMap> m_info;
};

} // namespace sorvel::proto

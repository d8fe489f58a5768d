#pragma once

#include "Launch/AppPermission.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The start-up permissions: once per launch, as soon as the shell allows it, reads all five,
// shows the permissions screen when something is missing and asks for each undecided one in turn;
// every activation reads them again. Nothing is kept between launches. Main thread only.
class StartupPermissions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while the permission screen is to be shown.
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY changed)
    Q_PROPERTY(bool allAuthorized READ allAuthorized NOTIFY changed)
    // The screen's rows: identifier, name, reason, status text and whether it offers its button.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The sentence "Открыть настройки" showed last; empty before.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    static StartupPermissions& shared();
    static StartupPermissions* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit StartupPermissions(AppPermissionClient client, QObject* parent = nullptr);
    ~StartupPermissions() override;

    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    [[nodiscard]] bool isRequesting() const { return m_isRequesting; }
    [[nodiscard]] std::optional<AppPermission> requesting() const { return m_requesting; }
    [[nodiscard]] std::optional<AppPermissionStatus> status(AppPermission permission) const;
    [[nodiscard]] bool allAuthorized() const;
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString notice() const { return m_notice; }

    // Acts once per launch; later calls do nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    // Hides the screen unless the requests are running.
    Q_INVOKABLE void dismiss();
    // What the user can do about the row: its sentence, as no settings pane exists to open.
    Q_INVOKABLE void openSettings(const QString& identifier);

    [[nodiscard]] bool started() const { return m_started; }
    // Replaces the desktop (tests whose world has everything granted, or a scripted one).
    void setClient(AppPermissionClient client) { m_client = std::move(client); }

    // The row's texts.
    static QString name(AppPermission permission);
    static QString reason(AppPermission permission);
    static QString statusText(std::optional<AppPermissionStatus> status, bool requesting);

Q_SIGNALS:
    void isPresentedChanged();
    void changed();

private:
    QCoro::Task<> requestAll();
    void store(AppPermission permission, AppPermissionStatus status);

    AppPermissionClient m_client;
    std::map<AppPermission, AppPermissionStatus> m_statuses;
    bool m_isPresented = false;
    bool m_isRequesting = false;
    std::optional<AppPermission> m_requesting;
    bool m_started = false;
    QString m_notice;
    // Set when the instance goes, so a request that answers late changes nothing.
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace sorvel::proto

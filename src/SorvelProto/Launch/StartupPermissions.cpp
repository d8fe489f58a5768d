/*
 * Keeps the last known status of each permission and drives the screen that lists them. start()
 * fills the map through refresh(), and when something is missing it shows the screen and launches
 * requestAll(), a coroutine that waits for one answer at a time. Both write through store(), which
 * signals only real changes, and rows() turns the map into what QML draws. While m_isRequesting is
 * set, neither refresh() nor dismiss() hides the screen.
 */
#include "Launch/StartupPermissions.h"

#include <QJSEngine>
#include <QVariantMap>

namespace sorvel::proto {

// Built on the first call, so warmUp() runs once and before the live client is made. The instance
// is never deleted, so the reference stays valid until the process ends.
StartupPermissions& StartupPermissions::shared() {
    static StartupPermissions* permissions = [] {
        AppPermissionProbe::warmUp();
        return new StartupPermissions(AppPermissionClient::live());
    }();
    return *permissions;
}

StartupPermissions* StartupPermissions::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take the returned object as its own and delete it with
    // itself, leaving shared() with a dangling pointer.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

StartupPermissions::StartupPermissions(AppPermissionClient client, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client)) {}

// The flag outlives the object, because a suspended requestAll() holds its own share of it.
StartupPermissions::~StartupPermissions() {
    *m_gone = true;
}

void StartupPermissions::setPresented(bool presented) {
    if (m_isPresented == presented) return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

// An empty result means "not read yet", which differs from a stored notDetermined.
std::optional<AppPermissionStatus> StartupPermissions::status(AppPermission permission) const {
    const auto found = m_statuses.find(permission);
    if (found == m_statuses.end()) return std::nullopt;
    return found->second;
}

// A permission that was never read counts as missing, so this is false until the first refresh().
bool StartupPermissions::allAuthorized() const {
    for (AppPermission permission : allAppPermissions)
        if (status(permission) != AppPermissionStatus::authorized) return false;
    return true;
}

void StartupPermissions::store(AppPermission permission, AppPermissionStatus value) {
    // An empty optional equals no status, so the first reading is stored and signalled even when
    // it is notDetermined.
    if (status(permission) == value) return;
    m_statuses[permission] = value;
    Q_EMIT changed();
}

void StartupPermissions::start() {
    if (m_started) return;
    // Set before refresh(), whose signals could lead a listener back into start().
    m_started = true;
    refresh();
    if (allAuthorized()) return;
    setPresented(true);
    // Must be set before requestAll() runs, or a refresh() in between could hide the screen.
    m_isRequesting = true;
    Q_EMIT changed();
    // A QCoro task starts at once and runs to its first suspension; dropping the handle does not
    // cancel it.
    auto running = requestAll();
    Q_UNUSED(running);
}

QCoro::Task<> StartupPermissions::requestAll() {
    // This copy lives in the coroutine's frame. After the wait the object may be gone, so the copy
    // has to be tested before any member is touched.
    const std::shared_ptr<bool> gone = m_gone;
    for (AppPermission permission : allAppPermissions) {
        const std::optional<AppPermissionStatus> now = status(permission);
        // The status is looked up when the permission's turn comes, so one that refresh() settled
        // during an earlier wait is not asked for again. One that was never read is asked for.
        if (now && *now != AppPermissionStatus::notDetermined) continue;
        m_requesting = permission;
        Q_EMIT changed();
        auto asking = m_client.request(permission);
        const AppPermissionStatus answer = co_await asking;
        if (*gone) co_return;
        store(permission, answer);
        // Called after any answer to this request, a refusal included, while refresh() calls it
        // only when the granted state flips.
        if (permission == AppPermission::accessibility && m_client.accessibilityChanged)
            m_client.accessibilityChanged();
    }
    m_requesting.reset();
    m_isRequesting = false;
    Q_EMIT changed();
    // After a refusal the screen stays up, so the user can still read the rows and use their
    // buttons.
    if (allAuthorized()) setPresented(false);
}

void StartupPermissions::refresh() {
    // Taken before the loop overwrites the map, so that comparing it with trustedNow shows a grant
    // or a withdrawal made since the last reading.
    const bool trusted = status(AppPermission::accessibility) == AppPermissionStatus::authorized;
    for (AppPermission permission : allAppPermissions) {
        const AppPermissionStatus read = m_client.status(permission);
        const std::optional<AppPermissionStatus> held = status(permission);
        // A restart stays needed; a refusal is not forgotten by a probe that cannot see refusals.
        if (held == AppPermissionStatus::restartRequired) continue;
        // Other changes pass: a held denied becomes authorized once the probe reads that, and a
        // held authorized can fall back to denied.
        if (held == AppPermissionStatus::denied && read == AppPermissionStatus::notDetermined) continue;
        store(permission, read);
    }
    const bool trustedNow = status(AppPermission::accessibility) == AppPermissionStatus::authorized;
    if (trusted != trustedNow && m_client.accessibilityChanged) m_client.accessibilityChanged();
    // While requests run, requestAll() does the hiding itself after the last answer.
    if (!m_isRequesting && allAuthorized()) setPresented(false);
}

void StartupPermissions::dismiss() {
    if (!m_isRequesting) setPresented(false);
}

void StartupPermissions::openSettings(const QString& name) {
    // The argument is a row's identifier, not its displayed name; an unknown one is ignored.
    const std::optional<AppPermission> permission = appPermissionFrom(name);
    if (!permission) return;
    m_client.openSettings(*permission);
    const QString sentence = AppPermissionProbe::sentence(
        *permission, status(*permission).value_or(AppPermissionStatus::notDetermined));
    // An empty or repeated sentence leaves the earlier notice standing and signals nothing.
    if (sentence.isEmpty() || sentence == m_notice) return;
    m_notice = sentence;
    Q_EMIT changed();
}

QString StartupPermissions::name(AppPermission permission) {
    // There is no default label, so a compiler can warn when a new permission has no text here;
    // the empty return serves values outside the enum.
    switch (permission) {
    case AppPermission::microphone:
        return QStringLiteral("Микрофон");
    case AppPermission::systemAudio:
        return QStringLiteral("Запись экрана и системного аудио");
    case AppPermission::calendars:
        return QStringLiteral("Календари");
    case AppPermission::contacts:
        return QStringLiteral("Контакты");
    case AppPermission::accessibility:
        return QStringLiteral("Управление клавиатурой");
    }
    return {};
}

QString StartupPermissions::reason(AppPermission permission) {
    switch (permission) {
    case AppPermission::microphone:
        return QStringLiteral("Для диктовки и записи твоего голоса.");
    case AppPermission::systemAudio:
        return QStringLiteral("Для записи звука встречи из других программ.");
    case AppPermission::calendars:
        return QStringLiteral("Для встреч и задач из календарей этого компьютера.");
    case AppPermission::contacts:
        return QStringLiteral("Для фотографий участников из твоих контактов.");
    case AppPermission::accessibility:
        return QStringLiteral("Для горячей клавиши и автоматической вставки диктовки в поле с курсором.");
    }
    return {};
}

QString StartupPermissions::statusText(std::optional<AppPermissionStatus> status, bool requesting) {
    // A running request hides the held status. Otherwise an unread permission gets the same text
    // as an undecided one.
    if (requesting) return QStringLiteral("Запрашиваю…");
    switch (status.value_or(AppPermissionStatus::notDetermined)) {
    case AppPermissionStatus::notDetermined:
        return QStringLiteral("Нужно разрешение");
    case AppPermissionStatus::authorized:
        return QStringLiteral("Разрешено");
    case AppPermissionStatus::denied:
        return QStringLiteral("Не разрешено");
    case AppPermissionStatus::restricted:
        return QStringLiteral("Ограничено системой");
    case AppPermissionStatus::restartRequired:
        return QStringLiteral("Перезапусти SORVEL");
    }
    return {};
}

QVariantList StartupPermissions::rows() const {
    QVariantList rows;
    for (AppPermission permission : allAppPermissions) {
        // With no reading and no request running, a row says "Нужно разрешение" and offers its
        // button, as an empty status differs from authorized.
        const std::optional<AppPermissionStatus> held = status(permission);
        rows.append(QVariantMap{
            {QStringLiteral("identifier"), identifier(permission)},
            {QStringLiteral("name"), name(permission)},
            {QStringLiteral("reason"), reason(permission)},
            {QStringLiteral("status"), statusText(held, m_requesting == permission)},
            {QStringLiteral("offersSettings"), held != AppPermissionStatus::authorized},
        });
    }
    return rows;
}

} // namespace sorvel::proto

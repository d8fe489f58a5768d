#include "Launch/AppPermission.h"

#include "Dictation/DictationInsert.h"
#include "Launch/StartupPermissions.h"
#include "Tasks/CalendarSettings.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Platform/Hotkeys/KeyGrab.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace sorvel::proto {
namespace {

bool sandboxed() {
    return QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

// What the sound server said last. Asking it may wait seconds (a stopped server answers
// nothing), so it is asked off the main thread and the rows read the last answer.
struct SoundGrant {
    bool answers = false;
    bool microphone = false;
    bool operator==(const SoundGrant&) const = default;
};
std::optional<SoundGrant>& soundGrant() {
    static std::optional<SoundGrant> grant;
    return grant;
}
bool& soundAsking() {
    static bool asking = false;
    return asking;
}

// One look at a time, in order, on a thread of their own.
QThread& probeThread() {
    static QThread* thread = [] {
        auto* made = new QThread;
        made->setObjectName(QStringLiteral("sorvel.permissions"));
        made->start();
        // Ended with the application; never destroyed, so nothing waits on it at exit.
        qAddPostRoutine([] {
            probeThread().quit();
            probeThread().wait(3000);
        });
        return made;
    }();
    return *thread;
}

QCoro::Task<SoundGrant> askSound() {
    using recorder::NativeRecorderPermissionService;
    auto asking = async::offThread(probeThread(), [] {
        SoundGrant grant;
        grant.answers = NativeRecorderPermissionService::liveServerAnswers();
        grant.microphone = grant.answers && NativeRecorderPermissionService::microphonePermissionStatus() ==
                                                recorder::RecorderPermissionStatus::authorized;
        return grant;
    });
    const SoundGrant grant = co_await asking;
    const bool changed = soundGrant() != grant;
    soundGrant() = grant;
    if (changed) StartupPermissions::shared().refresh();
    co_return grant;
}

// Looks again in the background unless a look is under way; a changed answer refreshes the rows.
QCoro::Task<> lookAgain() {
    if (soundAsking()) co_return;
    soundAsking() = true;
    auto asking = askSound();
    co_await asking;
    soundAsking() = false;
}

AppPermissionStatus fromSound(AppPermission permission, const SoundGrant& grant) {
    if (permission == AppPermission::microphone)
        return AppPermissionProbe::microphone(grant.answers, grant.microphone, sandboxed());
    // Other programs' streams need no grant: a server that answers is all it takes.
    return grant.answers ? AppPermissionStatus::authorized : AppPermissionStatus::restricted;
}

AppPermissionStatus calendarsStatus() {
    switch (platform::SystemCalendars::shared().liveAccess()) {
    case platform::SystemCalendars::Access::granted:
        return AppPermissionStatus::authorized;
    case platform::SystemCalendars::Access::denied:
        return AppPermissionStatus::denied;
    case platform::SystemCalendars::Access::restricted:
        return AppPermissionStatus::restricted;
    case platform::SystemCalendars::Access::unknown:
        break;
    }
    return AppPermissionStatus::notDetermined;
}

AppPermissionStatus liveStatus(AppPermission permission) {
    switch (permission) {
    case AppPermission::microphone:
    case AppPermission::systemAudio: {
        auto looking = lookAgain();
        Q_UNUSED(looking);
        // Not heard from yet: undecided, and the request waits for the answer.
        return soundGrant() ? fromSound(permission, *soundGrant()) : AppPermissionStatus::notDetermined;
    }
    case AppPermission::calendars:
        return calendarsStatus();
    case AppPermission::contacts:
        // Read from vCard files: nothing to grant.
        return AppPermissionStatus::authorized;
    case AppPermission::accessibility:
        return AppPermissionProbe::accessibility(platform::KeyGrab::waylandSession(), DictationInsert::canInsert());
    }
    return AppPermissionStatus::notDetermined;
}

QCoro::Task<AppPermissionStatus> liveRequest(AppPermission permission) {
    if (permission != AppPermission::microphone && permission != AppPermission::systemAudio)
        co_return liveStatus(permission);
    auto asking = askSound();
    const SoundGrant grant = co_await asking;
    co_return fromSound(permission, grant);
}

} // namespace

QString identifier(AppPermission permission) {
    switch (permission) {
    case AppPermission::microphone:
        return QStringLiteral("microphone");
    case AppPermission::systemAudio:
        return QStringLiteral("systemAudio");
    case AppPermission::calendars:
        return QStringLiteral("calendars");
    case AppPermission::contacts:
        return QStringLiteral("contacts");
    case AppPermission::accessibility:
        return QStringLiteral("accessibility");
    }
    return {};
}

std::optional<AppPermission> appPermissionFrom(const QString& name) {
    for (AppPermission permission : allAppPermissions)
        if (identifier(permission) == name) return permission;
    return std::nullopt;
}

namespace AppPermissionProbe {

void warmUp() {
    auto looking = lookAgain();
    Q_UNUSED(looking);
}

AppPermissionStatus microphone(bool serverAnswers, bool hasMicrophone, bool inSandbox) {
    if (hasMicrophone) return AppPermissionStatus::authorized;
    if (serverAnswers && inSandbox) return AppPermissionStatus::denied;
    return AppPermissionStatus::restricted;
}

AppPermissionStatus accessibility(bool wayland, bool canInsert) {
    if (!wayland && canInsert) return AppPermissionStatus::authorized;
    return wayland ? AppPermissionStatus::notDetermined : AppPermissionStatus::restricted;
}

QString sentence(AppPermission permission, AppPermissionStatus status) {
    if (status == AppPermissionStatus::authorized) return {};
    switch (permission) {
    case AppPermission::microphone:
        if (status == AppPermissionStatus::denied)
            return QStringLiteral("Песочница не даёт SORVEL микрофона. Разреши его в настройках приватности "
                                  "рабочего стола и нажми «Проверить разрешения».");
        return QStringLiteral("Звуковой сервер не отвечает или не видит микрофона. Подключи микрофон или "
                              "запусти PulseAudio либо PipeWire и нажми «Проверить разрешения».");
    case AppPermission::systemAudio:
        return QStringLiteral("Звуковой сервер не отвечает, и звук других программ не записать. Запусти "
                              "PulseAudio либо PipeWire и нажми «Проверить разрешения».");
    case AppPermission::calendars:
        return CalendarSettings::accessSentence(status == AppPermissionStatus::denied,
                                                platform::SystemCalendars::shared().root());
    case AppPermission::contacts:
        return {};
    case AppPermission::accessibility:
        if (status == AppPermissionStatus::restricted)
            return QStringLiteral(
                "Экран X не принимает нажатий клавиш от программ, и диктовка не вставит текст "
                "сама: она оставит его в буфере обмена.");
        return QStringLiteral(
            "В сеансе Wayland программы не могут нажимать клавиши в чужих окнах и слушать "
            "сочетания во всей системе. Чтобы диктовка вставляла текст сама, войди в сеанс X11.");
    }
    return {};
}

} // namespace AppPermissionProbe

AppPermissionClient AppPermissionClient::live() {
    return {&liveStatus,
            // Nothing here asks the user: a request looks again, once the calendars folder and our
            // own calendar in it are made, as the settings' "Разрешить" makes them.
            [](AppPermission permission) -> QCoro::Task<AppPermissionStatus> {
                if (permission == AppPermission::calendars) platform::SystemCalendars::shared().requestAccess();
                co_return liveStatus(permission);
            },
            // No settings pane exists to open: the screen shows the row's sentence instead.
            [](AppPermission) {}, [] {}};
}

} // namespace sorvel::proto

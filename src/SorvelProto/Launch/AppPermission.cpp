#include "Launch/AppPermission.h"

#include "Dictation/DictationInsert.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Hotkeys/KeyGrab.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"

#include <QFileInfo>

namespace sorvel::proto {
namespace {

bool sandboxed() {
    return QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

AppPermissionStatus liveStatus(AppPermission permission) {
    using recorder::NativeRecorderPermissionService;
    switch (permission) {
    case AppPermission::microphone: {
        const bool answers = NativeRecorderPermissionService::liveServerAnswers();
        const bool microphone = answers && NativeRecorderPermissionService::microphonePermissionStatus() ==
                                               recorder::RecorderPermissionStatus::authorized;
        return AppPermissionProbe::microphone(answers, microphone, sandboxed());
    }
    case AppPermission::systemAudio:
        // Other programs' streams need no grant: a server that answers is all it takes.
        return NativeRecorderPermissionService::liveServerAnswers() ? AppPermissionStatus::authorized
                                                                    : AppPermissionStatus::restricted;
    case AppPermission::calendars:
    case AppPermission::contacts:
        // Read from iCalendar and vCard files: nothing to grant.
        return AppPermissionStatus::authorized;
    case AppPermission::accessibility:
        return AppPermissionProbe::accessibility(platform::KeyGrab::waylandSession(),
                                                 DictationInsert::canInsert());
    }
    return AppPermissionStatus::notDetermined;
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
            // Nothing here asks the user: a request looks again.
            [](AppPermission permission) -> QCoro::Task<AppPermissionStatus> {
                co_return liveStatus(permission);
            },
            // No settings pane exists to open: the screen shows the row's sentence instead.
            [](AppPermission) {}, [] {}};
}

} // namespace sorvel::proto

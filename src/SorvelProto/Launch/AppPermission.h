#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The five start-up permissions, in the order they are checked, asked and listed.
enum class AppPermission { microphone, systemAudio, calendars, contacts, accessibility };

inline constexpr std::array<AppPermission, 5> allAppPermissions{
    AppPermission::microphone, AppPermission::systemAudio, AppPermission::calendars, AppPermission::contacts,
    AppPermission::accessibility};

enum class AppPermissionStatus { notDetermined, authorized, denied, restricted, restartRequired };

QString identifier(AppPermission permission);
std::optional<AppPermission> appPermissionFrom(const QString& identifier);

// Every contact with the desktop about the start-up permissions. All on the main thread.
struct AppPermissionClient {
    // At once, asking nobody.
    std::function<AppPermissionStatus(AppPermission)> status;
    // Asks, and completes with the resulting status; never fails.
    std::function<QCoro::Task<AppPermissionStatus>(AppPermission)> request;
    // What the user can do about the permission: there is no settings pane to open here.
    std::function<void(AppPermission)> openSettings;
    // Dictation's key monitor may have to look again.
    std::function<void()> accessibilityChanged;

    // What the Linux desktop grants: the sound server for the microphone and the sound of other
    // programs, plain files for calendars and contacts, an X11 session for keys and paste.
    static AppPermissionClient live();
};

// The live probes, apart from the client (tests).
namespace AppPermissionProbe {
// Asks the sound server in the background, so the first look at the rows finds its answer.
void warmUp();
// The microphone by what the sound server offers: a source that is not a monitor; no server is
// a restriction, and a sandbox that leaves us no source has refused it.
AppPermissionStatus microphone(bool serverAnswers, bool hasMicrophone, bool sandboxed);
// Keys and paste in other windows: an X11 display that takes synthetic keys; a Wayland session
// lets no program do it, which is not a refusal.
AppPermissionStatus accessibility(bool wayland, bool canInsert);
// The row's own sentence for "Открыть настройки"; empty when nothing stands in the way.
QString sentence(AppPermission permission, AppPermissionStatus status);
} // namespace AppPermissionProbe

} // namespace sorvel::proto

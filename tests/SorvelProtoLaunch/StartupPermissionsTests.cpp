// The start-up permissions over a scripted desktop, and the live probes of this one.

#include "Launch/StartupPermissions.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AppPermission;
using proto::AppPermissionClient;
using proto::AppPermissionStatus;
using proto::StartupPermissions;
using S = AppPermissionStatus;

// A desktop whose answers the test sets; each request waits until the test lets it answer.
class ScriptedDesktop : public QObject {
    Q_OBJECT
public:
    std::map<AppPermission, S> reads;
    std::map<AppPermission, S> answers;
    QStringList asked;
    int accessibilityChanges = 0;

    AppPermissionClient client() {
        return {[this](AppPermission p) { return reads.count(p) ? reads[p] : S::notDetermined; },
                [this](AppPermission p) -> QCoro::Task<S> {
                    asked << proto::identifier(p);
                    auto answer = qCoro(this, &ScriptedDesktop::answered);
                    co_await answer;
                    co_return answers.count(p) ? answers[p] : S::denied;
                },
                [](AppPermission) {}, [this] { ++accessibilityChanges; }};
    }
    // The waiting request resumes on the event loop.
    void answer() {
        Q_EMIT answered();
        spin(std::chrono::milliseconds(50));
    }

Q_SIGNALS:
    void answered();
};

std::map<AppPermission, S> every(S status) {
    std::map<AppPermission, S> map;
    for (AppPermission p : proto::allAppPermissions)
        map[p] = status;
    return map;
}

TEST(StartupPermissionsTest, EverythingGrantedShowsNothingAndAsksNothing) {
    ScriptedDesktop desktop;
    desktop.reads = every(S::authorized);
    StartupPermissions permissions(desktop.client());
    permissions.start();
    EXPECT_TRUE(permissions.started());
    EXPECT_FALSE(permissions.isPresented());
    EXPECT_TRUE(desktop.asked.isEmpty());
    // The empty map counted as not trusted: the first look tells dictation once.
    EXPECT_EQ(desktop.accessibilityChanges, 1);
    permissions.refresh();
    EXPECT_EQ(desktop.accessibilityChanges, 1);
}

TEST(StartupPermissionsTest, OnlyUndecidedOnesAreAskedInOrderOneAfterAnother) {
    ScriptedDesktop desktop;
    desktop.reads = {{AppPermission::microphone, S::notDetermined},
                     {AppPermission::systemAudio, S::denied},
                     {AppPermission::calendars, S::authorized},
                     {AppPermission::contacts, S::restricted},
                     {AppPermission::accessibility, S::notDetermined}};
    desktop.answers = {{AppPermission::microphone, S::authorized},
                       {AppPermission::accessibility, S::notDetermined}};
    StartupPermissions permissions(desktop.client());
    permissions.start();
    EXPECT_TRUE(permissions.isPresented());
    EXPECT_TRUE(permissions.isRequesting());
    EXPECT_EQ(permissions.requesting(), AppPermission::microphone);
    EXPECT_EQ(desktop.asked, QStringList{"microphone"}) << "the next waits for this one";
    EXPECT_EQ(permissions.rows()[0].toMap()[QStringLiteral("status")], "Запрашиваю…");
    permissions.dismiss();
    EXPECT_TRUE(permissions.isPresented()) << "no leaving while asking";

    desktop.answer();
    EXPECT_EQ(desktop.asked, (QStringList{"microphone", "accessibility"}));
    const int before = desktop.accessibilityChanges;
    desktop.answer();
    EXPECT_EQ(desktop.accessibilityChanges, before + 1) << "told after every keys request";
    EXPECT_FALSE(permissions.isRequesting());
    EXPECT_FALSE(permissions.requesting());
    EXPECT_EQ(permissions.status(AppPermission::microphone), S::authorized);
    EXPECT_TRUE(permissions.isPresented()) << "something is still missing";
    permissions.dismiss();
    EXPECT_FALSE(permissions.isPresented());
    permissions.start();
    EXPECT_FALSE(permissions.isPresented()) << "once per launch";
}

TEST(StartupPermissionsTest, ARefusalOutlivesAnUndecidedReadAndARestartIsFinal) {
    ScriptedDesktop desktop;
    desktop.reads = every(S::authorized);
    desktop.reads[AppPermission::systemAudio] = S::notDetermined;
    desktop.reads[AppPermission::microphone] = S::notDetermined;
    desktop.answers = {{AppPermission::systemAudio, S::restartRequired},
                       {AppPermission::microphone, S::denied}};
    StartupPermissions permissions(desktop.client());
    permissions.start();
    desktop.answer();
    desktop.answer();
    ASSERT_FALSE(permissions.isRequesting());
    permissions.refresh();
    EXPECT_EQ(permissions.status(AppPermission::microphone), S::denied);
    EXPECT_EQ(permissions.status(AppPermission::systemAudio), S::restartRequired);
    desktop.reads = every(S::authorized);
    permissions.refresh();
    EXPECT_EQ(permissions.status(AppPermission::microphone), S::authorized);
    EXPECT_EQ(permissions.status(AppPermission::systemAudio), S::restartRequired);
    EXPECT_TRUE(permissions.isPresented());
    EXPECT_EQ(permissions.rows()[1].toMap()[QStringLiteral("status")], "Перезапусти SORVEL");
    EXPECT_EQ(permissions.rows()[1].toMap()[QStringLiteral("offersSettings")], true);
}

TEST(StartupPermissionsTest, ARefreshThatFindsAllGrantedClosesTheScreen) {
    ScriptedDesktop desktop;
    desktop.reads = every(S::authorized);
    desktop.reads[AppPermission::accessibility] = S::notDetermined;
    StartupPermissions permissions(desktop.client());
    permissions.start();
    desktop.answer();
    ASSERT_TRUE(permissions.isPresented());
    EXPECT_FALSE(permissions.allAuthorized());
    desktop.reads = every(S::authorized);
    permissions.refresh();
    EXPECT_FALSE(permissions.isPresented());
    EXPECT_TRUE(permissions.allAuthorized());
}

TEST(StartupPermissionsTest, RowsReadTheirStatusAndTheSettingsButtonShowsTheRowsSentence) {
    struct Case {
        std::optional<S> status;
        bool requesting;
        const char* text;
    } cases[] = {
        {std::nullopt, false, "Нужно разрешение"},     {S::notDetermined, false, "Нужно разрешение"},
        {S::authorized, false, "Разрешено"},           {S::denied, false, "Не разрешено"},
        {S::restricted, false, "Ограничено системой"}, {S::restartRequired, false, "Перезапусти SORVEL"},
        {S::authorized, true, "Запрашиваю…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupPermissions::statusText(c.status, c.requesting), c.text) << c.text;

    ScriptedDesktop desktop;
    desktop.reads = every(S::authorized);
    desktop.reads[AppPermission::accessibility] = S::notDetermined;
    StartupPermissions permissions(desktop.client());
    permissions.refresh();
    permissions.openSettings(QStringLiteral("calendars"));
    EXPECT_TRUE(permissions.notice().isEmpty()) << "nothing stands in the way of calendars";
    permissions.openSettings(QStringLiteral("accessibility"));
    EXPECT_TRUE(permissions.notice().contains(QStringLiteral("Wayland")))
        << permissions.notice().toStdString();
}

TEST(StartupPermissionsTest, TheLinuxMappingOfTheMicrophoneAndTheKeys) {
    using proto::AppPermissionProbe::accessibility;
    using proto::AppPermissionProbe::microphone;
    EXPECT_EQ(microphone(true, true, false), S::authorized);
    EXPECT_EQ(microphone(true, false, false), S::restricted);
    EXPECT_EQ(microphone(false, false, false), S::restricted);
    EXPECT_EQ(microphone(true, false, true), S::denied) << "a sandbox that hides the microphone refused it";
    EXPECT_EQ(accessibility(false, true), S::authorized);
    EXPECT_EQ(accessibility(true, true), S::notDetermined) << "Wayland, even with XWayland's display";
    EXPECT_EQ(accessibility(false, false), S::restricted);
}

class LivePermissionsTest : public HomeTest {
protected:
    ScopedEnvironment environment;
};

TEST_F(LivePermissionsTest, TheSoundServerGrantsTheMicrophoneAndOtherProgramsSound) {
    PulseAudioFixture pulse;
    const AppPermissionClient live = AppPermissionClient::live();
    // The server is asked in the background: undecided until it has answered.
    EXPECT_TRUE(waitUntil([&] { return live.status(AppPermission::microphone) == S::authorized; }));
    EXPECT_EQ(live.status(AppPermission::systemAudio), S::authorized);
    EXPECT_EQ(live.status(AppPermission::contacts), S::authorized);
}

TEST_F(LivePermissionsTest, CalendarsAreAskedForOnceByMakingTheCalendarsFolder) {
    const AppPermissionClient live = AppPermissionClient::live();
    EXPECT_EQ(live.status(AppPermission::calendars), S::notDetermined) << "no calendars folder yet";
    EXPECT_EQ(runTask(live.request(AppPermission::calendars)), S::authorized);
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/calendars/sorvel/displayname")));
    EXPECT_EQ(live.status(AppPermission::calendars), S::authorized);
}

TEST_F(LivePermissionsTest, WithoutASoundServerBothSoundRowsAreRestricted) {
    environment.set("PULSE_SERVER", (home.path() + QStringLiteral("/no-server")).toStdString());
    const AppPermissionClient live = AppPermissionClient::live();
    EXPECT_TRUE(waitUntil([&] { return live.status(AppPermission::systemAudio) == S::restricted; }));
    EXPECT_EQ(live.status(AppPermission::microphone), S::restricted);
}

TEST_F(LivePermissionsTest, AWaylandSessionLeavesTheKeysUndecided) {
    environment.set("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(AppPermissionClient::live().status(AppPermission::accessibility), S::notDetermined);
}

} // namespace
} // namespace sorvel::test

#include "StartupPermissionsTests.moc"

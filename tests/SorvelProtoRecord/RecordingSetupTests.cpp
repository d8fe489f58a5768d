// The recording setup: its chips, tint, blocker and capture sources as a table, the offered list
// from scripted listings, and the list, the microphone chip and the access check on a private
// sound server with a player of its own.

#include "Design/PaletteStore.h"
#include "Recording/RecordingSetup.h"
#include "SorvelRecorder/DiskSpaceWatch.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using recorder::RecordableApplication;
using recorder::RecordableApplicationsClient;
using recorder::RecordingAudioSources;
using Tag = RecordingSetup::SourceTag;
using Scope = RecordingAudioSources::SystemAudioScope;

// Plain functions rather than lambdas: both have the same type, so scriptedSetup can choose
// between their addresses, and with no captures the suspended coroutine has nothing that could
// dangle.
QCoro::Task<bool> accessGranted() {
    co_return true;
}
QCoro::Task<bool> accessRefused() {
    co_return false;
}

// A setup that never touches the system: list, access answer and microphone name are fixed when it
// is made. The default microphone name starts with the word the chip drops, which is why the rows
// below expect only "MacBook Pro".
std::unique_ptr<RecordingSetup>
scriptedSetup(std::vector<RecordableApplication> listed, bool access = true,
              std::optional<QString> microphone = QStringLiteral("Микрофон MacBook Pro")) {
    RecordableApplicationsClient client{
        [listed]() -> QCoro::Task<std::vector<RecordableApplication>> { // A copy: GCC 12 moves a named
                                                                        // capture out on co_return.
            co_return std::vector<RecordableApplication>(listed);
        }};
    return std::make_unique<RecordingSetup>(client, access ? &accessGranted : &accessRefused,
                                            [microphone] { return microphone; });
}

// Starts both refreshes but waits for the listing alone; false means loading did not end in time.
// The microphone name may still be missing on return, so a test that needs it waits for it
// separately.
bool reloaded(RecordingSetup& setup) {
    setup.refreshMicrophone();
    setup.reload();
    return test::waitUntil([&] { return !setup.loading(); });
}

// Each row gets a setup of its own, loads it and only then makes the choice, so no choice leaks
// from one row into the next.
TEST(RecordingSetupRules, ChipsTintBlockerAndSourcesFollowTheChoice) {
    const RunningApp zoom{QStringLiteral("zoom"), QStringLiteral("Zoom"), std::nullopt, true};
    struct Row {
        const char* name;
        AudioSource source;
        std::optional<RunningApp> app;
        bool plusMic;
        bool access;
        QList<Tag> tags;
        bool tinted;
        std::optional<QString> blocker;
        std::optional<RecordingAudioSources> sources;
    };
    // The first value tells the chips apart: 0 for the microphone, 1 for the system's or an
    // application's sound. When both are active, the microphone comes first.
    const Tag mic{0, "Микрофон", "MacBook Pro"};
    const QString blocked = QStringLiteral("Система не даёт доступ к звуку приложений");
    // Refused access blocks only a choice that records system or application sound; the microphone
    // alone stays free. A blocked choice still yields its sources, so a caller has to look at
    // blocker() too. The reverse holds when no application is chosen: no blocker, but no sources
    // either.
    const Row rows[] = {
        {"fresh",
         AudioSource::both,
         std::nullopt,
         true,
         true,
         {mic, {1, "Звук системы", "весь звук компьютера"}},
         true,
         std::nullopt,
         RecordingAudioSources::preset()},
        {"microphone only, no access",
         AudioSource::micOnly,
         std::nullopt,
         true,
         false,
         {mic},
         false,
         std::nullopt,
         RecordingAudioSources::microphoneOnly()},
        {"both without access",
         AudioSource::both,
         std::nullopt,
         true,
         false,
         {mic, {1, "Звук системы", "весь звук компьютера"}},
         true,
         blocked,
         RecordingAudioSources::preset()},
        {"an application with the microphone",
         AudioSource::app,
         zoom,
         true,
         true,
         {mic, {1, "Звук приложения", "Zoom"}},
         true,
         std::nullopt,
         RecordingAudioSources{true, Scope::application("zoom")}},
        {"an application alone, no access",
         AudioSource::app,
         zoom,
         false,
         false,
         {{1, "Звук приложения", "Zoom"}},
         true,
         blocked,
         RecordingAudioSources{false, Scope::application("zoom")}},
        {"no application chosen",
         AudioSource::app,
         std::nullopt,
         false,
         true,
         {{1, "Звук приложения", "приложение не выбрано"}},
         true,
         std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto made = scriptedSetup({}, row.access);
        RecordingSetup& setup = *made;
        ASSERT_TRUE(reloaded(setup));
        // reloaded() does not cover the microphone, and reading the chips before its name arrives
        // would show another detail.
        ASSERT_TRUE(test::waitUntil([&] { return setup.microphone().has_value(); }));
        setup.setSource(row.source);
        setup.setApp(row.app);
        setup.setPlusMic(row.plusMic);
        EXPECT_EQ(setup.activeTags(), row.tags);
        EXPECT_EQ(setup.sourceTint().has_value(), row.tinted);
        // Only the whole-system choice has its colour pinned here; for an application the row
        // checks merely that there is a tint.
        if (row.source == AudioSource::both) EXPECT_EQ(setup.sourceTint(), PaletteStore::trim());
        EXPECT_EQ(setup.blocker(), row.blocker);
        EXPECT_EQ(setup.sources(), row.sources);
    }
}

// The word goes only when it leads and something follows it: "Микрофон Rode NT-USB" becomes "Rode
// NT-USB", while the bare word stays, as dropping it would leave an empty chip. Other names pass
// unchanged, down to a trailing space.
TEST(RecordingSetupRules, TheMicrophoneChipDropsOnlyALeadingMicrophoneWord) {
    EXPECT_EQ(RecordingSetup::microphoneDetail(QStringLiteral("Микрофон Rode NT-USB")), "Rode NT-USB");
    EXPECT_EQ(RecordingSetup::microphoneDetail(QStringLiteral("Микрофон")), "Микрофон");
    EXPECT_EQ(RecordingSetup::microphoneDetail(QStringLiteral("Встроенный Микрофон ")),
              "Встроенный Микрофон ");
    EXPECT_EQ(RecordingSetup::microphoneDetail(std::nullopt), "микрофон не найден");
    // The raw values are the Russian labels, not the enumerator names, so "both" is not
    // recognised; rewording a label changes what can be read back.
    EXPECT_EQ(audioSourceFromRawValue(QStringLiteral("Звук приложения")), AudioSource::app);
    EXPECT_EQ(audioSourceFromRawValue(QStringLiteral("both")), std::nullopt);
}

// The warning before «Записать»: a disk that holds less than about half an hour of this choice's
// recording, beyond what its stop needs to save it.
TEST(RecordingSetupRules, TheSpaceWarningCountsTheMinutesTheDiskHoldsOfThisChoice) {
    using recorder::DiskSpaceWatch;
    // The amounts are built from DiskSpaceWatch's own reserve and rate, so the table keeps its
    // meaning if those figures change.
    const int64_t floor = DiskSpaceWatch::reserve(0);
    const int64_t minute = 60 * DiskSpaceWatch::bytesPerSecond(RecordingAudioSources::preset());
    const RecordingAudioSources systemOnly{false, Scope::everything()};
    // Only whole minutes above the reserve count: one byte short of 30 minutes is told as 29,
    // exactly 30 gives no warning, and half a minute rounds down to none and gets its own text. In
    // the last row, room for 12 minutes of the preset must last at least 30 without the
    // microphone, so that choice may take at most two fifths of the preset's bytes.
    const struct {
        const char* name;
        std::optional<int64_t> available;
        std::optional<RecordingAudioSources> sources;
        QString warning;
    } rows[] = {
        {"the system cannot tell", std::nullopt, RecordingAudioSources::preset(), ""},
        {"less than the stop needs", floor - 1, RecordingAudioSources::preset(),
         "На диске не осталось места для записи"},
        {"half a minute", floor + minute / 2, RecordingAudioSources::preset(),
         "Места на диске хватит меньше чем на минуту записи"},
        {"twelve minutes", floor + 12 * minute + 1, RecordingAudioSources::preset(),
         "Места на диске хватит примерно на 12 мин записи"},
        {"an application not yet chosen counts as everything", floor + 12 * minute + 1, std::nullopt,
         "Места на диске хватит примерно на 12 мин записи"},
        {"29 minutes", floor + 30 * minute - 1, RecordingAudioSources::preset(),
         "Места на диске хватит примерно на 29 мин записи"},
        {"half an hour", floor + 30 * minute, RecordingAudioSources::preset(), ""},
        {"without the microphone a minute takes less", floor + 12 * minute, systemOnly, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RecordingSetup::spaceWarning(row.available, row.sources), row.warning) << row.name;

    // What the page shows follows a new look at the disk and a new choice.
    auto setup = scriptedSetup({});
    int64_t free = floor + 12 * minute + 1;
    // Replaces the disk query with a fixed amount, so the result does not depend on the machine
    // running the test.
    setup->freeSpace = [&free] { return std::optional<int64_t>(free); };
    QSignalSpy told(setup.get(), &RecordingSetup::spaceWarningChanged);
    setup->lookAtDisk();
    // The answer to lookAtDisk() may arrive later, hence the wait; the choices made below take
    // effect at once, without another look.
    ASSERT_TRUE(test::waitUntil([&] { return !setup->spaceWarning().isEmpty(); }));
    EXPECT_EQ(setup->spaceWarning(), "Места на диске хватит примерно на 12 мин записи");
    // With no application chosen yet, the setup still counts as recording everything. Naming one
    // with the microphone off lowers the rate, and the same free space then lasts long enough to
    // clear the warning.
    setup->setSource(AudioSource::app);
    setup->setPlusMic(false);
    setup->setApp(RunningApp{QStringLiteral("zoom"), QStringLiteral("Zoom"), std::nullopt, true});
    EXPECT_EQ(setup->spaceWarning(), "");
    // At least one signal for the warning appearing and one for it going away.
    EXPECT_GE(told.count(), 2);
}

// If any application is sounding, only the sounding ones are offered: of Beta, Alpha and Gamma
// just Beta. If none is, the whole list is offered in its order and marked unfiltered. An empty
// list is not marked, since nothing was let through.
TEST(RecordingSetupRules, TheOfferIsWhoHoldsSoundElseEverythingListed) {
    const RecordableApplication a{"a", "Alpha", false}, b{"b", "Beta", true}, c{"c", "Gamma", false};
    struct Row {
        std::vector<RecordableApplication> listed;
        QList<RecordableApplication> offered;
        bool unfiltered;
    } rows[] = {
        {{b, a, c}, {b}, false},
        {{a, c}, {a, c}, true},
        {{}, {}, false},
    };
    for (const Row& row : rows) {
        const RecordingSetup::Offer offer = RecordingSetup::offer(row.listed);
        EXPECT_EQ(offer.apps, row.offered);
        EXPECT_EQ(offer.unfiltered, row.unfiltered);
    }
}

TEST(RecordingSetupRules, ARefreshTellsOnlyOfARealChangeAndKeepsTheChoice) {
    std::vector<RecordableApplication> listed{{"zoom", "Zoom", true}};
    // The client reads the list by reference at each call, so assigning to it between reloads
    // scripts the next answer.
    RecordableApplicationsClient client{
        [&listed]() -> QCoro::Task<std::vector<RecordableApplication>> { // A copy: GCC 12 moves a named
                                                                         // capture out on co_return.
            co_return std::vector<RecordableApplication>(listed);
        }};
    RecordingSetup setup(client, &accessGranted, [] { return std::optional<QString>(); });
    QSignalSpy apps(&setup, &RecordingSetup::appsChanged);
    // Two requests in a row must end in a single appsChanged, however the second is handled.
    setup.reload();
    setup.reload();
    ASSERT_TRUE(test::waitUntil([&] { return !setup.loading(); }));
    EXPECT_EQ(apps.count(), 1) << "an equal list is no change";
    // One call both selects the application and switches the source to it.
    setup.pick(QStringLiteral("zoom"));
    EXPECT_EQ(setup.source(), AudioSource::app);
    // Id and sounding stay the same, and a differing name does not count as a change to the
    // offered list.
    listed = {{"zoom", "Zoom Workplace", true}};
    ASSERT_TRUE(reloaded(setup));
    EXPECT_EQ(apps.count(), 1) << "a new name alone is no change";
    listed = {};
    ASSERT_TRUE(reloaded(setup));
    EXPECT_EQ(apps.count(), 2);
    EXPECT_EQ(setup.app()->id, "zoom") << "an application that quit stays chosen";
    // The capture target comes from the kept choice, not from the current list, which is empty by
    // now.
    EXPECT_EQ(setup.sources()->applicationBundleIdentifier(), "zoom");
    EXPECT_EQ(setup.activeTags().first().detail, "микрофон не найден");

    RecordableApplicationsClient failing{[]() -> QCoro::Task<std::vector<RecordableApplication>> {
        throw std::runtime_error("no server");
        // Never reached, but it makes the lambda a coroutine: the exception then travels inside
        // the task and surfaces where it is awaited, instead of escaping from the call itself.
        co_return {};
    }};
    RecordingSetup broken(failing, &accessGranted, [] { return std::optional<QString>(); });
    // A failed listing has to end loading as well, otherwise this wait would time out.
    ASSERT_TRUE(reloaded(broken));
    EXPECT_EQ(broken.listFailure(), "Не удалось получить список приложений");
    EXPECT_TRUE(broken.apps().isEmpty());
}

// Starts a sound server with one named microphone source before the test body runs, so a setup
// created there finds it already up.
class LiveSetupTest : public test::HomeTest {
protected:
    test::PulseAudioFixture pulse{[] {
        test::PulseAudioFixture::Options options;
        options.pipeSource = test::PulseAudioFixture::PipeSource{};
        options.pipeSource->description = QStringLiteral("Микрофон Тестовый");
        return options;
    }()};
};

TEST_F(LiveSetupTest, ThePlayerIsOfferedAsSoundingAndTheMicrophoneChipNamesTheSource) {
    const QString wav = home.path() + QStringLiteral("/player.wav");
    test::Tone{440, 30, 48000, 2, 0.2}.writeWav(wav);
    // These stream properties are what the setup reports back as the application's id and name, so
    // they must match the checks below.
    auto player =
        pulse.play(wav, {}, {"application.id=org.example.Player", "application.name=Example Player"});
    RecordingSetup setup{nullptr};
    // Searches the current list at every call, because each reload may replace it.
    const auto offered = [&]() -> std::optional<RunningApp> {
        for (const RunningApp& app : setup.apps())
            if (app.id == "org.example.Player") return app;
        return std::nullopt;
    };
    // The player needs a moment to show up on the server, so the condition itself asks for a new
    // listing on each round until the player is in it.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!setup.loading() && offered()) return true;
        setup.reload();
        test::spin(std::chrono::milliseconds(100));
        return false;
    }));
    EXPECT_EQ(offered()->name, "Example Player");
    EXPECT_TRUE(offered()->sounding);
    // The list is narrowed to sounding applications because at least this player holds sound.
    EXPECT_FALSE(setup.unfiltered());
    EXPECT_TRUE(setup.screenAccess());
    ASSERT_TRUE(test::waitUntil([&] { return setup.microphone().has_value(); }));
    // The source is described as "Микрофон Тестовый"; the chip drops the leading word here just as
    // it does for scripted names.
    EXPECT_EQ(setup.activeTags().first().detail, "Тестовый");

    // A lost server: no access, and the blocker says so.
    player.reset();
    pulse.stop();
    // Losing the server must still let the reload finish; it shows up as refused access, not as
    // endless loading.
    ASSERT_TRUE(reloaded(setup));
    EXPECT_FALSE(setup.screenAccess());
    // The blocker appears because the untouched default choice includes the system's sound.
    EXPECT_EQ(setup.blocker(), "Система не даёт доступ к звуку приложений");
}

} // namespace
} // namespace sorvel::proto

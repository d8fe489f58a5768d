// The settings screen in the real window: the section column, every section's page, the switches
// that store their choice, the support fold brought into view, the search's way in and signing out.

#include "Account/AuthState.h"
#include "Dictation/DictationHotkey.h"
#include "Dictation/DictationInsert.h"
#include "Playback/Sound.h"
#include "Services/RecordingsFolder.h"
#include "Search/SearchState.h"
#include "Services/Preferences.h"
#include "Settings/SettingsState.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Opens the real window on the shared state objects and drives it by item names. Tests click or
// change a shared state, let the window settle, then compare the items, the state and the stored
// values. Each test returns early when here is false, since the constructor then opened no window.
class SettingsWindowTest : public test::WindowWorld {
protected:
    SettingsWindowTest() {
        if (!here) return;
        // The introduction is hidden and the hooks filled before the window opens, so that the
        // first screen already finds both in place.
        Library::shared().hideIntroduction();
        ProtoApp::fillHooks();
        openWindow();
    }
    ~SettingsWindowTest() override {
        // Both values live in process-wide objects and would leak into the next test; a support
        // request, for one, leaves the fold open.
        Sound::setEnabled(true);
        SettingsState::shared().setSupportExpanded(false);
    }
    [[nodiscard]] QVariant stored(const char* key) const {
        return UserDefaults::standard()->value(QString::fromLatin1(key));
    }
    QQuickItem* scroll() const { return item(QStringLiteral("settingsScroll")); }
    // Where the support row lies in the scrolled content.
    double supportTop() const {
        // Returns -1 when either item is missing, so a caller that demands a top above 0 fails
        // instead of measuring from nothing.
        QQuickItem* support = item(QStringLiteral("settingsSupport"));
        QQuickItem* flick = scroll();
        if (!support || !flick) return -1;
        // The position is taken relative to the moving content, not the viewport, so it stays the
        // same however far the page is scrolled.
        QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
        return support->mapToItem(content, QPointF(0, 0)).y();
    }
};

TEST_F(SettingsWindowTest, EverySectionRowShowsItsPageAndTheChoiceIsKept) {
    // On a machine where the window cannot be used the test ends here without a failure.
    if (!here) return;
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    click(QStringLiteral("nav.settings"));
    EXPECT_EQ(SettingsState::shared().section(), "profile") << "a fresh profile opens at the account";
    EXPECT_TRUE(shown(QStringLiteral("settingsColumn")));
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.profile")));
    EXPECT_EQ(item(QStringLiteral("settingsDetail.title"))->property("text").toString(), "Аккаунт");

    // Profile comes last because it is already open: this way every click in the loop is a real
    // change of section.
    const std::vector<std::pair<QString, QString>> pages{
        {"recognition", "settingsPage.recognition"}, {"dictation", "settingsPage.dictation"},
        {"calendars", "settingsPage.calendars"},     {"data", "settingsPage.data"},
        {"appearance", "settingsPage.appearance"},   {"connections", "settingsPage.connections"},
        {"profile", "settingsPage.profile"}};
    for (const auto& [section, page] : pages) {
        click(QStringLiteral("settingsSection.") + section);
        EXPECT_EQ(SettingsState::shared().section(), section);
        EXPECT_TRUE(shown(page)) << page.toStdString();
        // The store is read after each click, so a section that shows its page but is not kept
        // would be caught at once.
        EXPECT_EQ(stored("sorvel.proto.settingsSection").toString(), section);
    }
    // The data page holds the memory's lists.
    click(QStringLiteral("settingsSection.data"));
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.memory")));
    // The transcription language is chosen here and read by the next transcription.
    click(QStringLiteral("settingsSection.recognition"));
    EXPECT_TRUE(item(QStringLiteral("recognition.language.segments"))->isEnabled());
    // One click has to reach both the stored title, "Английский", and the code derived from it,
    // "en".
    click(QStringLiteral("recognition.language.segments.2"));
    EXPECT_EQ(stored("sorvel.proto.language").toString(), "Английский");
    EXPECT_EQ(Preferences::transcriptionLanguageCode(), "en");
    // The language is changed through the state, not the control, to prove that the segments
    // follow a choice made elsewhere.
    SettingsState::shared().setLanguage(QStringLiteral("Русский"));
    EXPECT_EQ(item(QStringLiteral("recognition.language.segments"))->property("selection").toString(),
              "Русский")
        << "the menu's choice shows here";
    // The switch starts on by default, so a single click stores false.
    click(QStringLiteral("recognition.keepAudio.switch"));
    EXPECT_EQ(stored("sorvel.proto.keepAudio"), QVariant(false));

    // The next start shows the last section.
    SettingsState restarted(nullptr);
    // A second object built without the window reads only what was stored. The last section
    // clicked was recognition, not the profile that ended the loop.
    EXPECT_EQ(restarted.section(), "recognition");
}

// Fault mended: the settings called the read-aloud voice of 65 MB "около гигабайта".
TEST_F(SettingsWindowTest, TheVoiceRowSaysWhatThisComputerDownloads) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    click(QStringLiteral("nav.settings"));
    click(QStringLiteral("settingsSection.dictation"));
    // Reads the text from the row itself, so the rule's wording is checked where the user sees it.
    EXPECT_EQ(item(QStringLiteral("dictation.voice"))->property("detail").toString(),
              "Голос синтезируется на этом компьютере. Модель около 65 мегабайт, скачивается один раз.");
}

TEST_F(SettingsWindowTest, SoundsOffAreStoredAndSilenceTheNextTap) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("nav.settings"));
    click(QStringLiteral("settingsSection.appearance"));
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.appearanceTheme")));
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.lock")));
    EXPECT_TRUE(shown(QStringLiteral("about.tour"))) << "the tour starts from the about group";
    // The click below toggles, so it switches the sounds off only if they are on at this point.
    ASSERT_TRUE(Sound::enabled());
    click(QStringLiteral("appearance.sounds"));
    EXPECT_EQ(stored("sorvel.proto.sounds"), QVariant(false));
    EXPECT_FALSE(Sound::enabled()) << "the next interface sound is silent";
    EXPECT_FALSE(SettingsState::shared().soundsOn());
    // The second click proves that the way back is stored and takes effect too, not only switching
    // off.
    click(QStringLiteral("appearance.sounds"));
    EXPECT_EQ(stored("sorvel.proto.sounds"), QVariant(true));
    EXPECT_TRUE(Sound::enabled());

    click(QStringLiteral("appearance.launchIntro"));
    EXPECT_EQ(stored("sorvel.proto.launchIntro"), QVariant(false));
    // Choosing a theme happens outside the settings: the button only opens the theme bar, whose
    // state belongs to AppState.
    click(QStringLiteral("appearance.pick"));
    EXPECT_TRUE(AppState::shared().themeBarOpen());
}

TEST_F(SettingsWindowTest, SupportRequestsLandOnTheSupportRowEachTime) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    // A low window makes the data page longer than its viewport; if everything fitted, there would
    // be nothing to scroll.
    window->resize(1400, 700);
    settle();
    click(QStringLiteral("nav.settings"));
    // Starting from another section makes the request change the page first and then scroll on a
    // page that was not open before.
    click(QStringLiteral("settingsSection.appearance"));
    SettingsState::shared().showSupport();
    // The scroll needs the new page's layout, so its position may be read only after the window
    // has settled.
    settle();
    EXPECT_EQ(SettingsState::shared().section(), "data");
    ASSERT_TRUE(shown(QStringLiteral("settingsDetail.journal")));
    QQuickItem* flick = scroll();
    ASSERT_NE(flick, nullptr);
    const double top = supportTop();
    ASSERT_GT(top, 0);
    // The row goes to the top of the viewport unless the content ends sooner. With a top of 900,
    // content of 1300 and a viewport of 600 the position is 700, the farthest the page can scroll.
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(),
                     std::min(top, flick->property("contentHeight").toDouble() - flick->height()));
    // Guards the comparison above, which would also hold for a page that never moved if the limit
    // were 0.
    EXPECT_GT(flick->property("contentY").toDouble(), 0);

    // Back at the top with data already open, the section does not change, so the scroll has to
    // follow from the request alone.
    flick->setProperty("contentY", 0);
    SettingsState::shared().showSupport();
    settle();
    EXPECT_GT(flick->property("contentY").toDouble(), 0) << "a second request scrolls again";
    // Moving from appearance to data reset the count, then the two requests raised it to 2.
    EXPECT_EQ(SettingsState::shared().supportRequest(), 2);

    // The requests had opened the fold, so this click closes it and the journal inside disappears.
    click(QStringLiteral("data.support.toggle"));
    EXPECT_FALSE(SettingsState::shared().supportExpanded());
    EXPECT_FALSE(shown(QStringLiteral("settingsDetail.journal")));
}

TEST_F(SettingsWindowTest, TheSearchOpensASectionAndSignOutReturnsToSignIn) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    SearchState& search = SearchState::shared();
    search.show();
    search.setQuery(QStringLiteral("Расшифровка"));
    // The query has to be worked through before the selected result is opened; opening it earlier
    // could find no selection.
    settle();
    search.openSelected();
    settle();
    // The result leads to two places at once: the route goes to the settings and the section to
    // recognition.
    EXPECT_EQ(AppState::shared().route(), Route::settings);
    EXPECT_EQ(SettingsState::shared().section(), "recognition");
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.recognition")));

    click(QStringLiteral("settingsSection.profile"));
    click(QStringLiteral("profile.signOut"));
    EXPECT_EQ(AuthState::shared().phaseCase(), "signedOut");
}

TEST_F(SettingsWindowTest, TheRecorderStartsAndAbandonsARecordingOfTheDictationKeys) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    settle();
    click(QStringLiteral("nav.settings"));
    click(QStringLiteral("settingsSection.dictation"));
    // The label is remembered rather than written out, so the test holds for whichever combination
    // is set.
    const QString before = DictationHotkey::shared().label();
    click(QStringLiteral("dictation.hotkey.recorder"));
    EXPECT_TRUE(DictationHotkey::shared().recording());
    // The same button ends the recording; as no key was pressed in between, nothing may replace
    // the old combination.
    click(QStringLiteral("dictation.hotkey.recorder"));
    EXPECT_FALSE(DictationHotkey::shared().recording());
    EXPECT_EQ(DictationHotkey::shared().label(), before) << "an abandoned recording keeps the combination";
    // Without an X11 session that takes typed keys there is no pane to open: the button explains.
    if (!DictationInsert::canInsert()) {
        // Checked only where text cannot be inserted into other programs; elsewhere this part
        // makes no claim.
        EXPECT_EQ(item(QStringLiteral("dictation.everyProgram.status"))->property("text").toString(), "Нет доступа");
    }
}

TEST_F(SettingsWindowTest, TheDataPageShowsAtOnceAndTheRecordingsSizeFollows) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const QString session = RecordingsFolder::path() + QStringLiteral("/S-big");
    // The files are laid down before the page is opened, so the measure that fills the line finds
    // all of them.
    ASSERT_TRUE(QDir().mkpath(session));
    QFile sparse(session + QStringLiteral("/mic.caf"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(2) << 30));
    sparse.close();
    // These files are empty: they lengthen the walk without adding to the size.
    for (int i = 0; i < 5000; ++i) {
        QFile small(session + QStringLiteral("/%1.txt").arg(i));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    }
    window->resize(1400, 900);
    settle();
    click(QStringLiteral("nav.settings"));
    click(QStringLiteral("settingsSection.data"));
    // Checked straight after the click with no wait for the size, so a page held back by the walk
    // would fail here.
    EXPECT_TRUE(shown(QStringLiteral("data.recordings")));
    // Looks the item up and reads its text anew on each call, so the polling below sees the line
    // change.
    const auto line = [this] { return item(QStringLiteral("data.recordings.second"))->property("text").toString(); };
    // The size is written in decimal units with a comma: 2 << 30 is 2147483648 bytes, or 2,15 ГБ;
    // in binary units it would be 2. Only the end is compared, because the folder's path comes
    // first.
    EXPECT_TRUE(test::waitUntil([&] { return line().endsWith(QStringLiteral("2,15 ГБ")); }, std::chrono::seconds(60)))
        << line().toStdString();
    EXPECT_TRUE(line().startsWith(QStringLiteral("~/"))) << "the home folder is written as ~";
}

} // namespace

// The record's speakers tab in the real application on a private X server, driven as a person
// points: at what stands where the pointer comes down.

#include "../SorvelProtoDetail/DetailFixture.h"
#include "OwnStores.h"
#include "SignedInAppFixture.h"
#include "SorvelProto/People/People.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

struct Pointing {
    const char* name;
    // Points at the row's control right after «Понятно», while the card folds away.
    void (*point)(AppDriver& driver);
    // Whether the pointer reached that control, asked until it holds.
    bool (*reached)(AppDriver& driver);
};

class SpeakersAppTest : public SignedInAppTest, public ::testing::WithParamInterface<Pointing> {};

// Fault mended in the driver: it pointed at where a row's control was when asked, while the tab's
// intro card folded away (200 ms after «Понятно») and the rows slid up into its place; a hover
// rested on what came there after the row had gone, and a click could leave with the row. The
// driver now waits for the control to stand still under the pointer, as a hand follows what it
// means to press.
TEST_P(SpeakersAppTest, APointerAimedAtARowAsTheIntroCardFoldsReachesIt) {
    ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
    ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
    ASSERT_TRUE(press(QStringLiteral("detail.tab.speakers")));
    // A first visit: the card stands over the introduction's two voices.
    ASSERT_TRUE(shows(QStringLiteral("speakers.intro.ok")));
    for (const int voice : {0, 3})
        ASSERT_TRUE(shows(QStringLiteral("speakers.row.%1.name").arg(voice))) << voice;

    driver->click(QStringLiteral("speakers.intro.ok"));
    GetParam().point(*driver);
    EXPECT_TRUE(waitUntil([&] { return GetParam().reached(*driver); }, 15s)) << "the row slid away from the pointer";
    EXPECT_TRUE(hidden(QStringLiteral("speakers.intro")));
}

INSTANTIATE_TEST_SUITE_P(
    Pointing, SpeakersAppTest,
    ::testing::Values(
        // The name opens the voice's lines.
        Pointing{"ClickOnTheName", [](AppDriver& driver) { driver.click(QStringLiteral("speakers.row.3.name")); },
                 [](AppDriver& driver) { return driver.isShown(QStringLiteral("speakers.turns.3")); }},
        // The listen button lights up under the pointer that rests on it (and brings its tip).
        Pointing{"HoverOnListen", [](AppDriver& driver) { driver.hover(QStringLiteral("speakers.row.3.listen")); },
                 [](AppDriver& driver) {
                     return driver.property(QStringLiteral("speakers.row.3.listen"), QStringLiteral("hovered")) == true;
                 }}),
    [](const ::testing::TestParamInfo<Pointing>& info) { return std::string(info.param.name); });

// The voice library over a record of the user's and a colleague not named yet, beside the
// introduction's record of the user and «Олег».
class VoiceLibraryAppTest : public SignedInAppTest {
protected:
    VoiceLibraryAppTest() {
        using namespace proto;
        ownStores();
        Library& library = Library::shared();
        const Voice colleague{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        const int record = finishedRecording(library, QStringLiteral("S-voices"), QStringLiteral("Планёрка"),
                                             QDateTime::currentDateTime(), 20, {},
                                             {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
                                               QStringLiteral("Начнём с плана на неделю"), "00:00"},
                                              {freshID(), colleague, colleague.name, std::nullopt,
                                               QStringLiteral("Согласна, давай по пунктам"), "00:05"}});
        // As the start-up binds the user's own voice of a stored record.
        owner = People::shared().add(Voice::me().name);
        library.setSpeaker(owner.id, Voice::meID, record);
        library.flush();
    }
    proto::Person owner;
};

// Fault mended: the voice library listed «Ты» twice: the user's person, and a card of the name
// the introduction's record gives the user's voice, which no record's table binds. The user's own
// voice is the user's person wherever no table says otherwise: one «Ты», beside the sample «Олег».
TEST_F(VoiceLibraryAppTest, TheUserIsOneCardAlsoWithTheIntroductionsRecord) {
    ASSERT_TRUE(press(QStringLiteral("addScreen.action.8")));
    ASSERT_TRUE(shows(QStringLiteral("voicesScreen.status")));
    const QString personCard =
        QStringLiteral("voicesScreen.card.") + owner.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(shows(personCard));
    EXPECT_TRUE(shows(QStringLiteral("voicesScreen.card.имя:олег"))) << "the introduction's colleague";
    EXPECT_FALSE(driver->isShown(QStringLiteral("voicesScreen.card.имя:ты"))) << "a second «Ты»";
    EXPECT_TRUE(text(QStringLiteral("voicesScreen.status")).startsWith(QStringLiteral("2 человека ·")))
        << text(QStringLiteral("voicesScreen.status")).toStdString();
}

} // namespace
} // namespace sorvel::test

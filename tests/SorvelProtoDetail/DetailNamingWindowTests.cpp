// The speaker naming panel over the record screen in the real window: where it opens and how it
// closes, the rows it leaves alone, and the speakers' pictures of the turns and of the offered names.

#include "DetailWindowFixture.h"
#include "Library/Library.h"
#include "People/People.h"
#include "People/SpeakerFaces.h"
#include "Playback/Playback.h"
#include "RootState/AppState.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using test::DetailWindowTest;

TEST_F(DetailWindowTest, TheNamingPopoverOpensUnderItsRowAndEscapeClosesIt) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("detail.turn.1.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    const QQuickItem* row = item(QStringLiteral("detail.turn.1"));
    const QQuickItem* panel = item(QStringLiteral("speakerAssign"));
    EXPECT_GE(panel->mapToScene({0, 0}).y(), row->mapToScene({0, row->height()}).y() - 1) << "under its row";
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign")));
}

// Fault mended: the transcript's list was thrown away with every other tab and built again, rows
// and model, each time the user came back, every row carried a naming popup of its own, and each
// change of the player's state built every row's span again. The rows now outlive a visit to
// another tab and a play and pause, and a row's popup is made when its naming opens.
TEST_F(DetailWindowTest, TheTranscriptsRowsAreBuiltOnceAndCarryNoPopupUntilAsked) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.0")));
    const QPointer<QQuickItem> first = item(QStringLiteral("detail.turn.0"));
    const auto popups = [&] {
        int count = 0;
        for (QObject* child : item(QStringLiteral("detail.transcript"))->findChildren<QObject*>())
            if (child->inherits("QQuickPopup")) ++count;
        return count;
    };
    EXPECT_EQ(popups(), 0) << "a popup for every row on screen";

    for (const DetailTab other : {DetailTab::summary, DetailTab::note}) {
        AppState::shared().setTab(other);
        settle();
        AppState::shared().setTab(DetailTab::transcript);
        settle();
        ASSERT_TRUE(shown(QStringLiteral("detail.turn.0")));
        EXPECT_FALSE(first.isNull()) << "the rows were built again after a visit to another tab";
        EXPECT_EQ(item(QStringLiteral("detail.turn.0")), first.data());
    }
    Playback::shared().toggle();
    settle();
    Playback::shared().pause();
    settle();
    EXPECT_EQ(item(QStringLiteral("detail.turn.0")), first.data()) << "and after a play and pause";

    click(QStringLiteral("detail.turn.0.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign")));
    EXPECT_EQ(popups(), 0);
}

namespace {

// What a speaker's avatar draws: its picture once loaded, else its initial.
bool showsPicture(QQuickItem* avatar) {
    QQuickItem* picture = test::findSceneItem(avatar, QStringLiteral("picture"));
    return picture && picture->property("status").toInt() == 1 &&
           avatar->property("source").toString().contains(QStringLiteral("face/"));
}

QString initialOf(QQuickItem* avatar) {
    QQuickItem* initial = test::findSceneItem(avatar, QStringLiteral("initial"));
    return initial && initial->isVisible() && initial->parentItem()->isVisible() ? initial->property("text").toString()
                                                                                  : QString();
}

} // namespace

// A turn's avatar and an offered name's are the speaker's avatar: the picture of the person bound to
// the voice, found by that person (a namesake leaves the name alone ambiguous), at the row's 22 and
// the chip's 20 points; a speaker without a picture shows the initial of its name.
TEST_F(DetailWindowTest, TurnsAndOfferedNamesShowTheSpeakersPictureOrInitial) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    People& people = People::shared();
    const Person anna = people.add(QStringLiteral("Анна"));
    people.add(QStringLiteral("Анна"));
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    SpeakerFaces::shared().put(picture, anna);
    Library::shared().setSpeaker(anna.id, 100, id);
    settle();
    const QString annaID = anna.id.toString(QUuid::WithoutBraces);

    QQuickItem* bound = item(QStringLiteral("detail.turn.1.avatar"));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->property("person").toString(), annaID);
    EXPECT_EQ(bound->width(), 22);
    EXPECT_EQ(bound->height(), 22);
    EXPECT_TRUE(test::waitUntil([&] { return showsPicture(bound); })) << "the bound person's own picture";

    // The user's own voice: a person without a picture.
    QQuickItem* own = item(QStringLiteral("detail.turn.0.avatar"));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(showsPicture(own));
    EXPECT_EQ(initialOf(own), SpeakerFaces::initial(own->property("name").toString()));
    EXPECT_FALSE(initialOf(own).isEmpty());

    click(QStringLiteral("detail.turn.1.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    QQuickItem* chip = nullptr;
    for (int index = 0; !chip && item(QStringLiteral("speakerAssign.chip.%1").arg(index)); ++index)
        if (QQuickItem* found = item(QStringLiteral("speakerAssign.chip.%1").arg(index));
            found->property("person").toString() == annaID)
            chip = found;
    ASSERT_NE(chip, nullptr) << "the bound person is offered";
    EXPECT_EQ(chip->property("title").toString(), QStringLiteral("Анна"));
    QQuickItem* face = test::findSceneItem(chip, chip->objectName() + QStringLiteral(".avatar"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->width(), 20);
    EXPECT_TRUE(test::waitUntil([&] { return showsPicture(face); })) << "the offered person's own picture";
}

// Listening to a voice draws the moving playback wave where its name was, and a second press
// brings the name back with the wave still.
TEST_F(DetailWindowTest, ListeningToAVoiceShowsThePlaybackWaveInPlaceOfItsName) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("detail.turn.1.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign.wave")));
    EXPECT_TRUE(shown(QStringLiteral("speakerAssign.name")));

    click(QStringLiteral("speakerAssign.listen"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign.wave")));
    QQuickItem* wave = item(QStringLiteral("speakerAssign.wave"));
    EXPECT_EQ(wave->property("mode").toString(), QStringLiteral("playback"));
    EXPECT_TRUE(wave->property("animates").toBool()) << "the wave moves while the excerpt plays";
    EXPECT_GT(wave->width(), 0);
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign.name")));

    click(QStringLiteral("speakerAssign.listen"));
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign.wave")));
    EXPECT_TRUE(shown(QStringLiteral("speakerAssign.name")));
    EXPECT_FALSE(wave->property("animates").toBool());
}

// The speaker naming panel over the record screen in the real window: where it opens and how it
// closes, and the rows it leaves alone.

#include "DetailWindowFixture.h"
#include "Playback/Playback.h"
#include "Shell/AppState.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using test::DetailWindowTest;

TEST_F(DetailWindowTest, TheNamingPopoverOpensUnderItsRowAndEscapeClosesIt) {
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

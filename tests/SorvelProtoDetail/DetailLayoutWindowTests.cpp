// The record screen's layout in the real window: the tabs under a long title, the tab row of each
// kind of record, the find bar, and every part of the screen inside the window at its least size.

#include "DetailWindowFixture.h"
#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "RootState/AppState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using test::DetailWindowTest;

// Fault mended: a title long enough for a second line pushed the tabs down, so going from one
// record to another moved them under the pointer. The title still takes two lines; the tabs stay.
TEST_F(DetailWindowTest, ATitleOfTwoLinesLeavesTheTabsWhereTheyWere) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const auto tabsAt = [&] { return test::sceneItemRect(window->contentItem(), QStringLiteral("detail.tabRow")).y(); };
    const double shortTitle = tabsAt();
    ASSERT_EQ(item(QStringLiteral("detail.title"))->property("lineCount").toInt(), 1);
    ASSERT_TRUE(Library::shared().rename(
        id, QStringLiteral("Созвон с командой поддержки про то, как новые пользователи проходят первую неделю")));
    settle();
    EXPECT_EQ(item(QStringLiteral("detail.title"))->property("lineCount").toInt(), 2) << "the title takes two lines";
    EXPECT_EQ(tabsAt(), shortTitle);
    EXPECT_LE(test::sceneItemRect(window->contentItem(), QStringLiteral("detail.metaLine")).bottom(),
              tabsAt()) << "the meta line stays above the tabs";
}

TEST_F(DetailWindowTest, TheTabRowFollowsTheKindAndTheFindBarOnlyARecordingsTranscript) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown(QStringLiteral("detail.tab.speakers")));
    EXPECT_EQ(item(QStringLiteral("detail.tab.transcript"))->property("title").toString(), "Расшифровка");
    EXPECT_FALSE(shown(QStringLiteral("detail.origin")));
    click(QStringLiteral("detail.tab.speakers"));
    EXPECT_TRUE(item(QStringLiteral("detail.tab.speakers"))->property("isActive").toBool());
    EXPECT_FALSE(item(QStringLiteral("detail.tab.transcript"))->property("isActive").toBool());
    EXPECT_TRUE(shown(QStringLiteral("detail.speakersPanel")));

    // The same screen takes the next record, its speakers panel still open.
    const int document = Library::shared().addText(QStringLiteral("Смета подрядчика\nИтого сто"));
    AppState::shared().openItem(document, Filter::all);
    settle();
    EXPECT_EQ(AppState::shared().currentID(), document);
    EXPECT_FALSE(shown(QStringLiteral("detail.tab.speakers")));
    EXPECT_TRUE(shown(QStringLiteral("detail.speakersPanel")));
    EXPECT_EQ(item(QStringLiteral("detail.tab.transcript"))->property("title").toString(), "Текст");
    EXPECT_TRUE(shown(QStringLiteral("detail.origin")));
    click(QStringLiteral("detail.tab.transcript"));
    EXPECT_FALSE(shown(QStringLiteral("detail.speakersPanel")));
    click(QStringLiteral("detail.origin"));
    EXPECT_EQ(AppState::shared().undoNotice(), QStringLiteral("Оригинал не найден на диске"));
    EXPECT_TRUE(journalHas(QStringLiteral("вкладка «Текст»: звук ")));
}

TEST_F(DetailWindowTest, TheFindBarShowsOnARecordingsTranscriptAboveTheSpeakersPanel) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    choose(QStringLiteral("find"));
    ASSERT_TRUE(TranscriptEdit::shared().findOpen());
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar")));
    click(QStringLiteral("detail.tab.speakers"));
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar"))) << "the bar stays above the panel";
}

namespace {

std::string rectText(const QRectF& rect) {
    return QStringLiteral("(%1, %2 %3×%4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// The texts under an item that are cut.
QStringList cutTexts(QQuickItem* from) {
    QStringList cut;
    if (!from) return cut;
    if (from->isVisible() && from->property("truncated").toBool()) cut.append(from->property("text").toString());
    for (QQuickItem* child : from->childItems())
        cut.append(cutTexts(child));
    return cut;
}

} // namespace

TEST_F(DetailWindowTest, AtTheLeastWindowSizeTipsPopupsAndBarsStayInsideTheWindowAndOffEachOther) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    window->resize(window->minimumSize());
    settle();
    ASSERT_EQ(window->size(), QSize(AppState::widthThreshold(false), 620));
    const QRectF inside(0, 0, window->width(), window->height());
    const auto rectOf = [this](const QString& name) { return test::sceneItemRect(window->contentItem(), name); };

    // A tip by the window's left edge shifts inside it.
    // A pointer that comes to the button from beside it.
    QTest::mouseMove(window, centreOf(QStringLiteral("nav.settings")) + QPoint(0, -40));
    test::spin(std::chrono::milliseconds(50));
    QTest::mouseMove(window, centreOf(QStringLiteral("nav.settings")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("nav.settings.tip.bubble")); }));
    settle();
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("nav.settings.tip.bubble"))))
        << rectText(rectOf(QStringLiteral("nav.settings.tip.bubble")));
    QTest::mouseMove(window, centreOf(QStringLiteral("detail.tab.transcript")));
    settle();

    // The record menu is as wide as its longest item, none of them cut.
    click(QStringLiteral("detail.menu"));
    ASSERT_TRUE(shown(QStringLiteral("detail.menu.reveal")));
    const QStringList actions = {QStringLiteral("find"), QStringLiteral("reveal"), QStringLiteral("rename")};
    for (const QString& action : actions) {
        const QString name = QStringLiteral("detail.menu.") + action;
        EXPECT_TRUE(cutTexts(item(name)).isEmpty()) << cutTexts(item(name)).join(u'|').toStdString();
        EXPECT_TRUE(inside.contains(rectOf(name))) << name.toStdString() << rectText(rectOf(name));
    }
    // Renaming names its chord as the shortcut editor does.
    const auto* rename = item(QStringLiteral("detail.menu.rename"))->property("item").value<QObject*>();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->property("shortcut").toString(), "Ctrl+Enter");
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(shown(QStringLiteral("detail.menu.reveal")));

    // Find and replace comes with Ctrl+H.
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(TranscriptEdit::shared().findOpen());
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();

    // A notice keeps above the player.
    AppState::shared().showNotice(QStringLiteral("Саммари поправлено"));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("undoNotice")));
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("undoNotice"))));
    EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(QStringLiteral("detail.playbackArea"))))
        << rectText(rectOf(QStringLiteral("undoNotice"))) << " over "
        << rectText(rectOf(QStringLiteral("detail.playbackArea")));
    EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(QStringLiteral("detail.marks"))));

    // The speakers row fits, and the name-and-role sheet opens inside the window.
    click(QStringLiteral("detail.tab.speakers"));
    ASSERT_TRUE(shown(QStringLiteral("speakers.row.100")));
    {
        // Scrolled to the row.
        auto* flick = item(QStringLiteral("detail.content"))->property("item").value<QQuickItem*>();
        ASSERT_NE(flick, nullptr);
        auto* inner = flick->property("contentItem").value<QQuickItem*>();
        flick->setProperty("contentY", item(QStringLiteral("speakers.row.100"))->mapToItem(inner, {0, 0}).y() - 12);
        settle();
    }
    const QRectF content = rectOf(QStringLiteral("detail.content"));
    for (const QString& part : {QStringLiteral(".roles"), QStringLiteral(".more"), QStringLiteral(".listen")}) {
        const QString name = QStringLiteral("speakers.row.100") + part;
        EXPECT_TRUE(content.contains(rectOf(name))) << name.toStdString() << rectText(rectOf(name)) << " in "
                                                    << rectText(content);
    }
    EXPECT_TRUE(cutTexts(item(QStringLiteral("speakers.row.100.roles"))).isEmpty());
    click(QStringLiteral("speakers.row.100.roles"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("speakers.row.100.rolesSheet")); }));
    settle();
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("speakers.row.100.rolesSheet"))))
        << rectText(rectOf(QStringLiteral("speakers.row.100.rolesSheet")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    click(QStringLiteral("detail.tab.transcript"));

    // A transcript longer than the screen: the scroll hint lies under the lines, not over them.
    const Voice anna{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
    QList<Turn> turns;
    for (int i = 0; i < 40; ++i)
        turns.append({freshID(), i % 2 ? anna : Voice::me(), i % 2 ? anna.name : Voice::me().name, std::nullopt,
                      QStringLiteral("Реплика номер %1 о плане на неделю").arg(i + 1),
                      QStringLiteral("00:%1").arg(i, 2, 10, QLatin1Char('0'))});
    const int longer = test::finishedRecording(Library::shared(), QStringLiteral("S-long"), QStringLiteral("Длинная"),
                                               QDateTime::currentDateTime(), 10, audio, turns);
    AppState::shared().openItem(longer, Filter::all);
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("scrollHint.button")); }));
    settle();
    EXPECT_FALSE(rectOf(QStringLiteral("scrollHint.button")).intersects(rectOf(QStringLiteral("detail.content"))))
        << rectText(rectOf(QStringLiteral("scrollHint.button"))) << " over "
        << rectText(rectOf(QStringLiteral("detail.content")));
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("scrollHint.button"))));

    // With the lane hidden the hint comes to the middle of the window: a notice keeps off it too.
    AppState::shared().setLaneHidden(true);
    settle();
    AppState::shared().showNotice(QStringLiteral("Саммари поправлено"));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("undoNotice")));
    ASSERT_TRUE(shown(QStringLiteral("scrollHint.button")));
    for (const QString& other :
         {QStringLiteral("scrollHint.button"), QStringLiteral("detail.playbackArea"), QStringLiteral("detail.marks")})
        EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(other)))
            << rectText(rectOf(QStringLiteral("undoNotice"))) << " over " << other.toStdString()
            << rectText(rectOf(other));
}

// The tour's marks and its dictation exercise in the application's root QML on the offscreen
// platform: the record screen's elements report where they are, and the exercise shows the
// user's dictation keys and takes the focus for the dictated words.

#include "Dictation/DictationHotkey.h"
#include "Launch/Tour.h"
#include "Library/Library.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "WindowFixture.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class TourWindowTest : public test::WindowWorld {};

TEST_F(TourWindowTest, TheLaneAndTheRecordScreenReportTheirAnchors) {
    if (!here) return;
    Library::shared().hideIntroduction();
    const int id = addRecording(Library::shared(), QStringLiteral("Планёрка"), QStringLiteral("S-tour")).id;
    openWindow();
    ASSERT_NE(window, nullptr);
    AppState::shared().openItem(id, Filter::all);
    settle();
    EXPECT_TRUE(Tour::shared().frames().contains(TourAnchor::share)) << "reported without a tour";
    // While the tour runs the marks follow what slides too; it survives the user's own moves.
    Tour::shared().start();
    AppState::shared().openItem(id, Filter::all);
    settle();

    const auto& frames = Tour::shared().frames();
    const std::pair<TourAnchor, const char*> marked[] = {{TourAnchor::library, "laneColumn"},
                                                         {TourAnchor::search, nullptr},
                                                         {TourAnchor::tabs, nullptr},
                                                         {TourAnchor::player, "detail.playbackArea"},
                                                         {TourAnchor::share, "detail.share"}};
    for (const auto& [anchor, carrier] : marked) {
        SCOPED_TRACE(rawValue(anchor).toStdString());
        const auto found = frames.find(anchor);
        ASSERT_NE(found, frames.end());
        EXPECT_GT(found->second.width(), 0);
        EXPECT_GT(found->second.height(), 0);
        if (!carrier) continue;
        QQuickItem* view = item(QString::fromUtf8(carrier));
        ASSERT_NE(view, nullptr);
        // Within half a point: a spring may still be settling between two reports.
        const QRectF expected(view->mapToScene({0, 0}), view->size());
        const QRectF& got = found->second;
        EXPECT_LT(std::abs(got.x() - expected.x()) + std::abs(got.y() - expected.y()), 0.5)
            << "the carrier's frame in window coordinates";
        EXPECT_EQ(got.size(), expected.size());
    }
    // The tabs' frame holds the first tab; the search frame holds the field.
    const QPointF tab = item(QStringLiteral("detail.tab.transcript"))->mapToScene({1, 1});
    EXPECT_TRUE(frames.at(TourAnchor::tabs).contains(tab));
    const QPointF field = item(QStringLiteral("lane.search"))->mapToScene({1, 1});
    EXPECT_TRUE(frames.at(TourAnchor::search).contains(field));
    Tour::shared().skip();
}

TEST_F(TourWindowTest, TheDictationExerciseShowsTheKeysAndTakesTheFocusForTheWords) {
    if (!here) return;
    openWindow();
    ASSERT_NE(window, nullptr);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Sorvel.Proto\nDictationPractice { width: 360 }", QUrl());
    auto* practice = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
    ASSERT_NE(practice, nullptr) << component.errorString().toStdString();
    practice->setParentItem(window->contentItem());
    component.completeCreate();
    settle();

    QQuickItem* field = findItem(practice, QStringLiteral("tourPractice.field"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus()) << "dictation pastes into the focused field";
    EXPECT_EQ(findItem(practice, QStringLiteral("tourPractice.keys"))->property("text").toString(),
              DictationHotkey::shared().label());
    QQuickItem* pill = findItem(practice, QStringLiteral("tourPractice.pill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_DOUBLE_EQ(pill->scale(), 0.92);
    EXPECT_NE(findItem(pill, QStringLiteral("dictation.pill.ribbons")), nullptr) << "the pill's own face";

    // The closing line follows the field from its first character, typed or pasted.
    QQuickItem* done = findItem(practice, QStringLiteral("tourPractice.done"));
    EXPECT_FALSE(done->isVisible());
    press(Qt::Key_L, Qt::NoModifier, QStringLiteral("д"));
    press(Qt::Key_F, Qt::NoModifier, QStringLiteral("а"));
    settle();
    EXPECT_EQ(field->property("text").toString(), "да");
    EXPECT_TRUE(done->isVisible());
    field->setProperty("text", QString());
    EXPECT_FALSE(done->isVisible());
    delete practice;
}

} // namespace

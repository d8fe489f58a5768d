// The rules of the recording pages as tables: the home page's input line on real files, the live
// line's presentation and curves, and the creeping bar's sweep.

#include "Recording/AddMaterial.h"
#include "Recording/CreepingBar.h"
#include "Recording/LiveWave.h"
#include "Recording/LiveWavePresentation.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Table-driven checks of three pieces of the recording interface: each table row or sampled value
// goes through one static function and the result is compared with a literal or computed
// expectation. The input-line suite derives from the home fixture because its path rows need
// entries that exist on disk. The other two suites pass in plain numbers and flags, so they need
// no fixture.
class InputLineTest : public test::HomeTest {};

TEST_F(InputLineTest, PathsComeFirstThenWebLinksByTheirTypedSchemeThenNoteText) {
    const QString homePath = home.path();
    // Both the folder and the file inside it must exist before classify runs: one row expects the
    // folder itself to count as a path.
    QDir().mkpath(homePath + QStringLiteral("/Записи встреч"));
    QFile file(homePath + QStringLiteral("/Записи встреч/call one.m4a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto isVideo = [](const QUrl& url) { return url.host().endsWith(QLatin1String("youtube.com")); };
    using Kind = AddMaterial::Input::Kind;
    const struct {
        QString text;
        Kind kind;
        // For a path this is the trimmed text with ~ replaced by the home directory. A missing
        // file stays a note and keeps its ~ as typed.
        QString value;
    } cases[] = {
        {"  ~/Записи встреч/call one.m4a \n", Kind::path, homePath + "/Записи встреч/call one.m4a"},
        {"~/Записи встреч", Kind::path, homePath + "/Записи встреч"},
        {"~/нет такого.m4a", Kind::note, "~/нет такого.m4a"},
        {"file://" + homePath + "/Записи встреч/call one.m4a", Kind::note,
         "file://" + homePath + "/Записи встреч/call one.m4a"},
        {"https://www.youtube.com/watch?v=abc", Kind::videoLink, "https://www.youtube.com/watch?v=abc"},
        {"https://example.ru/news", Kind::otherLink, "https://example.ru/news"},
        {"HTTPS://www.youtube.com/watch?v=abc", Kind::note, "HTTPS://www.youtube.com/watch?v=abc"},
        {"Созвонились с Анной, договорились о сроках", Kind::note,
         "Созвонились с Анной, договорились о сроках"},
        {"mailto:anna@example.ru", Kind::note, "mailto:anna@example.ru"},
        {" \n\t ", Kind::nothing, ""},
    };
    for (const auto& c : cases) {
        const AddMaterial::Input input = AddMaterial::classify(c.text, homePath, isVideo);
        EXPECT_EQ(input.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(input.value, c.value) << c.text.toStdString();
    }
}

TEST(LiveWaveRules, ThePresentationFollowsSourcesPauseAndAccess) {
    using P = LiveWavePresentation;
    using A = P::Access;
    // Every comparison with NaN is false, so an ordinary clamp would hand it through; the row
    // using it expects 0.0, just as a level of 3 comes down to 1.0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        // The rows fill this by position: recording, paused, microphone present, system sound
        // present, their two levels, then access. Swapping two fields of the same type would still
        // compile and silently change what the rows test.
        P::Inputs inputs;
        // An empty level means no line to draw, whereas 0.0 is a source that is present but
        // silent. Denied access gives a warning only when the microphone is among the sources, so
        // the application-alone row expects none.
        P expected;
    } cases[] = {
        {"not recording", {false, false, true, true, 0.5, 0.5, A::denied}, {}},
        {"both running",
         {true, false, true, true, 0.5, 0, A::granted},
         {0.5, 0.0, true, true, true, std::nullopt}},
        {"paused",
         {true, true, true, true, 0.5, 0.5, A::granted},
         {std::nullopt, std::nullopt, false, true, true, std::nullopt}},
        {"silent", {true, false, true, true, 0, 0, A::granted}, {0.0, 0.0, false, true, true, std::nullopt}},
        {"too loud and not a number",
         {true, false, true, true, 3, nan, A::granted},
         {1.0, 0.0, true, true, true, std::nullopt}},
        {"microphone denied",
         {true, false, true, false, 0, 0, A::denied},
         {0.0, std::nullopt, false, true, false, P::MeterWarning::permissionDenied}},
        {"meter unavailable while paused",
         {true, true, true, false, 0, 0, A::unavailable},
         {std::nullopt, std::nullopt, false, true, false, P::MeterWarning::unavailable}},
        {"one application alone, denied",
         {true, false, false, true, 0, 0.4, A::denied},
         {std::nullopt, 0.4, true, false, true, std::nullopt}},
        {"no source known", {true, false, false, false, 0.5, 0.5, A::denied}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::make(c.inputs), c.expected) << c.name;
}

TEST(LiveWaveRules, CurvesMeetTheCentreLineAtBothEndsAndLieFlatWithoutSound) {
    for (auto kind : {LiveWave::Curve::microphone, LiveWave::Curve::system}) {
        // A width of 400.7 is cut to 400 whole points, and vertices at 0 through 400 make 401.
        EXPECT_EQ(LiveWave::curve(kind, 400.7, 120, 1, 1).size(), 401)
            << "one vertex per whole point of width";
        const QVector<QPointF> loud = LiveWave::curve(kind, 400, 120, 12345.678, 1);
        // Fatal on mismatch, since first() and last() below require a non-empty vector.
        ASSERT_EQ(loud.size(), 401);
        EXPECT_NEAR(loud.first().y(), 60, 1e-9);
        EXPECT_NEAR(loud.last().y(), 60, 1e-3);
        double swing = 0;
        for (const QPointF& point : loud)
            swing = std::max(swing, std::abs(point.y() - 60));
        // The lower bound keeps a flat line from passing; the upper one limits the swing to 0.36
        // of the height, here 43.2 points either side of the centre at 60.
        EXPECT_GT(swing, 5);
        EXPECT_LE(swing, 0.36 * 120 + 1e-9);
        // At level 0 the comparison is exact, so no residue of the wave may remain at any vertex.
        for (const QPointF& point : LiveWave::curve(kind, 400, 120, 99, 0))
            EXPECT_EQ(point.y(), 60);
    }
}

TEST(CreepingBarRules, TheSegmentSweepsFromJustBeforeTheTrackToJustPastIt) {
    const double width = 300;
    const double segment = CreepingBar::segmentShare * width;
    EXPECT_NEAR(CreepingBar::segmentStart(width, 0.0), -segment, 1e-9);
    // Halfway through the sweep the start is 150 - segment / 2, which centres the segment on the
    // 300-point track.
    EXPECT_NEAR(CreepingBar::segmentStart(width, 0.8), 0.5 * (width + segment) - segment, 1e-9);
    // Sampled just short of 1.6, twice the halfway time, where the segment has all but left the
    // track on the right.
    EXPECT_NEAR(CreepingBar::segmentStart(width, 1.5999), width, 0.1);
}

} // namespace

// The screenshot store over a real library in the test's home: keys as the file may hold them,
// committed and pending screenshots together, half-open windows, a failed or refused write, and
// the views' rules (count word, wrapping rows, the viewer's paging).

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "Detail/FlowRow.h"
#include "Detail/ShotPile.h"
#include "Detail/ShotWindow.h"
#include "People/StoreFile.h"
#include "Recording/RecordShots.h"
#include "Recording/ShotThumbs.h"
#include "SorvelStorage/SorvelError.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

TEST(RecordShotsRules, KeysAreDecimalWithAnOptionalSign) {
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {QStringLiteral("42"), 42},   {QStringLiteral("+5"), 5},  {QStringLiteral("-3"), -3},
        {QStringLiteral("007"), 7},   {QStringLiteral("12a"), {}}, {QStringLiteral(""), {}},
        {QStringLiteral("+"), {}},    {QStringLiteral(" 5"), {}}, {QStringLiteral("1.5"), {}},
        {QStringLiteral("99999999999999999999"), {}},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(RecordShots::parseKey(key), value) << key.toStdString();
}

TEST(ShotViewRules, TheCountWordFollowsRussianNumbers) {
    const QList<std::pair<int, QString>> cases{
        {1, QStringLiteral("1 снимок")},     {2, QStringLiteral("2 снимка")},     {3, QStringLiteral("3 снимка")},
        {5, QStringLiteral("5 снимков")},    {11, QStringLiteral("11 снимков")},  {12, QStringLiteral("12 снимков")},
        {21, QStringLiteral("21 снимок")},   {22, QStringLiteral("22 снимка")},   {101, QStringLiteral("101 снимок")},
        {111, QStringLiteral("111 снимков")}, {114, QStringLiteral("114 снимков")},
    };
    for (const auto& [n, word] : cases) EXPECT_EQ(ShotPile::countWord(n), word) << n;
}

TEST(ShotViewRules, FlowRowsBreakOnlyBeforeAnOverflowingItem) {
    using Rows = QList<FlowRow::Row>;
    struct Case {
        const char* what;
        QList<QSizeF> sizes;
        qreal width;
        Rows rows;
        qreal height;
    };
    const QList<Case> cases{
        {"nothing", {}, 300, {}, 0},
        {"an exact fit stays", {{100, 20}, {100, 30}}, 210, {{{0, 1}, 30}}, 30},
        {"one more breaks", {{100, 20}, {100, 30}, {10, 5}}, 210, {{{0, 1}, 30}, {{2}, 5}}, 45},
        {"an oversized first item has its own row", {{500, 40}, {50, 10}}, 300, {{{0}, 40}, {{1}, 10}}, 60},
        {"the default width", {{168, 120}, {168, 120}, {168, 120}, {168, 120}}, FlowRow::defaultWidth,
         {{{0, 1, 2}, 120}, {{3}, 120}}, 250},
    };
    for (const Case& c : cases) {
        const Rows rows = FlowRow::rows(c.sizes, c.width, 10);
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(FlowRow::height(rows, 10), c.height) << c.what;
    }
}

TEST(ShotViewRules, TheViewerPagesWithinItsScreenshotsAndStopsAtTheEnds) {
    ShotWindow& viewer = ShotWindow::shared();
    QVariantList shots;
    for (const int second : {10, 20, 30, 40})
        shots.append(QVariantMap{{QStringLiteral("second"), second},
                                 {QStringLiteral("path"), QStringLiteral("/s/shot-%1.png").arg(second)},
                                 {QStringLiteral("clock"), QStringLiteral("00:%1").arg(second)}});
    viewer.show(shots, 30);
    EXPECT_TRUE(viewer.isOpen());
    EXPECT_EQ(viewer.position(), QStringLiteral("3 из 4"));
    EXPECT_EQ(viewer.title(), QStringLiteral("Снимок · 00:30"));
    viewer.step(-1);
    viewer.step(-1);
    EXPECT_EQ(viewer.position(), QStringLiteral("1 из 4"));
    viewer.step(-1);
    EXPECT_EQ(viewer.index(), 0);
    viewer.show(shots, 99);
    EXPECT_EQ(viewer.index(), 0) << "an unknown second opens on the first";
    viewer.show(shots.mid(0, 1), 10);
    EXPECT_EQ(viewer.position(), QString()) << "one screenshot has no position";
    viewer.close();
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_EQ(viewer.title(), QStringLiteral("Снимок"));
}

class RecordShotsTest : public test::LibraryTest {
protected:
    [[nodiscard]] QString storePath() const { return StoreFile::path(QString::fromLatin1(RecordShots::fileName)); }
    void writeStore(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    [[nodiscard]] QByteArray storeBytes() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QList<int> seconds(const QList<RecordShots::Shot>& shots) {
        QList<int> out;
        for (const auto& shot : shots) out.append(shot.first);
        return out;
    }

    Library library{manual.clock()};
};

TEST_F(RecordShotsTest, TheFileLosesOnlyWhatDoesNotParse) {
    writeStore(R"({"shots": {"abc": {"1": "/a.png"}, "+5": {"17": "/s/shot-17.png", "12a": "/x.png",)"
               R"( "75": "/s/shot-75.png"}, "6": {"x": "/y.png"}}})");
    RecordShots store(library);
    EXPECT_EQ(store.shots(5), (QList<RecordShots::Shot>{{17, QStringLiteral("/s/shot-17.png")},
                                                        {75, QStringLiteral("/s/shot-75.png")}}));
    EXPECT_TRUE(store.shots(6).isEmpty());
}

TEST_F(RecordShotsTest, PendingAndCommittedListTogetherInHalfOpenWindows) {
    const int id = sorvel::test::written(library.beginProcessing(
        ProcessingIdentity::recording(QStringLiteral("S")), QStringLiteral("S"), manual.now(), 120,
        home.path() + QStringLiteral("/a.m4a"), QStringLiteral("linux"), {},
        {{10, QStringLiteral("/p/shot-10.png")}, {20, QStringLiteral("/p/shot-20.png")}}));
    RecordShots store(library);
    EXPECT_EQ(seconds(store.shots(id)), (QList<int>{10, 20}));
    store.attachDurably({{20, QStringLiteral("/c/shot-20.png")}, {30, QStringLiteral("/c/shot-30.png")}}, id);
    const QList<RecordShots::Shot> all = store.shots(id);
    EXPECT_EQ(seconds(all), (QList<int>{10, 20, 30}));
    EXPECT_EQ(all[1].second, QStringLiteral("/c/shot-20.png")) << "the committed path wins at a second held both ways";
    EXPECT_EQ(seconds(store.shots(id, 10, 20)), QList<int>{10});
    EXPECT_EQ(seconds(store.shots(id, 20, 30)), QList<int>{20});
    EXPECT_EQ(seconds(store.shots(id, 0, 10)), QList<int>{});

    // The commit replaces: the record ends with exactly the map it was given.
    store.attachDurably({{40, QStringLiteral("/c/shot-40.png")}}, 77);
    store.attachDurably({{41, QStringLiteral("/c/shot-41.png")}}, 77);
    RecordShots reread(library);
    EXPECT_EQ(seconds(reread.shots(77)), QList<int>{41});
    store.attachDurably({}, 77);
    EXPECT_EQ(seconds(RecordShots(library).shots(77)), QList<int>{41}) << "an empty map writes nothing";
}

TEST_F(RecordShotsTest, AFailedWriteLeavesTheRecordAsItWas) {
    RecordShots store(library);
    store.attachDurably({{5, QStringLiteral("/c/shot-5.png")}}, 3);
    {
        test::WriteFailure full;
        EXPECT_THROW(store.attachDurably({{6, QStringLiteral("/c/shot-6.png")}}, 3), SorvelError);
        EXPECT_THROW(store.attachDurably({{7, QStringLiteral("/c/shot-7.png")}}, 4), SorvelError);
    }
    EXPECT_EQ(seconds(store.shots(3)), QList<int>{5});
    EXPECT_TRUE(store.shots(4).isEmpty());
}

TEST_F(RecordShotsTest, ADamagedFileIsSetAsideBeforeTheFirstCommit) {
    const QByteArray damaged = R"({"shots": {"1": {"4": "/old/shot-4.png"})";
    writeStore(damaged);
    RecordShots store(library);
    EXPECT_TRUE(store.shots(1).isEmpty());
    EXPECT_EQ(storeBytes(), damaged) << "reading changes nothing";
    store.attachDurably({{9, QStringLiteral("/n/shot-9.png")}}, 2);
    const QStringList aside = filesStartingWith(QStringLiteral("proto-record-shots.broken-"));
    ASSERT_EQ(aside.size(), 1);
    QFile copy(folder() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(seconds(RecordShots(library).shots(2)), QList<int>{9});
}

TEST_F(RecordShotsTest, ThumbnailsKeepTheLongerSideWithinTheLimitAndMissingFilesStayMissing) {
    const QString wide = home.path() + QStringLiteral("/wide.png");
    QImage(3000, 1000, QImage::Format_RGB32).save(wide);
    const QString small = home.path() + QStringLiteral("/small.png");
    QImage(300, 200, QImage::Format_RGB32).save(small);
    const QImage thumb = ShotThumbs::make(wide);
    EXPECT_EQ(thumb.width(), 680);
    EXPECT_NEAR(thumb.height(), 227, 1);
    EXPECT_EQ(ShotThumbs::make(small).size(), QSize(300, 200));
    const QString gone = home.path() + QStringLiteral("/gone.png");
    EXPECT_TRUE(ShotThumbs::shared().thumb(gone).isNull());
    QImage(100, 100, QImage::Format_RGB32).save(gone);
    EXPECT_EQ(ShotThumbs::shared().thumb(gone).size(), QSize(100, 100)) << "a failure is tried again";
}

// Fault mended: every thumbnail a card ever asked for stayed for the rest of the run, so a day of
// visits to records with screenshots grew the window's memory by a thumbnail per card seen. The
// thumbnails held stay within the budget, the ones used last kept and the longest unused let go.
TEST_F(RecordShotsTest, ThumbnailsHeldStayWithinTheBudgetKeepingTheOnesUsedLast) {
    const QString first = home.path() + QStringLiteral("/shot-0.png");
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor("#7FA8C9"));
    ASSERT_TRUE(image.save(first));
    const qint64 each = ShotThumbs::make(first).sizeInBytes();
    ASSERT_GT(each, 0);
    const int count = int(ShotThumbs::budgetBytes / each) + 12;
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        paths.append(home.path() + QStringLiteral("/shot-%1.png").arg(i));
        ASSERT_TRUE(QFile::copy(first, paths.last()));
    }
    ShotThumbs& thumbs = ShotThumbs::shared();
    for (const QString& path : paths) {
        ASSERT_FALSE(thumbs.thumb(path).isNull()) << path.toStdString();
        // The first card stays on the screen and is drawn again meanwhile.
        ASSERT_FALSE(thumbs.thumb(first).isNull());
    }
    qint64 held = 0;
    for (const QString& path : paths)
        if (const auto kept = thumbs.cached(path)) held += kept->sizeInBytes();
    EXPECT_LE(held, ShotThumbs::budgetBytes);
    EXPECT_TRUE(thumbs.cached(first).has_value()) << "used last";
    EXPECT_TRUE(thumbs.cached(paths.last()).has_value()) << "made last";
    EXPECT_FALSE(thumbs.cached(paths[1]).has_value()) << "unused the longest";
    EXPECT_EQ(thumbs.thumb(paths[1]).size(), thumbs.thumb(first).size()) << "made again when asked again";
}

} // namespace

// A record's page in the real application, over a library made before its start: a 20 s
// recording of two voices in eight turns, with screenshots under its turns, played on a private
// sound server.

#include "../SorvelProtoDetail/DetailFixture.h"
#include "OwnStores.h"
#include "SignedInAppFixture.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Recording/RecordShots.h"
#include "support/LibraryTask.h"
#include "support/PulseAudioFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class RecordPageAppTest : public SignedInAppTest {
protected:
    RecordPageAppTest() {
        using namespace proto;
        ownStores();
        const QString session = home.path() + QStringLiteral("/Recordings/S-page");
        QDir().mkpath(session + QStringLiteral("/shots"));
        Tone{440, 20, 48000, 1, 0.2}.writeWav(session + QStringLiteral("/mixed.wav"));
        std::map<int, QString> shots;
        for (const int second : {4, 16}) {
            QImage image(800, 500, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(second * 12, 200, 200));
            shots[second] = session + QStringLiteral("/shots/shot-%1.png").arg(second);
            image.save(shots[second]);
        }
        LibraryHooks::shared().attachShots = [](const std::map<int, QString>& taken, int item) {
            RecordShots::shared().attachDurably(taken, item);
        };
        Library& library = Library::shared();
        library.hideIntroduction();
        const Voice colleague{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        const QStringList lines{QStringLiteral("Начнём с плана на перо и бумагу"),
                                QStringLiteral("Согласна, давай по пунктам"),
                                QStringLiteral("Первый пункт - бюджет"),
                                QStringLiteral("Бюджет на перо утверждён во вторник"),
                                QStringLiteral("Тогда второй пункт - сроки"),
                                QStringLiteral("Сроки сдвигаются на неделю"),
                                QStringLiteral("Третий пункт - кто готовит отчёт"),
                                QStringLiteral("Отчёт готовлю я, к пятнице")};
        QList<Turn> turns;
        for (int i = 0; i < lines.size(); ++i) {
            const Voice& voice = i % 2 == 0 ? Voice::me() : colleague;
            turns.append({freshID(), voice, voice.name, std::nullopt, lines[i],
                          QStringLiteral("00:%1").arg(i * 2, 2, 10, QLatin1Char('0'))});
        }
        record = finishedRecording(library, QStringLiteral("S-page"), QStringLiteral("Планёрка"),
                                   QDateTime::currentDateTime(), 20, session + QStringLiteral("/mixed.wav"),
                                   turns, {}, shots);
        sorvel::test::written(library.commitPendingAttachments(record));
        library.flush();
    }
    // The hook goes with the test that set it.
    ~RecordPageAppTest() override { proto::LibraryHooks::shared().attachShots = {}; }

    // The record open on its transcript.
    void openTheRecord() {
        ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
        ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
        ASSERT_TRUE(shows(QStringLiteral("detail.turn.0.text")));
        ASSERT_EQ(driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt(), record);
    }

    PulseAudioFixture pulse;
    int record = 0;
};

// Fault mended: the turn the player stands at shows its words coloured as they are spoken, and that
// text was asked of the transcript with arguments that stay the same while the player rests, so
// after «Заменить всё» it kept the old words while every other turn showed the new ones. Every
// replaced turn shows its new text at once, and the undo's too.
TEST_F(RecordPageAppTest, AReplacementShowsAtOnceInTheTurnThePlayerStandsAt) {
    ASSERT_NO_FATAL_FAILURE(openTheRecord());
    const QString spoken = QStringLiteral("detail.turn.0.text.reading");
    const QString other = QStringLiteral("detail.turn.3.text.reading");
    // The player is ready at 0:00: the first turn is the spoken one, in its coloured form.
    ASSERT_TRUE(waitUntil([&] { return text(spoken).contains(QStringLiteral("<span")); }, 20s))
        << text(spoken).toStdString();

    ASSERT_TRUE(press(QStringLiteral("detail.menu")));
    ASSERT_TRUE(press(QStringLiteral("detail.menu.find")));
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.find")));
    driver->type(QStringLiteral("перо"));
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.replace")));
    driver->type(QStringLiteral("ПЕРО"));
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.replaceAll")));

    struct Seen {
        const char* when;
        QString word;
        QString gone;
    };
    const auto showsEverywhere = [&](const Seen& seen) {
        SCOPED_TRACE(seen.when);
        for (const QString& turn : {spoken, other})
            EXPECT_TRUE(waitUntil([&] {
                return text(turn).contains(seen.word) && !text(turn).contains(seen.gone);
            })) << turn.toStdString()
                << ": " << text(turn).toStdString();
    };
    showsEverywhere({"after the replacement", QStringLiteral("ПЕРО"), QStringLiteral("перо")});
    EXPECT_TRUE(text(spoken).contains(QStringLiteral("<span"))) << "still the spoken turn";
    driver->key(QStringLiteral("Escape"));
    ASSERT_TRUE(hidden(QStringLiteral("detail.findBar")));
    showsEverywhere({"with the find bar closed", QStringLiteral("ПЕРО"), QStringLiteral("перо")});
    driver->key(QStringLiteral("Ctrl+Z"));
    showsEverywhere({"after the undo", QStringLiteral("перо"), QStringLiteral("ПЕРО")});
}

// Fault mended: «Экспортировать все» wrote a record's Markdown without its screenshots and with
// plain voice names, the record menu's «Сохранить текстом (Markdown)» with both: two formats of
// one record. Both write the same document, the screenshots copied beside it.
TEST_F(RecordPageAppTest, BothExportsOfARecordWriteOneMarkdownWithItsScreenshots) {
    ASSERT_NO_FATAL_FAILURE(openTheRecord());
    const QString documents = home.path() + QStringLiteral("/Documents");
    const QString chosen = documents + QStringLiteral("/Выгрузка");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(press(QStringLiteral("detail.menu")));
    ASSERT_TRUE(press(QStringLiteral("detail.menu.md")));
    // The window's own save dialog, on the documents folder: into a folder of it.
    ASSERT_TRUE(press(QStringLiteral("fileNameTextField")));
    EXPECT_EQ(text(QStringLiteral("fileNameTextField")).toStdString(), "Планёрка.md");
    driver->key(QStringLiteral("Ctrl+A"));
    driver->type(QStringLiteral("Выгрузка/Планёрка.md"));
    driver->clickButton(QStringLiteral("Сохранить"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(chosen + QStringLiteral("/Планёрка.md")); }, 15s))
        << journal().join('\n').toStdString();

    ASSERT_TRUE(press(QStringLiteral("menuBar.file")));
    ASSERT_TRUE(press(QStringLiteral("menu.exportAll.row")));
    ASSERT_TRUE(shows(QStringLiteral("folderDialogListView"))) << journal().join('\n').toStdString();
    driver->clickButton(QStringLiteral("Выгрузить"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(documents + QStringLiteral("/Планёрка.md")); }, 15s))
        << journal().join('\n').toStdString();

    const QByteArray one = readBytes(chosen + QStringLiteral("/Планёрка.md"));
    const QByteArray all = readBytes(documents + QStringLiteral("/Планёрка.md"));
    EXPECT_EQ(all.toStdString(), one.toStdString());
    EXPECT_TRUE(one.contains("![снимок экрана · 00:16](<Планёрка - снимки/shot-16.png>)"))
        << one.toStdString();
    for (const QString& folder : {chosen, documents}) {
        const QStringList shots =
            QDir(folder + QStringLiteral("/Планёрка - снимки")).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(shots.join(", ").toStdString(), "shot-16.png, shot-4.png") << folder.toStdString();
    }
}

// Fault mended: merging two voices told the transcript to read its lines before they changed, so
// its turns kept the merged voice's name while the header counted one voice. The names, the count
// and the merge hint follow the merge and its undo.
TEST_F(RecordPageAppTest, MergedVoicesShowAsOneEverywhereOnThePage) {
    ASSERT_NO_FATAL_FAILURE(openTheRecord());
    const auto names = [&] {
        QStringList shown;
        for (int turn = 0; turn < 4; ++turn)
            shown.append(text(QStringLiteral("detail.turn.%1").arg(turn), QStringLiteral("voiceName")));
        return shown;
    };
    const QStringList both{QStringLiteral("Ты"), QStringLiteral("Собеседник 1"), QStringLiteral("Ты"),
                           QStringLiteral("Собеседник 1")};
    ASSERT_EQ(names().join(", ").toStdString(), both.join(", ").toStdString());
    ASSERT_TRUE(press(QStringLiteral("detail.tab.speakers")));
    ASSERT_TRUE(shows(QStringLiteral("speakers.mergeHint")));
    ASSERT_TRUE(press(QStringLiteral("speakers.row.100.more")));
    ASSERT_TRUE(press(QStringLiteral("speakers.row.100.more.entry.0")));
    EXPECT_TRUE(hidden(QStringLiteral("speakers.mergeHint")));
    ASSERT_TRUE(press(QStringLiteral("detail.tab.transcript")));
    ASSERT_TRUE(shows(QStringLiteral("detail.turn.1")));
    const QStringList one(4, QStringLiteral("Ты"));
    EXPECT_TRUE(waitUntil([&] { return names() == one; })) << names().join(", ").toStdString();
    EXPECT_TRUE(text(QStringLiteral("detail.metaLine")).endsWith(QStringLiteral("1 ГОЛОС")))
        << text(QStringLiteral("detail.metaLine")).toStdString();

    driver->key(QStringLiteral("Ctrl+Z"));
    EXPECT_TRUE(waitUntil([&] { return names() == both; })) << names().join(", ").toStdString();
    EXPECT_TRUE(text(QStringLiteral("detail.metaLine")).endsWith(QStringLiteral("2 ГОЛОСА")))
        << text(QStringLiteral("detail.metaLine")).toStdString();
    ASSERT_TRUE(press(QStringLiteral("detail.tab.speakers")));
    EXPECT_TRUE(shows(QStringLiteral("speakers.mergeHint")));
}

} // namespace
} // namespace sorvel::test

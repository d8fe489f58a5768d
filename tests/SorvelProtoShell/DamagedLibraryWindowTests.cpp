// The real application on a library file damaged while it was stopped, with the recordings of its
// records in their session folders: the home page shows what was read, names what was not, offers
// the previous copy with its date and count, writes nothing over either file until the person
// agrees, and offers no recording of the library's as a leftover to throw away. Moving several
// leftovers to the Trash asks first.

#include "../SorvelProtoLibrary/MeetingsLibrary.h"
#include "WholeAppFixture.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "support/TestFiles.h"

namespace sorvel::test {
namespace {

class DamagedLibraryWindowTest : public WholeAppTest {
protected:
    [[nodiscard]] QString data() const { return home.dataHome() + QStringLiteral("/Sorvel"); }
    [[nodiscard]] QString recordings() const { return data() + QStringLiteral("/Recordings"); }
    [[nodiscard]] QString library() const { return data() + QStringLiteral("/proto-library.json"); }
    [[nodiscard]] QString previous() const { return data() + QStringLiteral("/proto-library.previous.json"); }
    [[nodiscard]] QStringList brokenCopies() const {
        return QDir(data()).entryList({QStringLiteral("proto-library.broken-*.json")}, QDir::Files);
    }
    // A session folder with a little audio and its session file.
    void session(const QString& name, recorder::RecordingSessionState::Name state) const {
        writeFile(recordings() + QLatin1Char('/') + name + QStringLiteral("/mixed-whisper.m4a"), QByteArray(2000, 'a'));
        recorder::RecordingFileRegistry(recordings())
            .writeMetadata(recorder::RecordingFileRegistry::metadata({name}, state, QDateTime::currentDateTimeUtc()));
    }
    static bool shows(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return driver.isShown(name); }, std::chrono::seconds(20));
    }
    static QString text(AppDriver& driver, const QString& name) {
        return driver.property(name, QStringLiteral("text")).toString();
    }
};

// Fault mended: a library file cut in the middle read as empty, its whole records too, and its
// previous copy was never offered; the nine recordings of its records were then offered as
// leftovers, and one click sent their audio to the Trash.
TEST_F(DamagedLibraryWindowTest, ACutLibraryShowsItsWholeRecordsAndGivesBackThePreviousCopy) {
    using Name = recorder::RecordingSessionState::Name;
    const proto::LibraryStore::Saved nine = meetingsLibrary(9, recordings());
    writeFile(previous(), proto::LibraryStore::encode(nine));
    {
        QFile file(previous());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 12), QTime(14, 5)), QFileDevice::FileModificationTime));
    }
    const QByteArray previousBytes = readFile(previous());
    // The save after it renamed the first meeting; that record has no sync identity yet, which a
    // start mints and writes at once unless the library holds its writes.
    proto::LibraryStore::Saved latest = nine;
    latest.items[0].title = QStringLiteral("Встреча 1: итоги");
    latest.items[0].uuid.reset();
    const QByteArray whole = proto::LibraryStore::encode(latest);
    const QList<qsizetype> ends = recordEnds(whole);
    const QByteArray cut = whole.left(whole.size() / 2);
    const qsizetype read = std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= cut.size(); });
    ASSERT_GE(read, 2);
    writeFile(library(), cut);
    for (const auto& item : nine.items)
        session(QStringLiteral("S-%1").arg(item.id), Name::stopped);
    session(QStringLiteral("S-left"), Name::recording);

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("libraryRepair"))) << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("libraryRepair.title")),
              QStringLiteral("Прочитал %1 из повреждённого списка").arg(proto::recordCount(read)));
    EXPECT_TRUE(text(driver, QStringLiteral("libraryRepair.detail"))
                    .contains(QStringLiteral("«Встреча %1», оборванная на середине").arg(read + 1)))
        << text(driver, QStringLiteral("libraryRepair.detail")).toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("libraryRepair.previous")),
              QStringLiteral("Прошлая копия от 12 марта, 14:05 · 9 записей"));
    EXPECT_EQ(driver.property(QStringLiteral("Library"), QStringLiteral("recordedCount")).toInt(), read);
    EXPECT_TRUE(shows(driver, QStringLiteral("libraryRepair.keep")));

    // Of the ten recordings only the one no copy of the library holds is a leftover, and while
    // the library is damaged it is offered for processing, not for the Trash.
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip"))) << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("unfinishedStrip.title")), "Одна запись без расшифровки");
    EXPECT_TRUE(driver.isShown(QStringLiteral("unfinishedStrip.process")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("unfinishedStrip.trash")));

    // The minted identity is not written: neither file has changed, and the damaged one is copied aside.
    ASSERT_TRUE(waitUntil([&] {
        return journal().join('\n').contains(QStringLiteral("библиотека: не сохраняю - файл на диске не прочитался"));
    })) << journal().join('\n').toStdString();
    EXPECT_EQ(readFile(library()), cut);
    EXPECT_EQ(readFile(previous()), previousBytes);
    ASSERT_EQ(brokenCopies().size(), 1);
    EXPECT_EQ(readFile(data() + QLatin1Char('/') + brokenCopies().first()), cut);
    EXPECT_TRUE(journal().join('\n').contains(
        QStringLiteral("запись не прочиталась, осталась в копии файла - items[%1], №%2 «Встреча %3»")
            .arg(read)
            .arg(1000 + read)
            .arg(read + 1)));

    driver.click(QStringLiteral("libraryRepair.restore"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("Library"), QStringLiteral("recordedCount"), 9));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("undoNotice"),
                                       "Список восстановлен из прошлой копии: 9 записей"));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("libraryRepair")); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto decoded = proto::LibraryStore::decode(readFile(library()));
        const auto* loaded = std::get_if<proto::LibraryStore::Loaded>(&decoded.read);
        return loaded && loaded->items.size() == 9 && !decoded.damaged;
    })) << "the library is written with all nine";
    const auto decoded = proto::LibraryStore::decode(readFile(library()));
    for (const auto& item : std::get<proto::LibraryStore::Loaded>(decoded.read).items)
        if (item.id == 1000) {
            EXPECT_EQ(item.title, QStringLiteral("Встреча 1: итоги")) << "the newer of the two";
        }
    EXPECT_EQ(readFile(data() + QLatin1Char('/') + brokenCopies().first()), cut) << "the damaged file is kept";
    // Repaired, the leftover may go to the Trash.
    EXPECT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.trash")));
    EXPECT_EQ(driver.property(QStringLiteral("UnfinishedSessions"), QStringLiteral("count")).toInt(), 1);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    for (const auto& item : nine.items)
        EXPECT_TRUE(QFileInfo::exists(recordings() + QStringLiteral("/S-%1/mixed-whisper.m4a").arg(item.id)));
}

// Fault mended: after «Восстановить…» the previous copy was the damaged file itself, so a list
// damaged again before the next save showed no strip, and the records given back were in no file.
TEST_F(DamagedLibraryWindowTest, AListDamagedAgainAfterARestoreIsOfferedBackAgain) {
    const proto::LibraryStore::Saved twelve = meetingsLibrary(12, recordings());
    writeFile(previous(), proto::LibraryStore::encode(twelve));
    const QByteArray previousBytes = readFile(previous());
    proto::LibraryStore::Saved latest = twelve;
    latest.items[0].title = QStringLiteral("Встреча 1: итоги");
    latest.items[0].uuid.reset();
    const QByteArray whole = proto::LibraryStore::encode(latest);
    writeFile(library(), whole.left(whole.size() / 2));

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "damaged" : "damaged again after the restore");
        ChildProcess app(installCopy(), {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(shows(driver, QStringLiteral("libraryRepair"))) << journal().join('\n').toStdString();
        EXPECT_TRUE(
            text(driver, QStringLiteral("libraryRepair.previous")).endsWith(QStringLiteral("· 12 записей")))
            << text(driver, QStringLiteral("libraryRepair.previous")).toStdString();
        driver.click(QStringLiteral("libraryRepair.restore"));
        EXPECT_TRUE(driver.waitForProperty(QStringLiteral("Library"), QStringLiteral("recordedCount"), 12));
        ASSERT_TRUE(waitUntil([&] {
            const auto decoded = proto::LibraryStore::decode(readFile(library()));
            const auto* loaded = std::get_if<proto::LibraryStore::Loaded>(&decoded.read);
            return loaded && loaded->items.size() == 12 && !decoded.damaged;
        })) << "the list is written with all twelve";
        EXPECT_EQ(readFile(previous()), previousBytes) << "the previous copy is not the damaged file";
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));

        // Damaged again before any other save.
        const QByteArray restored = readFile(library());
        writeFile(library(), restored.left(restored.size() / 2));
    }
}

// Fault mended: «Оставить как есть» did not say that the records only the previous copy held
// would go, and the second save after it put the list over that copy, so no file held them.
TEST_F(DamagedLibraryWindowTest, KeepingWhatWasReadSaysWhatItGivesUpAndKeepsThoseRecordsInAFile) {
    const proto::LibraryStore::Saved twelve = meetingsLibrary(12, recordings());
    writeFile(previous(), proto::LibraryStore::encode(twelve));
    {
        QFile file(previous());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2026, 3, 12), QTime(14, 5)), QFileDevice::FileModificationTime));
    }
    const QByteArray previousBytes = readFile(previous());
    const QString aside = QStringLiteral("proto-library.previous-%1.json")
                              .arg(QDateTime(QDate(2026, 3, 12), QTime(14, 5)).toSecsSinceEpoch());
    proto::LibraryStore::Saved latest = twelve;
    latest.items[0].uuid.reset();
    const QByteArray whole = proto::LibraryStore::encode(latest);
    const QList<qsizetype> ends = recordEnds(whole);
    const QByteArray cut = whole.left(whole.size() / 2);
    const qsizetype read =
        std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= cut.size(); });
    writeFile(library(), cut);

    {
        ChildProcess app(installCopy(), {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(shows(driver, QStringLiteral("libraryRepair.keep")))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(driver.isShown(QStringLiteral("libraryRepair.keepCost")));
        EXPECT_EQ(text(driver, QStringLiteral("libraryRepair.keepCost")),
                  QStringLiteral(
                      "Если оставить как есть, записи прошлой копии, которых нет в списке (%1), в него не "
                      "вернутся: они останутся только в файле %2 рядом со списком.")
                      .arg(12 - read)
                      .arg(aside));
        driver.click(QStringLiteral("libraryRepair.keep"));
        EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("libraryRepair")); }));
        ASSERT_TRUE(waitUntil([&] { return readFile(library()) != cut; })) << "the list is written";
        EXPECT_EQ(readFile(previous()), previousBytes) << "the first write leaves the previous copy";
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    EXPECT_EQ(readFile(data() + QLatin1Char('/') + aside), previousBytes);

    // Another save: a record of the list without its sync identity, which the next start mints
    // and writes, demoting the list over the previous copy.
    auto decoded = proto::LibraryStore::decode(readFile(library()));
    auto* kept = std::get_if<proto::LibraryStore::Loaded>(&decoded.read);
    ASSERT_TRUE(kept && !kept->items.isEmpty());
    proto::LibraryStore::Saved edited{kept->items, kept->graves};
    edited.items[0].uuid.reset();
    writeFile(library(), proto::LibraryStore::encode(edited));
    {
        ChildProcess app(installCopy(), {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return readFile(previous()) != previousBytes; }))
            << "the previous copy is demoted";
        EXPECT_FALSE(driver.isShown(QStringLiteral("libraryRepair")));
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    const auto held = proto::LibraryStore::decode(readFile(data() + QLatin1Char('/') + aside));
    const auto* loaded = std::get_if<proto::LibraryStore::Loaded>(&held.read);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->items.size(), 12) << "the records left out stay in the copy set aside";
    EXPECT_FALSE(held.damaged);
}

// Fault mended: one click on «Убрать» moved every leftover recording to the Trash without a word.
TEST_F(DamagedLibraryWindowTest, MovingSeveralLeftoverRecordingsToTheTrashAsksFirst) {
    using Name = recorder::RecordingSessionState::Name;
    session(QStringLiteral("S-first"), Name::recording);
    session(QStringLiteral("S-second"), Name::failed);

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.trash"))) << journal().join('\n').toStdString();
    const QString weight = driver.property(QStringLiteral("UnfinishedSessions"), QStringLiteral("weight")).toString();

    driver.click(QStringLiteral("unfinishedStrip.trash"));
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.confirm.question")));
    EXPECT_EQ(text(driver, QStringLiteral("unfinishedStrip.confirm.question")), "Убрать 2 записи в Корзину?");
    EXPECT_TRUE(text(driver, QStringLiteral("unfinishedStrip.confirm.consequence")).contains(weight));
    driver.click(QStringLiteral("unfinishedStrip.confirm.cancel"));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("unfinishedStrip.confirm.question")); }));
    EXPECT_TRUE(QFileInfo::exists(recordings() + QStringLiteral("/S-first")));
    EXPECT_TRUE(QFileInfo::exists(recordings() + QStringLiteral("/S-second")));
    EXPECT_EQ(driver.property(QStringLiteral("UnfinishedSessions"), QStringLiteral("count")).toInt(), 2);

    driver.click(QStringLiteral("unfinishedStrip.trash"));
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.confirm.trash")));
    driver.click(QStringLiteral("unfinishedStrip.confirm.trash"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("undoNotice"), "В Корзине: 2 записи"));
    EXPECT_FALSE(QFileInfo::exists(recordings() + QStringLiteral("/S-first")));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/S-second")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("unfinishedStrip")); }));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test

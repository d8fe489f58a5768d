// The notice centre against its real file in the test's own home: folding of repeats, the limit
// of 40, the ids, the exact file it writes and what it reads back.

#include "../SorvelProto/JournalFiles.h"
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "Journal/Trace.h"
#include "ShellFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class NoticeCenterTest : public test::ShellTest {
protected:
    [[nodiscard]] QString path() const { return NoticeFile::path(); }
    [[nodiscard]] QByteArray fileBytes() const { return test::readBytes(path()); }
    void writeFile(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray notice(int id, const char* kind = "ready", const char* extra = "") {
        return QStringLiteral(R"({"id": %1, "kind": "%2", "title": "T%1", "detail": "", )"
                              R"("date": "2026-12-16T10:00:00Z", "unread": true, "count": 1%3})")
            .arg(id)
            .arg(QLatin1String(kind))
            .arg(QLatin1String(extra))
            .toUtf8();
    }
};

TEST_F(NoticeCenterTest, ARepeatOfTheNewestNoticeFoldsIntoIt) {
    NoticeCenter center(path());
    center.post(NoticeKind::conflict, QStringLiteral("Запись прервалась"), QStringLiteral("сбой"), 1005);
    const QDateTime first = center.items().front().date;
    center.markRead(center.items().front().id);
    EXPECT_EQ(center.unreadCount(), 0);
    center.post(NoticeKind::conflict, QStringLiteral("Запись прервалась"), QStringLiteral("сбой"), 1009);
    ASSERT_EQ(center.items().size(), 1);
    const Notice& folded = center.items().front();
    EXPECT_EQ(folded.count, 2);
    EXPECT_TRUE(folded.unread);
    EXPECT_EQ(folded.item, 1005) << "the first post's record stays";
    EXPECT_EQ(folded.date, first);
    EXPECT_EQ(center.unreadCount(), 1);

    center.post(NoticeKind::ready, QStringLiteral("Запись прервалась"), QStringLiteral("сбой"));
    center.post(NoticeKind::conflict, QStringLiteral("Запись прервалась"), QStringLiteral("сбой"));
    ASSERT_EQ(center.items().size(), 3) << "another kind, then an older repeat: both new";
    EXPECT_EQ(center.items().front().count, 1);
    EXPECT_EQ(center.unreadCount(), 3) << "notices are counted, not their posts";
    EXPECT_EQ(center.items().front().id, 1003);
    EXPECT_EQ(center.items().back().id, 1001);
}

TEST_F(NoticeCenterTest, TheListKeepsTheNewestFortyAndTheFileHoldsThemAll) {
    NoticeCenter center(path());
    for (int i = 1; i <= 41; ++i)
        center.post(NoticeKind::reminder, QStringLiteral("Уведомление %1").arg(i), {});
    ASSERT_EQ(center.items().size(), 40);
    EXPECT_EQ(center.items().back().title, QStringLiteral("Уведомление 2"));
    EXPECT_EQ(NoticeFile::decode(fileBytes())->size(), 40);

    QByteArray fifty = "[";
    for (int id = 1200; id > 1150; --id)
        fifty += notice(id) + (id > 1151 ? "," : "");
    writeFile(fifty + "]");
    NoticeCenter loaded(path());
    EXPECT_EQ(loaded.items().size(), 50) << "nothing is trimmed at load";
    EXPECT_EQ(loaded.nextID(), 1201);
    loaded.post(NoticeKind::ready, QStringLiteral("Новое"), {});
    EXPECT_EQ(loaded.items().size(), 40);
    EXPECT_EQ(loaded.items().front().id, 1201);
}

TEST_F(NoticeCenterTest, TheFileHasItsExactForm) {
    NoticeCenter center(path());
    center.post(NoticeKind::guest, QStringLiteral("Гость"), QStringLiteral("https://sorvel.ru/s/abc"), 1004);
    center.post(NoticeKind::summary, QStringLiteral("Саммари"), QString());
    const QString date1 = center.items()[1].date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString date0 = center.items()[0].date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString expected = QStringLiteral(R"([
  {
    "id": 1002,
    "kind": "summary",
    "title": "Саммари",
    "detail": "",
    "date": "%1",
    "unread": true,
    "count": 1
  },
  {
    "id": 1001,
    "kind": "guest",
    "title": "Гость",
    "detail": "https://sorvel.ru/s/abc",
    "date": "%2",
    "unread": true,
    "count": 1,
    "item": 1004
  }
])")
                                 .arg(date0, date1);
    EXPECT_EQ(QString::fromUtf8(fileBytes()).trimmed(), expected);

    NoticeCenter again(path());
    ASSERT_EQ(again.items().size(), 2);
    EXPECT_EQ(again.items()[1].item, 1004);
    EXPECT_EQ(again.nextID(), 1003);
}

// Fault mended: one bad notice made the whole file unreadable and emptied the bell. Each notice
// that reads is kept; the file is kept aside and holds the rest.
TEST_F(NoticeCenterTest, OneBadNoticeCostsOnlyItself) {
    const struct {
        const char* what;
        QByteArray bytes;
        int loaded;
    } cases[] = {
        {"valid, any member order",
         "[" + notice(1) + "," +
             R"({"count": 2, "unread": false, "date": )"
             R"("2026-12-16T10:00:00+03:00", "detail": "d", "title": "t", )"
             R"("kind": "reminder", "id": 2, "extra": [1]})" +
             "]",
         2},
        {"item null or missing", "[" + notice(1, "ready", R"(, "item": null)") + "," + notice(2) + "]", 2},
        {"unknown kind", "[" + notice(1) + "," + notice(2, "digest") + "]", 1},
        {"fractional seconds",
         R"([{"id": 1, "kind": "ready", "title": "t", "detail": "", )"
         R"("date": "2026-12-16T10:00:00.5Z", "unread": true, "count": 1}])",
         0},
        {"count as text",
         R"([{"id": 1, "kind": "ready", "title": "t", "detail": "", )"
         R"("date": "2026-12-16T10:00:00Z", "unread": true, "count": "1"}])",
         0},
        {"id as a fraction",
         R"([{"id": 1.5, "kind": "ready", "title": "t", "detail": "", )"
         R"("date": "2026-12-16T10:00:00Z", "unread": true, "count": 1}])",
         0},
        {"missing detail",
         R"([{"id": 1, "kind": "ready", "title": "t", )"
         R"("date": "2026-12-16T10:00:00Z", "unread": true, "count": 1}])",
         0},
        {"an object, not an array", notice(1), 0},
        {"not JSON", "[{", 0},
    };
    const QDir folder = QFileInfo(path()).dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& copy : folder.entryList({QStringLiteral("proto-notices.broken-*")}, QDir::Files))
            QFile::remove(folder.filePath(copy));
        writeFile(c.bytes);
        NoticeCenter center(path());
        EXPECT_EQ(center.items().size(), c.loaded);
        if (c.loaded == 0) EXPECT_EQ(center.nextID(), NoticeCenter::firstID);
        const QStringList copies = folder.entryList({QStringLiteral("proto-notices.broken-*")}, QDir::Files);
        if (NoticeFile::decode(c.bytes)) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_EQ(fileBytes(), c.bytes) << "a whole file is not written";
        } else {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(test::readBytes(folder.filePath(copies.first())), c.bytes);
            EXPECT_EQ(NoticeFile::decode(fileBytes())->size(), c.loaded) << "what read is written in its place";
        }
    }
    QFile::remove(path());
    NoticeCenter demo(path(), true);
    ASSERT_EQ(demo.items().size(), 5);
    EXPECT_EQ(demo.unreadCount(), 3);
    EXPECT_FALSE(QFileInfo::exists(path()))
        << "the demonstration notices reach the file with the first change";
    demo.post(NoticeKind::ready, QStringLiteral("Новое"), {});
    EXPECT_EQ(demo.items().front().id, 6);
    EXPECT_EQ(NoticeFile::decode(fileBytes())->size(), 6);
}

// What a damaged file held is kept aside before what still read is written over it, and journalled.
TEST_F(NoticeCenterTest, ADamagedFileIsKeptAsideBeforeWhatStillReadsIsWrittenOverIt) {
    const QByteArray damaged = "[" + notice(1) + ",";
    writeFile(damaged);
    NoticeCenter center(path());
    EXPECT_EQ(center.items().size(), 1);
    const QStringList aside =
        QDir(QFileInfo(path()).path()).entryList({QStringLiteral("proto-notices.broken-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readBytes(QFileInfo(path()).path() + QLatin1Char('/') + aside.first()), damaged);
    const QStringList journal = test::withoutTimes(test::readLines(Trace::filePath()));
    EXPECT_TRUE(journal.contains(
        QStringLiteral("ОТКАЗ · уведомления: файл proto-notices.json не читается, отложил его как ") + aside.first() +
        QStringLiteral(" - перенёс уведомлений: 1, не прочиталось 0")))
        << journal.join('\n').toStdString();
    center.post(NoticeKind::ready, QStringLiteral("Новое"), {});
    EXPECT_EQ(NoticeFile::decode(fileBytes())->size(), 2);
}

TEST_F(NoticeCenterTest, ReadingAndClearingWriteTheFileAndPlayTheirSounds) {
    NoticeCenter center(path());
    center.post(NoticeKind::ready, QStringLiteral("Одно"), {});
    center.post(NoticeKind::conflict, QStringLiteral("Другое"), {}, 1001);
    const QByteArray before = fileBytes();
    center.markRead(4242);
    EXPECT_EQ(fileBytes(), before) << "an unknown id writes nothing";
    takeSounds();
    center.markAllRead();
    EXPECT_EQ(center.unreadCount(), 0);
    EXPECT_EQ(takeSounds(), QStringList{"tap:tap_click"});

    QList<qint64> opened;
    center.openItem = [&](qint64 item) { opened.append(item); };
    center.setOpen(true);
    center.openNotice(center.items().back().id);
    EXPECT_TRUE(center.open()) << "a notice without a record keeps the panel open";
    center.openNotice(center.items().front().id);
    EXPECT_FALSE(center.open());
    EXPECT_EQ(opened, QList<qint64>{1001});

    center.clear();
    EXPECT_EQ(NoticeFile::decode(fileBytes()), QList<Notice>{});
    EXPECT_EQ(takeSounds(), QStringList{"play:event_delete"});
    center.clear();
    EXPECT_EQ(takeSounds(), QStringList{}) << "nothing to clear, no sound";
}

} // namespace

// Record notes over real files: the notes file's form, a damaged file never written over, and
// the mirror into a temporary notes root through the real notes-folder file service, which never
// writes over a file another program changed since the store last wrote or read it.

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "Detail/RecordNotes.h"
#include "Journal/Trace.h"
#include "People/StoreFile.h"
#include "SorvelVault/VaultFileService.h"
#include "support/EventLoop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class RecordNotesTest : public test::LibraryTest {
protected:
    RecordNotesTest() { QDir().mkpath(root); }

    [[nodiscard]] RecordNotes::Surroundings around() {
        return {vault::VaultLocationStore::fixed(root), [this] { ++reloads; },
                [this](const QString& text) { shown.append(text); },
                [this](const StoreDamage::Damage& damage) { damages.append(damage); }};
    }
    [[nodiscard]] static QString storePath() { return StoreFile::path(QString::fromLatin1(RecordNotes::fileName)); }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    [[nodiscard]] static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] static QString journal() { return QString::fromUtf8(read(Trace::filePath())); }
    [[nodiscard]] QStringList notesInRoot() const { return QDir(root).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name); }
    int record(const QString& title) { return library.addText(QStringLiteral("Текст"), title); }
    // What the notes file says the record's mirrored file held at the last sync.
    [[nodiscard]] static QString synced(int item) {
        return QJsonDocument::fromJson(read(storePath()))
            .object()
            .value(QStringLiteral("synced"))
            .toObject()
            .value(QString::number(item))
            .toString();
    }
    [[nodiscard]] static QString digest(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // A record whose note "своя заметка" is mirrored and synced.
    int mirrored(RecordNotes& notes, const QString& title) {
        const int id = record(title);
        notes.set(own, id);
        EXPECT_TRUE(test::waitUntil([&] { return synced(id) == digest(own.toUtf8()); }));
        return id;
    }

    enum class Side { typed, typedAndUndone, shown };
    // What the store makes of it: a conflict once one is raised, else a sync to what the file holds.
    void act(RecordNotes& notes, int id, Side side, const QByteArray& expectedFile, bool conflict) {
        switch (side) {
        case Side::typed:
            notes.set(typed, id);
            break;
        case Side::typedAndUndone:
            notes.set(typed, id);
            notes.set(own, id);
            break;
        case Side::shown:
            notes.refresh(id);
            break;
        }
        if (conflict) ASSERT_TRUE(test::waitUntil([&] { return notes.conflict(id).has_value(); }));
        else ASSERT_TRUE(test::waitUntil([&] { return synced(id) == digest(expectedFile); }));
    }

    const QString own = QStringLiteral("своя заметка");
    const QString typed = QStringLiteral("своя заметка и правка здесь");
    // "своя заметка\nи строка" as another editor saves it in Windows-1251.
    const QByteArray cp1251 = QByteArray("\xf1\xe2\xee\xff \xe7\xe0\xec\xe5\xf2\xea\xe0\n\xe8 \xf1\xf2\xf0\xee\xea\xe0");
    const QByteArray utf8Edit = QStringLiteral("своя заметка\nи строка из редактора").toUtf8();

    QString root = home.path() + QStringLiteral("/Documents/SORVEL");
    Library library{manual.clock()};
    int reloads = 0;
    QStringList shown;
    QList<StoreDamage::Damage> damages;
};

TEST_F(RecordNotesTest, TheFileIsIndentedSortedAndKeepsSlashes) {
    const QByteArray bytes = RecordNotes::encode({{12, QStringLiteral("план / итог")}, {3, QStringLiteral("a")}},
                                                 {{3, QStringLiteral("/home/u/SORVEL/a.md")}});
    EXPECT_TRUE(bytes.contains("\"/home/u/SORVEL/a.md\"")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("\\/"));
    EXPECT_TRUE(bytes.contains("\n    \"")) << "indented";
    EXPECT_LT(bytes.indexOf("\"files\""), bytes.indexOf("\"notes\""));
    const qsizetype notesAt = bytes.indexOf("\"notes\"");
    EXPECT_LT(bytes.indexOf("\"12\"", notesAt), bytes.indexOf("\"3\"", notesAt)) << "members sorted by name";
    const QJsonObject parsed = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(parsed.value(QStringLiteral("notes")).toObject().value(QStringLiteral("12")).toString(),
              QStringLiteral("план / итог"));

    // Member names that are no numbers are dropped at load; a signed one is read.
    write(storePath(), R"({"notes": {"+7": "семь", "x": "нет", "8": "восемь"}})");
    RecordNotes notes(library, around());
    EXPECT_EQ(notes.byItem(), (QHash<qint64, QString>{{7, QStringLiteral("семь")}, {8, QStringLiteral("восемь")}}));
    EXPECT_FALSE(notes.readBroken());
}

// Fault mended: a damaged notes file was set aside and every note showed empty, without a word,
// though most of the file still read. Now the file keeps a second name beside it before anything
// replaces it, every entry that reads is taken over and saved, and the window is told once.
TEST_F(RecordNotesTest, ADamagedFileIsKeptAsideAndEveryNoteThatStillReadsIsTakenOver) {
    const QHash<qint64, QString> notesBefore{{1, QStringLiteral("первая")},
                                             {2, QStringLiteral("вторая заметка")},
                                             {3, QStringLiteral("третья, с \"кавычками\" и\nстрокой")}};
    QHash<qint64, QString> files;
    QHash<qint64, QString> synced;
    for (auto it = notesBefore.cbegin(); it != notesBefore.cend(); ++it) {
        files.insert(it.key(), root + QStringLiteral("/Встреча %1.md").arg(it.key()));
        synced.insert(it.key(), digest(it.value().toUtf8()));
    }
    const QByteArray whole = RecordNotes::encode(notesBefore, files, synced);
    const qsizetype notesAt = whole.indexOf("\"notes\"");
    const auto noteAt = [&](int id) { return whole.indexOf(QByteArray("\"") + QByteArray::number(id) + "\":", notesAt); };
    const auto overwritten = [&](qsizetype from, qsizetype to) {
        QByteArray bytes = whole;
        bytes.replace(from, to - from, QByteArray(to - from, '\0'));
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray damaged;
        QList<qint64> kept;
        int lost;
        // The records whose mirrored file came over.
        QList<qint64> filed;
    };
    const QList<Case> cases{
        {"cut by a full disk inside the last note", whole.left(noteAt(3) + 9), {1, 2}, 1, {1, 2, 3}},
        {"zeros over the second note", overwritten(noteAt(2), whole.indexOf('\n', noteAt(2))), {1, 3}, 1, {1, 2, 3}},
        {"zeros from inside the last note over the head of the syncs", overwritten(noteAt(3) + 4, whole.indexOf("\"synced\"") + 12),
         {1, 2}, 3, {1, 2, 3}},
        {"a file of another form", R"({"notes": {"1": "важно")", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        damages.clear();
        for (const QString& name : filesStartingWith(QStringLiteral("proto-record-notes.broken-")))
            QFile::remove(folder() + QLatin1Char('/') + name);
        write(storePath(), c.damaged);
        {
            RecordNotes notes(library, around());
            EXPECT_FALSE(notes.readBroken());
            QHash<qint64, QString> expected;
            for (const qint64 id : c.kept) expected.insert(id, notesBefore.value(id));
            EXPECT_EQ(notes.byItem(), expected);
            for (const qint64 id : {1, 2, 3}) EXPECT_EQ(notes.fileOf(id).has_value(), c.filed.contains(id)) << id;
            const QStringList copies = filesStartingWith(QStringLiteral("proto-record-notes.broken-"));
            ASSERT_EQ(copies.size(), 1);
            const QString copy = folder() + QLatin1Char('/') + copies.first();
            EXPECT_EQ(read(copy), c.damaged) << "kept byte for byte";
            // What was taken over is saved in place of the damaged file.
            const QJsonObject saved = QJsonDocument::fromJson(read(storePath())).object();
            EXPECT_EQ(saved.value(QStringLiteral("notes")).toObject().size(), c.kept.size());
            ASSERT_TRUE(test::waitUntil([&] { return !damages.isEmpty(); }));
            ASSERT_EQ(damages.size(), 1);
            EXPECT_EQ(damages.first().title, QStringLiteral("Заметки к записям были повреждены"));
            EXPECT_EQ(damages.first().kept, QStringLiteral("заметок: %1").arg(c.kept.size()));
            EXPECT_EQ(damages.first().lost, c.lost);
            EXPECT_EQ(damages.first().copy, copy);
            EXPECT_EQ(StoreDamage::detail(damages.first()),
                      QStringLiteral("Всё, что удалось прочитать, перенёс (заметок: %1%2). Повреждённый файл сохранён: ")
                              .arg(c.kept.size())
                              .arg(c.lost ? QStringLiteral("; не прочиталось: %1").arg(c.lost) : QString()) +
                          copy);
        }
        // Said once: the next start reads a whole file.
        RecordNotes again(library, around());
        QCoreApplication::processEvents();
        EXPECT_EQ(damages.size(), 1);
        EXPECT_EQ(filesStartingWith(QStringLiteral("proto-record-notes.broken-")).size(), 1);
        EXPECT_EQ(again.byItem().size(), c.kept.size());
    }
}

// Fault mended: a notes file cut inside its notes lost them though their mirrored files held
// them whole; the record then showed an empty note beside a conflict, and «ОСТАВИТЬ ВЕРСИЮ SORVEL»
// wrote the empty note over the file. Now a note whose entry is lost comes back from its file, and
// an empty note the person did not empty never replaces a file's text.
TEST_F(RecordNotesTest, ANoteWhoseEntryIsLostComesBackFromItsFileAndAnEmptyNoteNeverEmptiesIt) {
    const QHash<qint64, QString> before{{1, QStringLiteral("Договор с Анной: правки до пятницы")},
                                        {2, QStringLiteral("Смета для Бориса")}};
    QHash<qint64, QString> files, digests;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        files.insert(it.key(), root + QStringLiteral("/Встреча %1.md").arg(it.key()));
        write(files.value(it.key()), it.value().toUtf8());
        digests.insert(it.key(), digest(it.value().toUtf8()));
    }
    const QByteArray whole = RecordNotes::encode(before, files, digests);
    // Inside the first note: both files listed, neither note whole.
    write(storePath(), whole.left(whole.indexOf(before.value(1).toUtf8()) + 10));
    {
        RecordNotes notes(library, around());
        EXPECT_EQ(notes.byItem(), before);
        for (const qint64 id : {1, 2}) {
            notes.refresh(int(id));
            EXPECT_FALSE(notes.conflict(id)) << id;
            EXPECT_EQ(synced(int(id)), digest(before.value(id).toUtf8()));
        }
        ASSERT_EQ(damages.size(), 1);
        EXPECT_EQ(damages.first().kept, QStringLiteral("заметок: 2"));
        EXPECT_EQ(damages.first().lost, 0);
    }

    // A store that lists the file but lost the note and its last sync: the conflict it raises
    // never empties the file, whichever version the person keeps.
    write(storePath(), QJsonDocument(QJsonObject{{QStringLiteral("notes"), QJsonObject{}},
                                                 {QStringLiteral("files"), QJsonObject{{QStringLiteral("1"), files.value(1)}}}})
                           .toJson());
    RecordNotes notes(library, around());
    notes.refresh(1);
    ASSERT_TRUE(notes.conflict(1));
    notes.keepMine(1);
    EXPECT_FALSE(notes.conflict(1));
    EXPECT_EQ(read(files.value(1)), before.value(1).toUtf8());
    EXPECT_EQ(notes.note(1), before.value(1));

    // Emptied by the person, it is written empty.
    notes.set(QString(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return read(files.value(1)).isEmpty(); }));
}

TEST_F(RecordNotesTest, NotesOfTwoRecordsWithinTheWaitAreBothMirroredUnderFreeNames) {
    write(root + QStringLiteral("/Планёрка.md"), "чужая заметка");
    const int first = record(QStringLiteral("Планёрка"));
    const int second = record(QStringLiteral("Разбор"));
    RecordNotes notes(library, around());
    notes.set(QStringLiteral("про бюджет"), first);
    notes.set(QStringLiteral("про найм"), second);
    notes.set(QStringLiteral("  \n "), 999);
    ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(first) && notes.fileOf(second); }));
    EXPECT_EQ(notesInRoot(), (QStringList{QStringLiteral("Планёрка (2).md"), QStringLiteral("Планёрка.md"),
                                          QStringLiteral("Разбор.md")}));
    EXPECT_EQ(read(*notes.fileOf(first)), QByteArray("про бюджет"));
    EXPECT_EQ(read(root + QStringLiteral("/Планёрка.md")), QByteArray("чужая заметка"));
    EXPECT_EQ(read(*notes.fileOf(second)), QByteArray("про найм"));
    EXPECT_FALSE(notes.fileOf(999));
    EXPECT_GE(reloads, 2);

    // The file path is saved with the note.
    ASSERT_TRUE(test::waitUntil([&] { return read(storePath()).contains("про найм"); }));
    RecordNotes reread(library, around());
    EXPECT_EQ(reread.fileOf(second), notes.fileOf(second));

    // Blank text clears the note and empties its file, which stays.
    notes.set(QStringLiteral("\n"), second);
    EXPECT_EQ(notes.note(second), QString());
    ASSERT_TRUE(test::waitUntil([&] { return read(*notes.fileOf(second)).isEmpty(); }));
    EXPECT_TRUE(QFileInfo::exists(*notes.fileOf(second)));
}

TEST_F(RecordNotesTest, ARecordDeletedWhileItsNoteWaitsToBeMirroredKeepsItsFile) {
    const int deleted = record(QStringLiteral("Планёрка"));
    const int other = record(QStringLiteral("Разбор"));
    RecordNotes notes(library, around());
    notes.set(QStringLiteral("про бюджет"), deleted);
    ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(deleted).has_value(); }));
    const QString file = *notes.fileOf(deleted);

    // Typed on, then the record deleted within the wait; another note's mirror runs after it.
    notes.set(QStringLiteral("про бюджет и сроки"), deleted);
    notes.forget(deleted);
    notes.set(QStringLiteral("про найм"), other);
    ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(other).has_value(); }));
    EXPECT_EQ(read(file), QByteArray("про бюджет")) << "never emptied by the deletion";

    // The undo writes the note back into the same file.
    notes.set(QStringLiteral("про бюджет и сроки"), deleted);
    ASSERT_TRUE(test::waitUntil([&] { return read(file) == QByteArray("про бюджет и сроки"); }));
    EXPECT_EQ(notes.fileOf(deleted), file);
}

TEST_F(RecordNotesTest, AnOutsideEditWithALaterTimeIsReadBack) {
    const int id = record(QStringLiteral("Созвон"));
    RecordNotes notes(library, around());
    notes.set(QStringLiteral("своя"), id);
    ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(id).has_value(); }));
    const QString file = *notes.fileOf(id);
    notes.refresh(id);
    EXPECT_EQ(notes.note(id), QStringLiteral("своя")) << "written by the store: nothing to read back";

    write(file, "поправил в редакторе");
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    notes.refresh(id);
    EXPECT_EQ(notes.note(id), QStringLiteral("поправил в редакторе"));
    EXPECT_TRUE(journal().contains(QStringLiteral("заметка записи обновилась из папки заметок")));
}

TEST_F(RecordNotesTest, AStoredPathOutsideTheNotesRootIsNotWrittenInto) {
    const int id = record(QStringLiteral("Встреча"));
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.md");
    write(elsewhere, "не трогать");
    // A link inside the root that leads outside it counts as outside too.
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/Ссылка.md")));
    write(storePath(), QJsonDocument(QJsonObject{{QStringLiteral("notes"), QJsonObject{}},
                                                 {QStringLiteral("files"),
                                                  QJsonObject{{QString::number(id), root + QStringLiteral("/Ссылка.md")}}}})
                           .toJson());
    RecordNotes notes(library, around());
    notes.set(QStringLiteral("новая заметка"), id);
    ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(id) != root + QStringLiteral("/Ссылка.md"); }));
    EXPECT_EQ(read(elsewhere), QByteArray("не трогать"));
    EXPECT_EQ(read(*notes.fileOf(id)), QByteArray("новая заметка"));
    EXPECT_TRUE(notes.fileOf(id)->startsWith(root + QLatin1Char('/')));
}

// Fault mended: the mirror wrote the note over its file whatever another program had done to it
// (a line added in a cp1251 editor, a UTF-8 edit made while the tab was open, a file replaced by
// other bytes), with no copy. Now the file is read before every write and every read-back.
TEST_F(RecordNotesTest, AMirroredFileChangedOutsideIsReadBeforeEveryWriteAndNeverWrittenOver) {
    enum class Outcome { none, readable, unreadable };
    struct Case {
        const char* name;
        // The file's new bytes, or nothing to leave it as the store wrote it.
        std::optional<QByteArray> outside;
        // Rewritten with the same bytes and a later time.
        bool touched;
        Side side;
        QByteArray file;
        QString note;
        Outcome conflict;
    };
    const QByteArray binary = [] {
        QByteArray bytes(3000, '\0');
        for (int at = 0; at < bytes.size(); ++at) bytes[at] = char((at * 151 + 7) % 256);
        return bytes;
    }();
    const QList<Case> cases{
        {"untouched: typing writes", std::nullopt, false, Side::typed, typed.toUtf8(), typed, Outcome::none},
        {"touched only: typing writes", std::nullopt, true, Side::typed, typed.toUtf8(), typed, Outcome::none},
        {"UTF-8 edit, the tab shown: taken in", utf8Edit, false, Side::shown, utf8Edit,
         QString::fromUtf8(utf8Edit), Outcome::none},
        {"UTF-8 edit, a change undone here: taken in, not written over", utf8Edit, false, Side::typedAndUndone, utf8Edit,
         QString::fromUtf8(utf8Edit), Outcome::none},
        {"UTF-8 edit while typing here: kept", utf8Edit, false, Side::typed, utf8Edit, typed, Outcome::readable},
        {"the same edit on both sides: nothing to choose", typed.toUtf8(), false, Side::typed, typed.toUtf8(), typed,
         Outcome::none},
        {"cp1251 edit, then typing: kept", cp1251, false, Side::typed, cp1251, typed, Outcome::unreadable},
        {"cp1251 edit, the tab shown: kept, told before any typing", cp1251, false, Side::shown, cp1251, own,
         Outcome::unreadable},
        {"replaced by 3,000 other bytes, then typing: kept", binary, false, Side::typed, binary, typed,
         Outcome::unreadable},
    };
    RecordNotes notes(library, around());
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = mirrored(notes, QStringLiteral("Встреча ") + QString::number(++count));
        const QString file = *notes.fileOf(id);
        if (c.outside) write(file, *c.outside);
        if (c.touched) {
            write(file, own.toUtf8());
            QFile touched(file);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
        }
        ASSERT_NO_FATAL_FAILURE(act(notes, id, c.side, c.file, c.conflict != Outcome::none));
        EXPECT_EQ(read(file), c.file);
        EXPECT_EQ(notes.note(id), c.note);
        const auto conflict = notes.conflict(id);
        EXPECT_EQ(conflict.has_value(), c.conflict != Outcome::none);
        if (conflict) {
            EXPECT_EQ(conflict->file, file);
            EXPECT_EQ(conflict->readable, c.conflict == Outcome::readable);
            EXPECT_EQ(synced(id), digest(own.toUtf8())) << "the last sync stays what the store wrote";
        }
    }
    EXPECT_EQ(notesInRoot().size(), cases.size()) << "no file was made beside any of them";
    EXPECT_TRUE(journal().contains(QStringLiteral("заметка записи: файл изменили в другой программе - не пишу поверх")));
}

// Fault mended: «ОСТАВИТЬ ВЕРСИЮ ДРУГОЙ ПРОГРАММЫ» took the file's text in and dropped what was
// typed here, with no copy, while the other choice kept the other program's version beside. Now
// whichever version is kept, the other one lies beside it and the notice names where.
TEST_F(RecordNotesTest, EachChoiceOverAConflictKeepsTheOtherVersionBeside) {
    const QString theirsBeside = vault::VaultFileService::outsideVersionSuffix;
    const QString mineBeside = vault::VaultFileService::ownVersionSuffix;
    struct Case {
        const char* name;
        QByteArray outside;
        bool mine;
        // What the conflicted file holds after the choice, and the note.
        QByteArray file;
        QString note;
        // The version not chosen, kept beside under the title and this suffix; empty when none.
        QString suffix;
        QByteArray beside;
        // The record still mirrors into the file.
        bool mirrored;
        QString notice;
    };
    const QList<Case> cases{
        {"UTF-8, theirs: the note becomes the file's text, what was typed here beside", utf8Edit, false, utf8Edit,
         QString::fromUtf8(utf8Edit), mineBeside, typed.toUtf8(), true,
         QStringLiteral("Версия SORVEL сохранена рядом: «Встреча 1 (версия SORVEL).md»")},
        {"UTF-8, mine: the note goes in, theirs beside", utf8Edit, true, typed.toUtf8(), typed, theirsBeside, utf8Edit,
         true, QStringLiteral("Версия другой программы сохранена рядом: «Встреча 2 (версия из другого редактора).md»")},
        {"cp1251, theirs: the file is left to the other program, the note goes into a file beside it", cp1251, false,
         cp1251, typed, {}, {}, false,
         QStringLiteral("Файл «Встреча 3.md» оставлен как есть. Заметка записи теперь пишется в «Встреча 3 (2).md»")},
        {"cp1251, mine: its bytes kept beside as they are", cp1251, true, typed.toUtf8(), typed, theirsBeside, cp1251,
         true, QStringLiteral("Версия другой программы сохранена рядом: «Встреча 4 (версия из другого редактора).md»")},
    };
    RecordNotes notes(library, around());
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        const QString title = QStringLiteral("Встреча ") + QString::number(++count);
        const int id = mirrored(notes, title);
        const QString file = *notes.fileOf(id);
        write(file, c.outside);
        ASSERT_NO_FATAL_FAILURE(act(notes, id, Side::typed, {}, true));
        const QStringList before = notesInRoot();

        if (c.mine) notes.keepMine(id);
        else notes.keepTheirs(id);
        EXPECT_FALSE(notes.conflict(id));
        EXPECT_EQ(read(file), c.file);
        EXPECT_EQ(notes.note(id), c.note);
        for (const QString& suffix : {theirsBeside, mineBeside}) {
            const QString beside = root + QLatin1Char('/') + title + suffix + QStringLiteral(".md");
            EXPECT_EQ(QFileInfo::exists(beside), suffix == c.suffix) << beside.toStdString();
            if (suffix == c.suffix) EXPECT_EQ(read(beside), c.beside);
        }
        EXPECT_EQ(shown, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        ASSERT_TRUE(notes.fileOf(id));
        EXPECT_EQ(*notes.fileOf(id) == file, c.mirrored);
        // Either version stands whole in a file of its own.
        EXPECT_EQ(read(*notes.fileOf(id)), c.note.toUtf8());
        EXPECT_EQ(notesInRoot().size(), before.size() + (c.beside.isEmpty() ? 0 : 1) + (c.mirrored ? 0 : 1));

        // The mirror goes on: into the same file, or into a new one beside the one left alone.
        const QString next = c.note + QStringLiteral("\nдальше");
        notes.set(next, id);
        ASSERT_TRUE(test::waitUntil([&] { return notes.fileOf(id) && read(*notes.fileOf(id)) == next.toUtf8(); }));
        EXPECT_EQ(*notes.fileOf(id) == file, c.mirrored);
        if (!c.mirrored) EXPECT_EQ(read(file), c.file);
        EXPECT_EQ(notesInRoot().size(), before.size() + (c.beside.isEmpty() ? 0 : 1) + (c.mirrored ? 0 : 1));
    }
}

// Fault mended: sync times lived in memory only, so the first read-back after a restart took the
// file as the newer side and dropped what was typed in the last moment before the quit.
TEST_F(RecordNotesTest, AfterARestartTheFileIsJudgedAgainstWhatItHeldAtTheLastSync) {
    int typedLast = 0;
    int editedOutside = 0;
    {
        RecordNotes notes(library, around());
        typedLast = mirrored(notes, QStringLiteral("Планёрка"));
        editedOutside = mirrored(notes, QStringLiteral("Разбор"));
        // Another program edits one note; the other is saved, and the application ends before
        // the mirror's wait is over.
        write(*notes.fileOf(editedOutside), utf8Edit);
        notes.set(typed, typedLast);
        ASSERT_TRUE(test::waitUntil([&] { return read(storePath()).contains(typed.toUtf8()); }));
    }

    RecordNotes notes(library, around());
    notes.refresh(typedLast);
    notes.refresh(editedOutside);
    EXPECT_EQ(notes.note(typedLast), typed) << "not replaced by the older file";
    EXPECT_FALSE(notes.conflict(typedLast));
    EXPECT_EQ(notes.note(editedOutside), QString::fromUtf8(utf8Edit)) << "an edit made while it was closed is taken in";
    EXPECT_FALSE(notes.conflict(editedOutside));
    notes.set(typed + QStringLiteral(" ещё"), typedLast);
    ASSERT_TRUE(test::waitUntil([&] { return read(*notes.fileOf(typedLast)) == (typed + QStringLiteral(" ещё")).toUtf8(); }));

    // A store written before the last sync was kept: a file like its note settles, any other waits.
    const QString alike = root + QStringLiteral("/Как есть.md");
    const QString other = root + QStringLiteral("/Иначе.md");
    write(alike, "та же");
    write(other, "другая");
    write(storePath(), QJsonDocument(QJsonObject{{QStringLiteral("notes"),
                                                  QJsonObject{{QStringLiteral("1"), QStringLiteral("та же")},
                                                              {QStringLiteral("2"), QStringLiteral("своя")}}},
                                                 {QStringLiteral("files"),
                                                  QJsonObject{{QStringLiteral("1"), alike}, {QStringLiteral("2"), other}}}})
                           .toJson());
    RecordNotes earlier(library, around());
    earlier.refresh(1);
    earlier.refresh(2);
    EXPECT_FALSE(earlier.conflict(1));
    EXPECT_EQ(synced(1), digest("та же"));
    ASSERT_TRUE(earlier.conflict(2));
    EXPECT_TRUE(earlier.conflict(2)->readable);
    EXPECT_EQ(earlier.note(2), QStringLiteral("своя"));
    EXPECT_EQ(read(other), QByteArray("другая"));
}

} // namespace

namespace {

// Fault mended: a note's file renamed, moved or deleted in the notes folder was not followed: the
// next word typed made a new file under the old name each time, and one record's note left six
// files in the folder. Renamed or moved, the file is found again by what it held and written
// there; deleted, nothing is made in its place, the note stays and the window says so once.
TEST_F(RecordNotesTest, AFileRenamedMovedOrDeletedOutsideIsFollowed) {
    RecordNotes notes(library, around());
    const int id = mirrored(notes, QStringLiteral("Встреча с Анной"));
    const QString first = *notes.fileOf(id);
    ASSERT_EQ(QFileInfo(first).fileName(), QStringLiteral("Встреча с Анной.md"));
    const auto typeAndWait = [&](const QString& text) {
        notes.set(text, id);
        EXPECT_TRUE(test::waitUntil([&] { return synced(id) == digest(text.toUtf8()); }) ||
                    test::waitUntil([&] { return !notes.fileOf(id) || !QFileInfo::exists(*notes.fileOf(id)); }));
    };
    const auto allNotes = [&] {
        QStringList found;
        for (QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            found.append(QDir(root).relativeFilePath(it.next()));
        return found;
    };

    // Renamed in the same folder.
    const QString renamed = root + QStringLiteral("/Договор.md");
    ASSERT_TRUE(QFile::rename(first, renamed));
    typeAndWait(own + QStringLiteral(" и ещё"));
    EXPECT_EQ(notes.fileOf(id), renamed);
    EXPECT_EQ(read(renamed), (own + QStringLiteral(" и ещё")).toUtf8());
    EXPECT_EQ(allNotes(), QStringList{QStringLiteral("Договор.md")});

    // Moved into a folder of its own.
    QDir().mkpath(root + QStringLiteral("/Работа"));
    const QString moved = root + QStringLiteral("/Работа/Договор.md");
    ASSERT_TRUE(QFile::rename(renamed, moved));
    typeAndWait(own + QStringLiteral(" и ещё раз"));
    EXPECT_EQ(notes.fileOf(id), moved);
    EXPECT_EQ(read(moved), (own + QStringLiteral(" и ещё раз")).toUtf8());
    EXPECT_EQ(allNotes(), QStringList{QStringLiteral("Работа/Договор.md")});

    // Deleted: three words later, no file anywhere, the note as typed.
    ASSERT_TRUE(QFile::remove(moved));
    for (const QString& word : {QStringLiteral(" раз"), QStringLiteral(" два"), QStringLiteral(" три")}) {
        notes.set(notes.note(id) + word, id);
        notes.flush();
    }
    EXPECT_EQ(allNotes(), QStringList()) << "nothing made under the old name";
    EXPECT_EQ(notes.note(id), own + QStringLiteral(" и ещё раз раз два три"));
    EXPECT_EQ(shown.filter(QStringLiteral("удалён из папки заметок")).size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(journal().contains(QStringLiteral("заметка записи: файл удалили из папки заметок - не создаю его снова")));
}

// Fault mended: a record renamed kept its note's file under the record's old name. The file follows
// the record while it bears the name it was given; a name the person gave it stays.
TEST_F(RecordNotesTest, ARecordRenamedRenamesItsNotesFileUnlessThePersonNamedIt) {
    RecordNotes notes(library, around());
    const int id = mirrored(notes, QStringLiteral("Запись · 29 декабря"));
    ASSERT_EQ(QFileInfo(*notes.fileOf(id)).fileName(), QStringLiteral("Запись · 29 декабря.md"));
    ASSERT_TRUE(library.rename(id, QStringLiteral("Договор с Анной")));
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo(*notes.fileOf(id)).fileName() == QStringLiteral("Договор с Анной.md"); }));
    EXPECT_EQ(read(*notes.fileOf(id)), own.toUtf8());
    EXPECT_EQ(notesInRoot(), QStringList{QStringLiteral("Договор с Анной.md")});
    notes.set(typed, id);
    EXPECT_TRUE(test::waitUntil([&] { return read(root + QStringLiteral("/Договор с Анной.md")) == typed.toUtf8(); }));

    // A name taken: the next free one.
    const int other = mirrored(notes, QStringLiteral("Созвон"));
    ASSERT_TRUE(library.rename(other, QStringLiteral("Договор с Анной")));
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo(*notes.fileOf(other)).fileName() == QStringLiteral("Договор с Анной (2).md"); }));

    // Named by the person: the record's next title leaves it alone.
    const QString chosen = root + QStringLiteral("/Мой договор.md");
    ASSERT_TRUE(QFile::rename(*notes.fileOf(id), chosen));
    notes.set(typed + QStringLiteral("!"), id);
    EXPECT_TRUE(test::waitUntil([&] { return notes.fileOf(id) == chosen; }));
    ASSERT_TRUE(library.rename(id, QStringLiteral("Договор подписан")));
    test::detail::runEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(notes.fileOf(id), chosen);
    EXPECT_TRUE(QFileInfo::exists(chosen));
}

} // namespace

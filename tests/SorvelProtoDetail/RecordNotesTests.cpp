// Record notes over real files: the notes file's form, a damaged file never written over, and
// the mirror into a temporary notes root through the real notes-folder file service.

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "Detail/RecordNotes.h"
#include "Journal/Trace.h"
#include "People/StoreFile.h"
#include "support/EventLoop.h"

#include <QDir>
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
                [this](const QString& text) { shown.append(text); }};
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

    QString root = home.path() + QStringLiteral("/Documents/SORVEL");
    Library library{manual.clock()};
    int reloads = 0;
    QStringList shown;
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

TEST_F(RecordNotesTest, ADamagedFileGetsADatedCopyAndIsNeverWrittenOver) {
    const QByteArray damaged = R"({"notes": {"1": "важно")";
    write(storePath(), damaged);
    RecordNotes notes(library, around());
    EXPECT_TRUE(notes.readBroken());
    const QStringList copies = filesStartingWith(QStringLiteral("proto-record-notes.broken-"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read(folder() + QLatin1Char('/') + copies.first()), damaged);
    EXPECT_TRUE(journal().contains(QStringLiteral("заметки к записям: файл сломан - отложил копию, не сохраняю поверх")));

    notes.set(QStringLiteral("новая"), 1);
    ASSERT_TRUE(test::waitUntil([] { return journal().contains(QStringLiteral("заметки к записям: не сохраняю")); }));
    EXPECT_EQ(read(storePath()), damaged);
    EXPECT_EQ(notes.note(1), QStringLiteral("новая")) << "the note is kept in memory";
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

} // namespace

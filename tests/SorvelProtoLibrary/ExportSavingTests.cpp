// Export file names, saving one record and all of them over a real library in the test's home,
// the panels they ask through, and the clipboard.

#include "LibraryFixture.h"
#include "SorvelProto/Library/Clipboard.h"
#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Library/ExportPanels.h"
#include "SorvelProto/Library/ProtoData.h"
#include "support/RunTask.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUuid>

namespace sorvel::proto {
namespace {

using Export::Format;
using test::LibraryTest;
using test::runTask;
using test::WriteFailure;

// The file counts below depend on this list having four entries: five records give 20 files, two
// records give 8.
const QList<Format> allFormats{Format::srt, Format::vtt, Format::md, Format::rtf};

// A stored record with one line of text (or none) as the library file holds it.
QJsonObject storedRecord(int id, const QString& title, const QString& line = QStringLiteral("Привет")) {
    // An empty line leaves the array empty, which is how a finished but silent transcript is
    // stored.
    QJsonArray turns;
    if (!line.isEmpty())
        turns.append(QJsonObject{
            {"voiceID", 0}, {"voiceName", "Ты"}, {"shade", 1}, {"text", line}, {"time", "00:03"}});
    // The day is id % 28 + 1, padded to two digits, so it stays within 1 to 28: 1001 gives 22 and
    // 1005 gives 26. Within the ids used here a higher id is a newer record, which the list-order
    // checks rely on.
    return QJsonObject{
        {"id", id},
        {"title", title},
        {"date", QStringLiteral("2026-03-%1T09:00:00Z").arg(id % 28 + 1, 2, 10, QLatin1Char('0'))},
        {"duration", 65},
        {"turns", turns},
        {"dropped", QJsonArray()}};
}

QByteArray libraryOf(const QList<QJsonObject>& records) {
    QJsonArray items;
    for (const QJsonObject& record : records)
        items.append(record);
    return QJsonDocument(QJsonObject{{"graves", QJsonArray()}, {"items", items}}).toJson();
}

// A file that cannot be opened reads as "<missing>", so a comparison tells it apart from a file
// that exists and is empty.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT_TRUE returns from this helper only; the calling test carries on and is marked as
// failed. The bytes reach the disk when the QFile is destroyed at the end.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden files are listed too, so a leftover dot-file beside an export would break the
// comparisons. Subfolders are not listed, and the result is in name order, not in the order of
// export.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Panels that answer at once as the test says, and remember what they were asked.
struct ScriptedPanels {
    // What the panel returns; nullopt stands for a cancelled panel. It is read when a panel is
    // opened, so a test may change it between two exports.
    std::optional<QString> answer;
    QStringList asked;

    // Puts its replies into the shared panels. They capture this object's address, so it must stay
    // where it is and outlive every export that may open a panel.
    ScriptedPanels() {
        ExportPanels& panels = ExportPanels::shared();
        const auto reply = [this](QString text) {
            asked.append(text);
            return ready(answer);
        };
        panels.saveFile = reply;
        // Only the message is recorded; the second argument is dropped. Both panels thus share one
        // list of questions and one answer.
        panels.chooseFolder = [reply](QString message, QString) { return reply(std::move(message)); };
    }
    // Resets the shared panels, or a later test would call replies that point to a destroyed
    // object.
    ~ScriptedPanels() { ExportPanels::shared() = {}; }

    // The value is a parameter, so the coroutine's frame holds its own copy and needs nothing from
    // the lambda that started it.
    static QCoro::Task<std::optional<QString>> ready(std::optional<QString> value) { co_return value; }
};

TEST(ExportNames, SafeNames) {
    struct Case {
        QString title;
        QString name;
    };
    const QString twoHundred = QString(200, QLatin1Char('x'));
    // The cut at 80 characters falls inside the three blanks: 78 letters and two blanks remain.
    // The expected name keeps those two, so blanks are trimmed before the cut and not after it.
    const QString blanksAtCut = QString(78, QLatin1Char('y')) + QStringLiteral("   z");
    // Each forbidden character turns into one blank, and runs are not merged: in "Q1/Q2: итоги"
    // the colon's blank joins the one already there, giving two. A title with nothing but blanks
    // left falls back to "Расшифровка". A line feed inside the title survives, while those at the
    // ends are trimmed.
    for (const Case& c : {Case{QStringLiteral("Q1/Q2: итоги"), QStringLiteral("Q1 Q2  итоги")},
                          Case{QStringLiteral("a<>b"), QStringLiteral("a  b")},
                          Case{QStringLiteral("///"), QStringLiteral("Расшифровка")},
                          Case{QStringLiteral("  \n "), QStringLiteral("Расшифровка")},
                          Case{QStringLiteral(" \\*?\"| x\ny \n"), QStringLiteral("x\ny")},
                          Case{QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a b")},
                          Case{twoHundred, QString(80, QLatin1Char('x'))},
                          Case{blanksAtCut, QString(78, QLatin1Char('y')) + QStringLiteral("  ")}})
        EXPECT_EQ(Export::safeName(c.title), c.name) << qPrintable(c.title);
    // Characters, not code units: 90 emoji keep 80.
    QString emoji;
    // One family is three emoji held together by two joiners, 8 UTF-16 units in all. Counting
    // units would keep 10 families; counting characters keeps 80, or 640 units.
    for (int i = 0; i < 90; ++i)
        emoji += QStringLiteral("👩‍👩‍👧");
    EXPECT_EQ(Export::safeName(emoji).size(), 80 * QStringLiteral("👩‍👩‍👧").size());
}

TEST(ExportNames, NamesFitTheFileNameLimit) {
    QString family;
    for (int i = 0; i < 80; ++i)
        family += QStringLiteral("👩‍👩‍👧");
    // safeName counts characters and so lets all 80 families through, 1440 bytes of UTF-8. The
    // byte limit is applied by fileName: a fourteenth family would make 14 * 18 + 4 = 256 bytes,
    // one too many.
    const QString name = Export::fileName(Export::safeName(family), QStringLiteral("srt"));
    // 18 bytes a family: 13 of them fit before ".srt" in 255 bytes, cut between characters.
    EXPECT_EQ(name, family.left(13 * QStringLiteral("👩‍👩‍👧").size()) + QStringLiteral(".srt"));
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(Export::fileName(QStringLiteral("Встреча"), QStringLiteral("md")),
              QStringLiteral("Встреча.md"));

    QSet<QString> taken;
    // With a limit of 251 bytes, a dot and a three-letter extension still fit into 255.
    const QString first = Export::unique(QString(300, QLatin1Char('a')), taken, 251);
    const QString second = Export::unique(QString(300, QLatin1Char('a')), taken, 251);
    EXPECT_EQ(first, QString(251, QLatin1Char('a')));
    // The number has to fit within the limit as well, so the base gives way to it: 249 letters and
    // the two bytes of " 2" make 251 again.
    EXPECT_EQ(second, QString(249, QLatin1Char('a')) + QStringLiteral(" 2"));
}

TEST(ExportNames, UniqueWithinARun) {
    QSet<QString> taken;
    EXPECT_EQ(Export::unique(QStringLiteral("Встреча"), taken), QStringLiteral("Встреча"));
    EXPECT_EQ(Export::unique(QStringLiteral("Встреча"), taken), QStringLiteral("Встреча 2"));
    // Names that differ only in case count as different here, so this one gets no number.
    EXPECT_EQ(Export::unique(QStringLiteral("встреча"), taken), QStringLiteral("встреча"));
    // The numbered name handed out above was recorded in the set too, so the search goes past 2 to
    // 3.
    EXPECT_EQ(Export::unique(QStringLiteral("Встреча"), taken), QStringLiteral("Встреча 3"));
    EXPECT_EQ(taken.size(), 4);
}

TEST(ExportNames, TranscriptsWord) {
    // The last digit picks the form (1, then 2 to 4, then the rest), but a number ending in 11 to
    // 14 takes the last form whatever its final digit: 21 and 22 follow their digit, 11, 14 and
    // 112 do not.
    const std::pair<int, const char*> cases[] = {
        {1, "расшифровку"},  {3, "расшифровки"},   {5, "расшифровок"},
        {11, "расшифровок"}, {14, "расшифровок"},  {21, "расшифровку"},
        {22, "расшифровки"}, {112, "расшифровок"}, {0, "расшифровок"}};
    for (const auto& [count, word] : cases)
        EXPECT_EQ(Export::transcriptsWord(count), QString::fromUtf8(word)) << count;
}

TEST_F(LibraryTest, ExportsEveryOwnRecordIntoAFolderWithoutReplacingWhatIsThere) {
    writeLibrary(libraryOf({storedRecord(1001, QStringLiteral("Встреча")),
                            storedRecord(1002, QStringLiteral("Встреча")),
                            storedRecord(1003, QStringLiteral("  Встреча \n")), storedRecord(1004, QString()),
                            storedRecord(1005, QStringLiteral("Q1/Q2: итоги"), QString())}));
    // Made after the file is written, so that it starts from these records. Tests that use
    // Library::shared() call reopen() for the same effect.
    Library library(manual.clock());
    QTemporaryDir folder;
    // One existing file takes its base name for every format: "Встреча.srt" rules out the plain
    // name and "Встреча 3.rtf" rules out 3. The three records of that title, the third one after
    // trimming, therefore become 2, 4 and 5, and the files of one record keep a common base.
    writeFile(folder.filePath(QStringLiteral("Встреча.srt")), "keep");
    writeFile(folder.filePath(QStringLiteral("Встреча 3.rtf")), "keep too");

    EXPECT_EQ(Export::saveAllInto(allFormats, folder.path(), library), 20);

    QStringList expected{QStringLiteral("Встреча.srt"), QStringLiteral("Встреча 3.rtf")};
    for (const QString& base :
         {QStringLiteral("Встреча 2"), QStringLiteral("Встреча 4"), QStringLiteral("Встреча 5"),
          QStringLiteral("Без названия"), QStringLiteral("Q1 Q2  итоги")})
        for (const Format format : allFormats)
            expected.append(base + QLatin1Char('.') + Export::extension(format));
    // The names were added record by record, while filesIn returns them sorted.
    expected.sort();
    EXPECT_EQ(filesIn(folder.path()), expected);
    EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("Встреча.srt"))), "keep");
    EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("Встреча 3.rtf"))), "keep too");
    // The whole run ends in a single notice, not one for each record or file.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Выгружено файлов: 20")});

    // UTF-8 without a byte-order mark, line feeds only, and the untitled record's own document.
    const QByteArray markdown = contentsOf(folder.filePath(QStringLiteral("Без названия.md")));
    EXPECT_EQ(markdown, "# Без названия\n\n**Ты** · 00:03\n\nПривет\n");
    // A transcript without turns still gives a file, holding a single line feed.
    EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("Q1 Q2  итоги.srt"))), "\n");
    for (const QString& file : filesIn(folder.path())) {
        const QByteArray bytes = contentsOf(folder.filePath(file));
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << qPrintable(file);
        EXPECT_FALSE(bytes.contains('\r')) << qPrintable(file);
    }
}

// A record as the library file holds it while its transcription is in a phase, or after it failed.
QJsonObject inProcessing(QJsonObject record, const QString& phase) {
    // The identity is derived from the id, so record 1002 gets "S1002". The same object goes into
    // the record and into its processing state, which keeps the two in agreement.
    const QJsonObject identity{{"recording", QJsonObject{{"_0", QStringLiteral("S%1").arg(record["id"].toInt())}}}};
    QJsonObject state{{"identity", identity},
                      {"attemptID", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"phase", phase},
                      {"updatedAt", "2026-03-05T09:41:07Z"}};
    // Only a failed state carries a reason; in other phases the key is absent.
    if (phase == QLatin1String("failed")) state.insert("failure", "transcriptionFailed");
    record.insert("processingIdentity", identity);
    record.insert("processing", state);
    return record;
}

TEST_F(LibraryTest, ExportAllLeavesOutRecordsWhoseTranscriptIsNotThereYet) {
    // The phase alone does not decide. 1002 and 1003 are unfinished and have no lines, so they are
    // left out; 1004 failed too but has a line, and 1005 has no lines but no processing state
    // either, so both stay.
    writeLibrary(libraryOf({storedRecord(1001, QStringLiteral("Готово")),
                            inProcessing(storedRecord(1002, QStringLiteral("Не удалось"), QString()), "failed"),
                            inProcessing(storedRecord(1003, QStringLiteral("Идёт"), QString()), "transcribing"),
                            inProcessing(storedRecord(1004, QStringLiteral("Заново")), "failed"),
                            storedRecord(1005, QStringLiteral("Тишина"), QString())}));
    Library library(manual.clock());
    QStringList own;
    for (const Item& item : Export::ownRecords(library))
        own.append(item.title);
    // In list order, newest first. A failed retranscription keeps the lines the record had; a
    // finished silent one is a transcript.
    EXPECT_EQ(own, (QStringList{QStringLiteral("Тишина"), QStringLiteral("Заново"), QStringLiteral("Готово")}));

    QTemporaryDir folder;
    EXPECT_EQ(Export::saveAllInto({Format::md}, folder.path(), library), 3);
    EXPECT_EQ(filesIn(folder.path()), (QStringList{QStringLiteral("Готово.md"), QStringLiteral("Заново.md"),
                                                   QStringLiteral("Тишина.md")}));
}

TEST_F(LibraryTest, ExportAllTellsTheCountAndTheLastFailure) {
    // The title is short on purpose: "# Пусто" takes 12 bytes, two for each Cyrillic letter, which
    // leaves the Markdown under the 16-byte limit. The heading of an untitled record would already
    // be over it.
    writeLibrary(libraryOf({storedRecord(1001, QStringLiteral("Пусто"), QString())}));
    Library library(manual.clock());
    QTemporaryDir folder;
    {
        // Only files of at most 16 bytes can be written: SRT, WebVTT and Markdown of an empty
        // transcript are, the RTF is not.
        WriteFailure tiny;
        EXPECT_EQ(Export::saveAllInto(allFormats, folder.path(), library), 3);
    }
    EXPECT_EQ(notices.value(0), QStringLiteral("Выгружено 3, сбой: Файл слишком большой."));
    // The RTF that failed leaves nothing in the folder, not even a partial or hidden file.
    EXPECT_EQ(filesIn(folder.path()), (QStringList{QStringLiteral("Пусто.md"), QStringLiteral("Пусто.srt"),
                                                   QStringLiteral("Пусто.vtt")}));

    // The write limit ended with the block above, so this failure comes from the folder alone. A
    // missing target folder is reported and not created.
    EXPECT_EQ(Export::saveAllInto(allFormats, folder.filePath(QStringLiteral("gone")), library), 0);
    EXPECT_EQ(notices.value(1), QStringLiteral("Выгружено 0, сбой: Нет такого файла или папки."));
}

TEST_F(LibraryTest, ExportAllAsksForAFolderOnlyWhenThereIsSomethingToExport) {
    ScriptedPanels panels;
    QTemporaryDir folder;
    panels.answer = folder.path();
    {
        // Only the introduction: it has no stored transcript and is never exported.
        runTask(Export::saveAll(allFormats));
        EXPECT_EQ(notices, QStringList{QStringLiteral("Нечего выгружать: своих расшифровок пока нет")});
        // The panel had a folder ready to give, so an empty list shows that the check for records
        // comes before the question.
        EXPECT_TRUE(panels.asked.isEmpty());
    }
    notices.clear();
    // saveAll takes no library argument and works on the shared one, so the records have to be
    // added there.
    Library& library = Library::shared();
    for (int i = 0; i < 3; ++i)
        library.addText(QStringLiteral("Текст %1").arg(i));
    // With no formats chosen the export ends silently: no question and no notice, although there
    // are records to export.
    runTask(Export::saveAll({}));
    EXPECT_TRUE(panels.asked.isEmpty());
    EXPECT_TRUE(notices.isEmpty());

    panels.answer.reset();
    runTask(Export::saveAll(allFormats));
    // The list covers the whole test so far, so this is also the first time a folder is asked for.
    // The count picks the word's form: 3 takes "расшифровки".
    EXPECT_EQ(panels.asked, QStringList{QStringLiteral("Куда положить 3 расшифровки")});
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());

    panels.answer = folder.path();
    runTask(Export::saveAll({Format::md}));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Выгружено файлов: 3")});
    EXPECT_EQ(filesIn(folder.path()).size(), 3);
}

TEST_F(LibraryTest, SavesOneRecordWhereThePanelSays) {
    // A title of blanks only counts as no title, so the panel is offered "Без названия" with the
    // format's extension.
    writeLibrary(libraryOf({storedRecord(1001, QStringLiteral("   "))}));
    Library::shared().reopen(); // as the next start reads it
    ScriptedPanels panels;
    QTemporaryDir folder;
    const Library& library = Library::shared();
    const Item untitled = *library.item(1001);

    // The chosen path is used as it stands: the format stays SRT and no ".srt" is added to the
    // ".txt" name.
    panels.answer = folder.filePath(QStringLiteral("выбрано.txt"));
    runTask(Export::saveOne(untitled, Format::srt));
    EXPECT_EQ(panels.asked, QStringList{QStringLiteral("Без названия.srt")});
    // The single cue starts at the turn's 00:03 and ends four seconds later; it does not stretch
    // to the record's duration of 65.
    EXPECT_EQ(contentsOf(*panels.answer), "1\n00:00:03,000 --> 00:00:07,000\nТы: Привет\n");
    EXPECT_EQ(notices.value(0), QStringLiteral("Сохранено: выбрано.txt"));

    // The introduction alone is saved with its demonstration transcript.
    const Item introduction = ProtoData::items().first();
    Export::saveOneTo(introduction, Format::md, folder.filePath(QStringLiteral("intro.md")), library);
    EXPECT_TRUE(QString::fromUtf8(contentsOf(folder.filePath(QStringLiteral("intro.md"))))
                    .contains(ProtoData::transcript().first().text));

    // A name of exactly 255 bytes, and a folder that is not there.
    const QString longest = QString(125, QChar(0x044F)) + QStringLiteral("a.srt");
    ASSERT_EQ(longest.toUtf8().size(), 255);
    Export::saveOneTo(untitled, Format::srt, folder.filePath(longest), library);
    EXPECT_EQ(notices.value(2), QStringLiteral("Сохранено: ") + longest);
    Export::saveOneTo(untitled, Format::srt, folder.filePath(QStringLiteral("gone/x.srt")), library);
    EXPECT_EQ(notices.value(3), QStringLiteral("Не сохранилось: Нет такого файла или папки. Папка: ") +
                                    folder.filePath(QStringLiteral("gone")));

    // Cancelled: nothing at all.
    panels.answer.reset();
    runTask(Export::saveOne(untitled, Format::rtf));
    // Still the four notices from before: two saves, the longest name and the missing folder. The
    // three successful ones are the three files counted next.
    EXPECT_EQ(notices.size(), 4);
    EXPECT_EQ(filesIn(folder.path()).size(), 3);
}

// A Markdown export takes the record's screenshots along, beside it, and links them from there:
// the links hold wherever the file and its folder are sent.
TEST_F(LibraryTest, AMarkdownExportCopiesItsScreenshotsBesideItAndLinksThemRelatively) {
    writeLibrary(libraryOf({storedRecord(1001, QStringLiteral("Планёрка"))}));
    Library::shared().reopen(); // as the next start reads it
    QTemporaryDir shotsHome;
    const QString first = shotsHome.filePath(QStringLiteral("shot-4.png"));
    // This path is never written, so the record refers to a screenshot whose file does not exist.
    const QString gone = shotsHome.filePath(QStringLiteral("shot-5.png"));
    writeFile(first, QByteArray("\x89PNG первый"));
    LibraryHooks& hooks = LibraryHooks::shared();
    // The hook is shared by the whole process and its replacements refer to this test's locals, so
    // the previous one is kept to be put back.
    const auto savedShots = hooks.recordShots;
    hooks.recordShots = [&](int item, double from, double to) {
        QList<std::pair<int, QString>> found;
        // The range is half-open: a screenshot taken exactly where one stretch ends and the next
        // begins belongs to the later one and is not listed twice. With from 0 and to 4 the shot
        // at 4 is left out; with from 4 it is in.
        for (const auto& shot : QList<std::pair<int, QString>>{{4, first}, {5, gone}})
            if (item == 1001 && from <= shot.first && shot.first < to) found.append(shot);
        return found;
    };
    QTemporaryDir folder;
    const Item record = *Library::shared().item(1001);
    const QString path = folder.filePath(QStringLiteral("Итоги.md"));
    Export::saveOneTo(record, Format::md, path, Library::shared());
    hooks.recordShots = savedShots;

    EXPECT_EQ(notices.value(0), QStringLiteral("Сохранено: Итоги.md"));
    EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("Итоги - снимки/shot-4.png"))), QByteArray("\x89PNG первый"));
    const QString text = QString::fromUtf8(contentsOf(path));
    // The seconds given by the hook become the label, 4 as 00:04. The target is in angle brackets
    // because the folder's name contains blanks, which would otherwise end a Markdown link.
    EXPECT_TRUE(text.contains(QStringLiteral("![снимок экрана · 00:04](<Итоги - снимки/shot-4.png>)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[снимок экрана · 00:05] ") + gone)) << "a screenshot gone keeps its line";
    EXPECT_FALSE(text.contains(first)) << "no link into the data folder";

    // Export-all writes the same document and takes the screenshots along too, never into a
    // screenshots folder that is there already: that name counts as taken.
    QTemporaryDir all;
    // Only the screenshots folder exists, with no "Планёрка.md" beside it. That is enough to move
    // the document on to "Планёрка 2", and its screenshots folder follows the new base.
    ASSERT_TRUE(QDir().mkpath(all.filePath(QStringLiteral("Планёрка - снимки"))));
    writeFile(all.filePath(QStringLiteral("Планёрка - снимки/shot-4.png")), "чужой");
    hooks.recordShots = [&](int item, double from, double to) {
        QList<std::pair<int, QString>> found;
        if (item == 1001 && from <= 4 && 4 < to) found.append({4, first});
        return found;
    };
    EXPECT_EQ(Export::saveAllInto({Format::md}, all.path(), Library::shared()), 1);
    // Saved under the very name that export-all arrives at, because the links contain the base
    // name; under another name the two documents could not be equal byte for byte.
    Export::saveOneTo(record, Format::md, folder.filePath(QStringLiteral("Планёрка 2.md")),
                      Library::shared());
    hooks.recordShots = savedShots;
    EXPECT_EQ(contentsOf(all.filePath(QStringLiteral("Планёрка - снимки/shot-4.png"))), QByteArray("чужой"));
    EXPECT_EQ(contentsOf(all.filePath(QStringLiteral("Планёрка 2 - снимки/shot-4.png"))),
              QByteArray("\x89PNG первый"));
    EXPECT_EQ(contentsOf(all.filePath(QStringLiteral("Планёрка 2.md"))),
              contentsOf(folder.filePath(QStringLiteral("Планёрка 2.md"))));

    // No screenshots: no folder.
    Export::saveOneTo(record, Format::md, folder.filePath(QStringLiteral("Без снимков.md")), Library::shared());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Без снимков - снимки"))));
}

TEST_F(LibraryTest, ExportAllFitsLongTitlesIntoFileNames) {
    QString family;
    for (int i = 0; i < 80; ++i)
        family += QStringLiteral("👩‍👩‍👧");
    // Two equal titles make the number compete with the extension for the same bytes: 13 families,
    // " 2" and ".srt" come to 240 bytes, while a fourteenth would reach 258.
    writeLibrary(libraryOf({storedRecord(1001, family), storedRecord(1002, family)}));
    Library library(manual.clock());
    QTemporaryDir folder;
    EXPECT_EQ(Export::saveAllInto(allFormats, folder.path(), library), 8);
    const QStringList files = filesIn(folder.path());
    EXPECT_EQ(files.size(), 8);
    for (const QString& file : files)
        EXPECT_LE(file.toUtf8().size(), 255) << qPrintable(file);
    // One numbered file for each of the four formats: the second record keeps the same number
    // throughout.
    EXPECT_EQ(files.filter(QStringLiteral(" 2.")).size(), 4);
}

TEST_F(LibraryTest, CopiesTrimmedTextToTheClipboard) {
    QStringList sounds;
    LibraryHooks::shared().tapSound = [&](const QString& sound) { sounds.append(sound); };
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Known text is put there first, so that a clipboard left alone can be told from one that was
    // cleared.
    clipboard->setText(QStringLiteral("было"));

    // Blank text is refused before anything changes: the old contents stay, the success message
    // passed in is not shown, and no sound plays.
    Clipboard::put(QStringLiteral(" \n\t "), QStringLiteral("Саммари скопировано"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("было"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Копировать нечего")});
    EXPECT_TRUE(sounds.isEmpty());

    // Only the ends are trimmed; the line feed between x and y stays.
    Clipboard::put(QStringLiteral("  x\ny  \n"), QStringLiteral("Ответ скопирован"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("x\ny"));
    // Plain text is the only format offered, so pasting carries no styling along.
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(notices.value(1), QStringLiteral("Ответ скопирован"));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("swipe_left")});
}

} // namespace
} // namespace sorvel::proto

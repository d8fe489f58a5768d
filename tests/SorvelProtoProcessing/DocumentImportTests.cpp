// Documents to text through the real readers (zip packages made here with libarchive, our RTF
// reader, catdoc on a committed Word 97 file, Qt's HTML document, strict text decoding), and the
// notes they become in the notes folder's «Документы» with the intake's notices.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/DocumentImport.h"
#include "SorvelProto/Processing/DocumentNotes.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelVault/VaultLocationStore.h"
#include "support/EventLoop.h"
#include "support/BuildTree.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "ZipPackage.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

// Creates the parent folders first, so tests can name files in folders that do not exist yet.
// ASSERT_TRUE leaves only this function: the failure is recorded, but the calling test goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the import coroutine to its end, for at most 30 seconds, and folds both outcomes into one
// string: the text itself, or the user's message after "! ". A single table can then hold
// successes and refusals. Only SorvelError is folded in; another exception fails the test.
QString read(const QString& file) {
    try {
        return test::runTask(DocumentImport::text(file), 30s);
    } catch (const SorvelError& error) {
        return QStringLiteral("! ") + error.userText();
    }
}

// One byte for each Cyrillic letter, so the result is not valid UTF-8: П becomes the single byte
// 0xCF.
QByteArray cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

class DocumentImportTest : public test::HomeTest {
protected:
    QString at(const QString& name) const { return home.path() + QStringLiteral("/docs/") + name; }
};

TEST_F(DocumentImportTest, EachFormatGivesItsVisibleTextWithParagraphsOnLines) {
    // The first paragraph is split into two runs, which must join with nothing added between them;
    // the space before the second word comes from the run itself. In the next paragraph the tab
    // and break elements become a tab and a new line.
    const QByteArray wordXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>План</w:t></w:r><w:r><w:t xml:space=\"preserve\"> встречи</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Срок</w:t><w:tab/><w:t>пятница</w:t><w:br/><w:t>Итог</w:t></w:r></w:p>"
        "</w:body></w:document>";
    // The upper-case suffix is on purpose: the reader has to be chosen without regard to case.
    test::package(at(QStringLiteral("REPORT.DOCX")), {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", wordXml}});
    // text:s with a count of 3 stands for three spaces. The annotation holds a paragraph of its
    // own inside the visible one, and neither its text nor an extra line may reach the result.
    const QByteArray odtXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        "<text:h>Заголовок</text:h><text:p>Раз<text:s text:c=\"3\"/>два<text:tab/>три</text:p>"
        "<text:p>строка<text:line-break/>ещё<office:annotation><text:p>заметка</text:p></office:annotation></text:p>"
        "</office:text></office:body></office:document-content>";
    test::package(at(QStringLiteral("notes.odt")), {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", odtXml}});
    // The font table, colour table, generator and info groups hold words that are not body text;
    // "Arial", "Writer" or "Secret" in the result would mean that a group was not skipped.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                     "{\\*\\generator Writer;}{\\info{\\title Secret}}\\pard ";
    // ASCII goes in as it is, other bytes as hexadecimal escapes, so П is written \'cf. The cast
    // to uchar matters where char is signed: 0xCF would otherwise be negative and pass as ASCII.
    for (const char byte : cp1251(QStringLiteral("Привет, мир")))
        rtf += (uchar(byte) < 0x80) ? QByteArray(1, byte) : "\\'" + QByteArray::number(uchar(byte), 16);
    rtf += "\\par\\uc1\\u8212?\\tab \\u1071?\\'e7\\par {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}";
    write(at(QStringLiteral("letter.rtf")), rtf);
    // The bytes are windows-1251 and only the meta element says so. The window title stays out of
    // the text, and &amp; comes back as a plain ampersand.
    write(at(QStringLiteral("page.html")),
          cp1251(QStringLiteral("<html><head><meta charset=\"windows-1251\"><title>Заголовок окна</title></head><body>"
                                "<p>Абзац один</p><p>Абзац &amp; два</p></body></html>")));
    // The mark FF FE announces little-endian UTF-16. The units are copied straight from memory,
    // two bytes each, which matches the mark on a little-endian machine.
    QByteArray utf16 = "\xFF\xFE";
    const QString russian = QStringLiteral("Текст в UTF-16");
    utf16.append(reinterpret_cast<const char*>(russian.utf16()), russian.size() * 2);
    write(at(QStringLiteral("wide.txt")), utf16);
    // Three kinds of line end in one file: CR LF, a lone CR and the Unicode line separator U+2028.
    // Each becomes one \n, while the byte order mark and the last line end are dropped.
    write(at(QStringLiteral("bom.md")), "\xEF\xBB\xBF# Заметка\r\nстрока\rещё\xE2\x80\xA8конец\n");
    // The same encoding as the HTML page but with nothing that declares it: the reader refuses
    // rather than guess a code page.
    write(at(QStringLiteral("old.txt")), cp1251(QStringLiteral("Старая кодировка")));
    write(at(QStringLiteral("blank.txt")), " \t\n\n   \r\n");
    // Starts with the zip signature, so a look at the first bytes alone would take it for a
    // package.
    write(at(QStringLiteral("broken.docx")), "PK\x03\x04 not really a package");
    write(at(QStringLiteral("paper.pdf")), "%PDF-1.4\n");

    struct Case {
        QString file;
        QString text;
    };
    // The last row names a file that was not written: a missing document gives the same message as
    // a damaged one, as does the PDF.
    const std::vector<Case> cases{
        {QStringLiteral("REPORT.DOCX"), QStringLiteral("План встречи\nСрок\tпятница\nИтог")},
        {QStringLiteral("notes.odt"), QStringLiteral("Заголовок\nРаз   два\tтри\nстрока\nещё")},
        {QStringLiteral("letter.rtf"), QStringLiteral("Привет, мир\n—\tЯз\nlink")},
        {QStringLiteral("page.html"), QStringLiteral("Абзац один\nАбзац & два")},
        {QStringLiteral("wide.txt"), QStringLiteral("Текст в UTF-16")},
        {QStringLiteral("bom.md"), QStringLiteral("# Заметка\nстрока\nещё\nконец")},
        {QStringLiteral("old.txt"), QStringLiteral("! Не понял кодировку - сохрани файл в UTF-8")},
        {QStringLiteral("blank.txt"), QStringLiteral("! В документе нет текста")},
        {QStringLiteral("broken.docx"), QStringLiteral("! Файл не открылся - возможно, он повреждён")},
        {QStringLiteral("paper.pdf"), QStringLiteral("! Файл не открылся - возможно, он повреждён")},
        {QStringLiteral("missing.rtf"), QStringLiteral("! Файл не открылся - возможно, он повреждён")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(at(c.file)), c.text) << c.file.toStdString();
}

// Fault mended: a 276-byte ODT asking for two billion spaces made a string of 4 GB, and a hundred
// runs of ten million did the same in total. Every count a document names and the whole text are
// bounded while reading: over the bound the import fails as an unreadable document.
TEST_F(DocumentImportTest, CountsAndTheWholeTextAreBoundedWhileReading) {
    // Only the paragraph varies between the rows; the package around it stays well formed, so a
    // refusal comes from the counts and not from broken XML.
    const auto odt = [](const QByteArray& paragraph) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
               "<text:p>" +
               paragraph + "</text:p></office:text></office:body></office:document-content>";
    };
    const QString unreadable = QStringLiteral("! Файл не открылся - возможно, он повреждён");
    // The rows cover one huge count, many counts that are too much only together (100 runs of
    // 10,000,000 make 1,000,000,000), and a run of textCap - 1 spaces followed by two letters,
    // which ends one character past the bound. A count too long for a number falls back to one
    // space instead of failing, and 1000 spaces pass unchanged.
    const struct {
        const char* name;
        QByteArray paragraph;
        QString text;
    } cases[] = {
        {"two billion spaces", "a<text:s text:c=\"2000000000\"/>b", unreadable},
        {"a hundred runs of ten million", "a" + QByteArray("<text:s text:c=\"10000000\"/>").repeated(100) + "b", unreadable},
        {"text past the bound after a run within it",
         "<text:s text:c=\"" + QByteArray::number(DocumentImport::textCap - 1) + "\"/>ab", unreadable},
        {"a count past any number", "a<text:s text:c=\"99999999999999999999\"/>b", QStringLiteral("a b")},
        {"a thousand spaces", "a<text:s text:c=\"1000\"/>b", QStringLiteral("a") + QString(1000, QLatin1Char(' ')) + "b"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row replaces the same file, so it has to be read before the next row is packed.
        test::package(at(QStringLiteral("spaces.odt")),
                      {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", odt(row.paragraph)}});
        EXPECT_EQ(read(at(QStringLiteral("spaces.odt"))), row.text);
    }
    // A document read whole is measured first (a sparse file: only its size is looked at).
    QFile huge(at(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("text");
    // One byte over the bound, the smallest size that must be refused. The bound is asked from
    // FileBounds, so the test follows it if it changes.
    ASSERT_TRUE(huge.resize(FileBounds::bound(FileBounds::Holds::document) + 1));
    huge.close();
    EXPECT_EQ(read(at(QStringLiteral("huge.txt"))), unreadable);
}

TEST_F(DocumentImportTest, AWord97FileIsReadThroughCatdoc) {
    // Made once from a text of two paragraphs with LibreOffice's headless converter.
    const QString fixture = test::sourceDirectory() + QStringLiteral("/tests/fixtures/documents/minutes.doc");
    ASSERT_TRUE(QFileInfo::exists(fixture)) << fixture.toStdString();
    const QString text = read(fixture);
    // Two fragments are looked for instead of the whole text, so the spacing and line breaks of
    // catdoc's output do not matter.
    EXPECT_TRUE(text.contains(QStringLiteral("Протокол встречи"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Решили выпустить версию в пятницу."))) << text.toStdString();
    // A damaged one is refused, not shown as garbage.
    write(at(QStringLiteral("fake.doc")), QByteArray(2048, '\x01'));
    EXPECT_EQ(read(at(QStringLiteral("fake.doc"))), QStringLiteral("! Файл не открылся - возможно, он повреждён"));
}

// Collects what the notes code tells, plays and shows. The three hooks belong to the whole
// process, not to this object, so the constructor puts them in place and the destructor has to
// take them away again.
class DocumentNotesTest : public test::HomeTest {
protected:
    DocumentNotesTest() {
        TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        ShellHooks::shared().tapSound = [this](const QString& sound) { sounds.append(sound); };
        DocumentNotes::shower() = [this](const QString& file) { shown.append(file); };
    }
    ~DocumentNotesTest() override {
        // The lambdas hold this; a hook left in place would write into a destroyed fixture when a
        // later test triggers it.
        TransientNotice::setSink({});
        ShellHooks::shared().tapSound = {};
        DocumentNotes::shower() = {};
    }
    // Times are stripped so that lines can be compared as fixed text.
    [[nodiscard]] QStringList journal() const { return test::withoutTimes(test::readLines(Trace::filePath())); }
    [[nodiscard]] QStringList notesIn() const { return QDir(DocumentNotes::folder()).entryList(QDir::Files, QDir::Name); }

    QStringList notices;
    QStringList sounds;
    QStringList shown;
};

TEST_F(DocumentNotesTest, PastedTextBecomesANoteNamedByItsFirstLine) {
    struct Case {
        QString text;
        QString title;
    };
    // The title is the first line that is not blank, trimmed and cut to 60 characters: 70 letters
    // leave 60. Text with nothing but white space gets a fixed name.
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("\n\n   Первая строка\nвторая"), QStringLiteral("Первая строка")},
             {QString(70, QLatin1Char('a')), QString(60, QLatin1Char('a'))},
             {QStringLiteral(" \n "), QStringLiteral("Вставленный текст")}})
        EXPECT_EQ(DocumentNotes::title(c.text), c.title);
    // The source line gives the file name and then its full path; a blank line parts it from the
    // text, and the note ends with a line end.
    EXPECT_EQ(DocumentNotes::contents(QStringLiteral("Hello"), QStringLiteral("/home/u/Desktop/plan.docx")),
              QStringLiteral("Источник: plan.docx (/home/u/Desktop/plan.docx)\n\nHello\n"));

    // Spaces around the whole text are trimmed, and both texts give the same title, so the second
    // needs another file name.
    DocumentNotes::savePasted(QStringLiteral("  Итоги встречи\nвсё решили  "));
    DocumentNotes::savePasted(QStringLiteral("Итоги встречи\nещё раз"));
    // The second note gets a number instead of replacing the first. It is listed first because a
    // space sorts before a dot.
    EXPECT_EQ(notesIn(), (QStringList{QStringLiteral("Итоги встречи (2).md"), QStringLiteral("Итоги встречи.md")}));
    EXPECT_EQ(test::readBytes(DocumentNotes::folder() + QStringLiteral("/Итоги встречи.md")),
              QStringLiteral("Итоги встречи\nвсё решили\n").toUtf8());
    EXPECT_EQ(journal().filter(QStringLiteral("действие · вставленный текст: заметка в «Документы»")).size(), 2);
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("timeline_day_open"), QStringLiteral("timeline_day_open")}));
    ASSERT_EQ(shown.size(), 2);

    // A notes root that cannot hold the folder: told, nothing shown, no action line.
    write(home.path() + QStringLiteral("/file-root"), "x");
    // The root is now a plain file, so no folder can be made under it and the save has to fail.
    vault::VaultLocationStore::live().setRootURL(home.path() + QStringLiteral("/file-root"));
    // Only the sounds are cleared; shown and the journal keep their two entries from before, which
    // is why the checks below still expect 2.
    sounds.clear();
    DocumentNotes::savePasted(QStringLiteral("Не сохранится"));
    ASSERT_EQ(notices.size(), 1);
    // Only the beginning is compared, since the reason after the colon can differ between systems.
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Не удалось сохранить заметку: "))) << notices.first().toStdString();
    EXPECT_EQ(sounds, QStringList{QStringLiteral("tap_click")});
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(journal().filter(QStringLiteral("вставленный текст")).size(), 2);
}

TEST_F(DocumentNotesTest, ImportedDocumentsBecomeNotesAndTheIntakeTellsWhatItSaved) {
    // A connection by a name that was not opened is simply not connected, so the test does not
    // touch the session bus.
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    Library library;
    ImportQueue::Dependencies parts;
    parts.file = home.path() + QStringLiteral("/q.json");
    parts.library = &library;
    parts.keepAwake = &keeper;
    // Ends at once: this test is about the intake, and no job has to be worked on. The queue
    // itself is declared after the library and the keeper it points to, so it is destroyed before
    // them.
    parts.processJob = [](QUuid, std::stop_token) -> QCoro::Task<> { co_return; };
    ImportQueue queue(std::move(parts));
    const QString folder = home.path() + QStringLiteral("/drop");
    // Six files for three outcomes: two readable documents, one in an encoding that is refused,
    // and three of kinds the intake does not take.
    write(folder + QStringLiteral("/plan.txt"), "Пункт один\nПункт два\n");
    write(folder + QStringLiteral("/second.md"), "Ещё заметка\n");
    write(folder + QStringLiteral("/bad.txt"), cp1251(QStringLiteral("кодировка")));
    write(folder + QStringLiteral("/a.png"), "png");
    write(folder + QStringLiteral("/b.zip"), "zip");
    write(folder + QStringLiteral("/c.xyz"), "xyz");

    queue.add({folder});
    // The documents are read asynchronously, so nothing can be checked right after add; the notice
    // marks the end of the batch.
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("2 документа в заметках, папка «Документы» · не прочитал 1 · пропустил 3")});
    // Documents go straight to notes and leave no job in the queue.
    EXPECT_TRUE(queue.jobs().isEmpty());
    EXPECT_EQ(notesIn(), (QStringList{QStringLiteral("plan.md"), QStringLiteral("second.md")}));
    // The file's own last line end is trimmed and the note adds one, so there is one at the end
    // and not two.
    EXPECT_EQ(test::readBytes(DocumentNotes::folder() + QStringLiteral("/plan.md")),
              (QStringLiteral("Источник: plan.txt (") + folder + QStringLiteral("/plan.txt)\n\nПункт один\nПункт два\n")).toUtf8());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · импорт: документов 2, не прочитано 1, пропущено 3")));
    // The centre is shared and may hold other notices, so the one about bad.txt is searched for
    // rather than expected at a fixed place.
    bool told = false;
    for (const Notice& notice : NoticeCenter::shared().items())
        told = told || (notice.kind == NoticeKind::conflict && notice.title == QStringLiteral("Не прочитал bad.txt") &&
                        notice.detail == QStringLiteral("Не понял кодировку - сохрани файл в UTF-8"));
    EXPECT_TRUE(told);

    // One unreadable document alone is told by its own text.
    notices.clear();
    queue.add({folder + QStringLiteral("/bad.txt")});
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Не понял кодировку - сохрани файл в UTF-8")});
    // One good one beside media: the media notice, then the document's.
    notices.clear();
    // Three letters are enough for an audio file here, because processJob is replaced by one that
    // does nothing.
    write(folder + QStringLiteral("/talk.m4a"), "m4a");
    queue.add({folder + QStringLiteral("/talk.m4a"), folder + QStringLiteral("/plan.txt")});
    // The wait ends only while the list holds a single text and that text begins with «Документ».
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 1 && notices.last().startsWith(QStringLiteral("Документ")); }));
    // One document is told without a number, unlike the "2 документа" of the batch above.
    EXPECT_EQ(notices.last(), QStringLiteral("Документ в заметках, папка «Документы»"));
}

} // namespace

/*
 * Pins down the rules of VaultFileService on a real folder: how names are cleaned, numbered and
 * cut, which renames and moves are refused, how text keeps its bytes, and which error a failure
 * becomes. The fixture gives each test its own root under the test's HOME, and failure turns a
 * thrown VaultFileError into a value to compare. The tests of error texts, errno mapping and
 * extension stripping touch no disk and do without the fixture.
 */
#include "Platform/Files/FileError.h"
#include "SorvelVault/VaultFileService.h"
#include "VaultTestTree.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sorvel::vault;
using sorvel::platform::FileAccess;
using sorvel::platform::FileError;
using sorvel::test::readFile;
using sorvel::test::writeFile;

class VaultFileServiceTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        root = home.path() + "/SORVEL";
        QDir().mkpath(root);
    }
    QString at(const QString& relative) const { return root + "/" + relative; }

    // An empty result means that nothing was thrown, so comparing it with an expected error also
    // fails when the operation wrongly succeeds.
    template <typename Operation>
    static std::optional<VaultFileError> failure(Operation operation) {
        try {
            operation();
        } catch (const VaultFileError& error) {
            return error;
        }
        return std::nullopt;
    }

    VaultFileService service;
    QString root;
};

TEST(VaultFileErrorTest, TextsAndCodes) {
    struct Case {
        VaultFileError error;
        const char* text;
        // Expected from both errorKind and codeName, so the two must stay the same word.
        const char* kind;
    };
    const Case cases[] = {
        {VaultFileError::notFound("/n/a.md"),
         "Файл не найден: /n/a.md. Возможно, его переместили или удалили.", "not_found"},
        {VaultFileError::permissionDenied("/n"),
         "Система не дала доступ к /n. Выбери другую папку в Настройках → Данные.", "permission_denied"},
        {VaultFileError::nameTaken("a.md"), "«a.md» уже существует в этой папке.", "name_taken"},
        {VaultFileError::invalidName(" .. "), "Имя « .. » использовать нельзя.", "invalid_name"},
        {VaultFileError::invalidDestination("/n/A/B"), "Нельзя перенести элемент в /n/A/B.",
         "invalid_destination"},
        {VaultFileError::notReadableText("/n/b.md"), "Файл /n/b.md не читается как текст.",
         "not_readable_text"},
        {VaultFileError::ioFailure("/n", "Диск полон."), "Не удалось выполнить операцию с /n: Диск полон.",
         "io_failure"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.error.userText(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.error.errorKind(), c.kind);
        EXPECT_EQ(c.error.codeName(), c.kind);
    }
}

TEST(VaultFileServiceMapTest, ErrnoReachesTheCaseThroughTheCocoaCode) {
    const QString path = "/x/y/Plan.md";
    struct Case {
        int error;
        FileAccess access;
        VaultFileError expected;
    };
    // Several errno values lead to one case, and the access makes no difference for ENOENT. A
    // taken name carries only the last part of the path, "Plan.md", because its text speaks of the
    // folder; the others carry the full path.
    const Case cases[] = {
        {ENOENT, FileAccess::reading, VaultFileError::notFound(path)},
        {ENOENT, FileAccess::writing, VaultFileError::notFound(path)},
        {ENOTDIR, FileAccess::writing, VaultFileError::notFound(path)},
        {EACCES, FileAccess::reading, VaultFileError::permissionDenied(path)},
        {EPERM, FileAccess::writing, VaultFileError::permissionDenied(path)},
        {EEXIST, FileAccess::writing, VaultFileError::nameTaken("Plan.md")},
        {ENOTEMPTY, FileAccess::writing, VaultFileError::nameTaken("Plan.md")},
        {EROFS, FileAccess::writing, VaultFileError::ioFailure(path, "Диск доступен только для чтения.")},
        {ENOSPC, FileAccess::writing, VaultFileError::ioFailure(path, "На диске не осталось места.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultFileService::map(FileError(c.error, path, c.access), path), c.expected)
            << "errno " << c.error;
    // The number alone does not decide: EACCES inside a ForeignError becomes an ioFailure with its
    // own message, not permissionDenied.
    EXPECT_EQ(
        VaultFileService::map(sorvel::ForeignError("NSPOSIXErrorDomain", EACCES, "Permission denied"), path),
        VaultFileError::ioFailure(path, "Permission denied"));
}

TEST(VaultFileServiceNameTest, StripKnownExtension) {
    // Blanks around the name go, and case is ignored in the extension. Just one extension is taken
    // off, so Plan.md.md leaves Plan.md; a bare .md has nothing before it and stays, as does the
    // unknown .pdf.
    const std::pair<QString, QString> cases[] = {
        {" Plan.MD ", "Plan"},     {"Notes.txt", "Notes"}, {"a.markdown", "a"}, {"Report.pdf", "Report.pdf"},
        {"Plan.md.md", "Plan.md"}, {".md", ".md"},         {"План", "План"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(VaultFileService::stripKnownExtension(name), expected) << name.toStdString();
}

TEST_F(VaultFileServiceTest, CreateNoteNames) {
    // The rows share one folder and depend on their order. The three names with nothing usable in
    // them become Без названия, then (2) and (3), and the last row gets "Plan (2).md" because
    // Plan.MD has already made Plan.md. A slash or colon turns into a space and so cannot lead
    // into another folder.
    const std::pair<QString, QString> cases[] = {
        {"", "Без названия.md"},
        {"   ", "Без названия (2).md"},
        {"...", "Без названия (3).md"},
        {"Plan.MD", "Plan.md"},
        {"Notes.txt", "Notes.md"},
        {"Report.pdf", "Report.pdf.md"},
        {"итоги/встреча:вторник", "итоги встреча вторник.md"},
        {"Plan", "Plan (2).md"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(service.createNote(root, name, "текст"), at(expected)) << name.toStdString();
    EXPECT_EQ(readFile(at("Plan (2).md")), "текст");

    // Missing folders are made on the way.
    EXPECT_EQ(service.createNote(at("Проекты/2025"), "Идея", "x"), at("Проекты/2025/Идея.md"));
    EXPECT_EQ(service.createFolder(root, ""), at("Новая папка"));
    // A slash at the end of the parent path does not double up in the result, and a blank name
    // counts as empty.
    EXPECT_EQ(service.createFolder(root + "/", " "), at("Новая папка (2)"));
    EXPECT_TRUE(QFileInfo(at("Новая папка (2)")).isDir());
}

// Titles whose 120 characters take more than the 255 bytes of a file name: each note, its copies,
// a folder and a rename are made, cut at whole characters so that the name with its copy number and
// extension fits.
TEST_F(VaultFileServiceTest, LongTitlesInWideCharactersAreCutToFitTheFileSystem) {
    // An e followed by a combining acute accent: one character to the reader, but two code points
    // and 3 bytes in UTF-8.
    const QString decomposed = QString("e") + QChar(0x0301);
    // Each title is over 255 bytes in UTF-8 even before an extension is added: 64 emoji of 4 bytes
    // make 256, and 40 flags of 8 bytes make 320.
    const struct {
        const char* what;
        QString title;
        // A single character longer than a whole name can only be cut inside.
        bool whole = true;
    } cases[] = {
        {"emoji", QString::fromUtf8("😀").repeated(64)},
        {"CJK", QString::fromUtf8("会議").repeated(50)},
        {"accented", QString::fromUtf8("é").repeated(130)},
        {"accented, decomposed", decomposed.repeated(100)},
        {"Cyrillic", QString::fromUtf8("ё").repeated(130)},
        {"flags", QString::fromUtf8("🇷🇺").repeated(40)},
        {"one letter under a pile of marks", "a" + QString(QChar(0x0301)).repeated(200), false},
    };
    // Counts UTF-8 bytes, which is what the file system limits, not characters.
    auto bytes = [](const QString& path) { return QFileInfo(path).fileName().toUtf8().size(); };
    // What is left of the title is a run of its whole characters from the start.
    auto wholeCharactersOf = [](const QString& title, const QString& path) {
        QString stem = QFileInfo(path).fileName();
        // Takes off the extension together with a copy number if there is one, so "x (2).md" and
        // "x.md" both leave "x".
        stem.remove(QRegularExpression(" \\([0-9]+\\)\\.md$|\\.md$"));
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, title);
        // The length of the stem is the place of the cut in the title. A cut between an e and its
        // accent, or between the two halves of a flag, is not a grapheme boundary and fails.
        clusters.setPosition(stem.size());
        return !stem.isEmpty() && title.startsWith(stem) && clusters.isAtBoundary();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each title has its own folder, so the copy numbers start afresh.
        const QString folder = at(QString::fromUtf8(c.what));
        QStringList made;
        for (int copy = 0; copy < 3; ++copy) {
            // An optional lets a throw be reported first and then stops the test before an empty
            // path is used.
            std::optional<QString> path;
            EXPECT_NO_THROW(path = service.createNote(folder, c.title, "текст"));
            ASSERT_TRUE(path);
            EXPECT_TRUE(QFileInfo(*path).isFile());
            EXPECT_LE(bytes(*path), 255);
            EXPECT_TRUE(!c.whole || wholeCharactersOf(c.title, *path)) << path->toStdString();
            made << QFileInfo(*path).fileName();
        }
        // The number and extension must survive whole; it is the title that gives way to make room
        // for them.
        EXPECT_TRUE(made[1].endsWith(" (2).md") && made[2].endsWith(" (3).md")) << made.join(" | ").toStdString();
        std::optional<QString> created;
        EXPECT_NO_THROW(created = service.createFolder(folder, c.title));
        ASSERT_TRUE(created);
        EXPECT_TRUE(QFileInfo(*created).isDir());
        EXPECT_LE(bytes(*created), 255);
        // Made in a subfolder of its own, where the long name is still free and the rename cannot
        // run into the notes above.
        const QString plain = service.createNote(folder + "/renamed", "Коротко", "x");
        std::optional<QString> renamed;
        EXPECT_NO_THROW(renamed = service.rename(plain, c.title));
        ASSERT_TRUE(renamed);
        EXPECT_TRUE(QFileInfo(*renamed).isFile());
        EXPECT_LE(bytes(*renamed), 255);
        EXPECT_TRUE(!c.whole || wholeCharactersOf(c.title, *renamed)) << renamed->toStdString();
    }
}

TEST_F(VaultFileServiceTest, ConcurrentCreatesNeverReplaceEachOther) {
    // Each thread's check finds the same free name; only the no-replace create keeps them apart.
    constexpr int threads = 6;
    constexpr int perThread = 40;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each note's text is unique, such as "2-17", so the contents show whether one note
            // replaced another.
            for (int i = 0; i < perThread; ++i)
                service.createNote(root, "Гонка", QString("%1-%2").arg(t).arg(i));
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    QSet<QByteArray> contents;
    // Hidden files are listed too, so a temporary file left behind would push the count above 6 ×
    // 40 = 240.
    const QStringList files = QDir(root).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        contents.insert(readFile(at(name)));
    EXPECT_EQ(files.size(), threads * perThread);
    EXPECT_EQ(contents.size(), threads * perThread);
}

TEST_F(VaultFileServiceTest, RenameNames) {
    writeFile(at("Idea.txt"), "i");
    writeFile(at("Read"), "r");
    writeFile(at("Plan.md"), "p");
    QDir().mkpath(at("Old"));
    struct Case {
        QString from;
        QString name;
        QString expected;
    };
    // The rows run in order and start from what earlier ones left: Idea.txt becomes Plan.txt and
    // then Report.pdf.txt. A file keeps its own extension and gets .md if it had none, while a
    // folder takes New.md as it is. Renaming to the present name gives back the same path and is
    // not refused as taken.
    const Case cases[] = {
        {"Idea.txt", "Plan.md", "Plan.txt"}, {"Plan.txt", "Report.pdf", "Report.pdf.txt"},
        {"Read", "Read", "Read.md"},         {"Plan.md", "Plan", "Plan.md"},
        {"Old", "New.md", "New.md"},         {"New.md", "  Новая : папка ", "Новая папка"},
        {"Plan.md", " Plan.MD ", "Plan.md"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service.rename(at(c.from), c.name), at(c.expected))
            << c.from.toStdString() << " → " << c.name.toStdString();
    EXPECT_EQ(readFile(at("Report.pdf.txt")), "i");
    EXPECT_TRUE(QFileInfo(at("Новая папка")).isDir());
}

TEST_F(VaultFileServiceTest, RenameRefusals) {
    writeFile(at("a.md"), "a");
    writeFile(at("b.md"), "b");
    // The error carries the name as it was typed, blanks included.
    EXPECT_EQ(failure([&] { service.rename(at("a.md"), " .. "); }), VaultFileError::invalidName(" .. "));
    EXPECT_EQ(failure([&] { service.rename(at("a.md"), ""); }), VaultFileError::invalidName(""));
    // The clash is found only after the extension is added: "b" turns into b.md, which exists.
    const auto taken = failure([&] { service.rename(at("a.md"), "b"); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->errorDescription(), "«b.md» уже существует в этой папке.");
    EXPECT_EQ(failure([&] { service.rename(at("нет.md"), "c"); }), VaultFileError::notFound(at("нет.md")));
    EXPECT_EQ(readFile(at("a.md")), "a");
    EXPECT_EQ(readFile(at("b.md")), "b");
}

TEST_F(VaultFileServiceTest, MoveRefusalsAndNoOps) {
    QDir().mkpath(at("A/B"));
    // The name begins with that of A but is no child of it. Moving A in here must work further
    // down, so a check for a destination inside the source cannot compare bare path prefixes.
    QDir().mkpath(at("AB"));
    writeFile(at("x.md"), "корень");
    writeFile(at("AB/x.md"), "в AB");
    QDir().mkpath(at("C/A"));

    const auto intoChild = failure([&] { service.move(at("A"), at("A/B")); });
    ASSERT_TRUE(intoChild);
    EXPECT_EQ(*intoChild, VaultFileError::invalidDestination(at("A/B")));
    EXPECT_EQ(intoChild->errorDescription(), "Нельзя перенести элемент в " + at("A/B") + ".");
    // Moving a folder onto itself or into the parent it already has changes nothing and returns
    // the present path, even with a slash at the end of the destination.
    EXPECT_EQ(service.move(at("A"), at("A")), at("A"));
    EXPECT_EQ(service.move(at("A"), root + "/"), at("A"));

    const auto taken = failure([&] { service.move(at("x.md"), at("AB")); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->errorDescription(), "«x.md» уже существует в этой папке.");
    // An empty folder of the same name stands in the way too (rename(2) would replace it).
    EXPECT_EQ(failure([&] { service.move(at("A"), at("C")); }), VaultFileError::nameTaken("A"));
    EXPECT_EQ(readFile(at("x.md")), "корень");
    EXPECT_EQ(readFile(at("AB/x.md")), "в AB");

    EXPECT_EQ(service.move(at("A"), at("AB")), at("AB/A"));
    EXPECT_TRUE(QFileInfo(at("AB/A/B")).isDir());
    // Missing folders of the destination are created on the way.
    EXPECT_EQ(service.move(at("x.md"), at("Новая/глубже")), at("Новая/глубже/x.md"));
}

TEST_F(VaultFileServiceTest, ReadAndWrite) {
    writeFile(at("empty.md"), "");
    writeFile(at("crlf.md"), "\xEF\xBB\xBFодин\r\nдва\r\n");
    // A lone E9 is é in Latin-1 but not valid UTF-8, and the D0 in the next file is the first byte
    // of a pair cut short. Both must be refused, not read with replacement characters.
    writeFile(at("latin1.txt"), "caf\xE9");
    writeFile(at("cut.md"), "обрезано\xD0");
    writeFile(at("replacement.md"), "знак \xEF\xBF\xBD на месте");

    EXPECT_EQ(service.readNote(at("empty.md")), "");
    const QString withBom = service.readNote(at("crlf.md"));
    // The byte order mark stays in the text as its first character and the line ends stay \r\n,
    // which is what lets a save restore the same bytes.
    EXPECT_EQ(withBom, QString(QChar(0xFEFF)) + "один\r\nдва\r\n");
    // A read and a save give the same bytes back.
    service.writeNote(withBom, at("crlf.md"));
    EXPECT_EQ(readFile(at("crlf.md")), "\xEF\xBB\xBFодин\r\nдва\r\n");
    EXPECT_EQ(failure([&] { (void)service.readNote(at("latin1.txt")); }),
              VaultFileError::notReadableText(at("latin1.txt")));
    EXPECT_EQ(failure([&] { (void)service.readNote(at("cut.md")); }),
              VaultFileError::notReadableText(at("cut.md")));
    EXPECT_EQ(failure([&] { (void)service.readNote(at("нет.md")); }), VaultFileError::notFound(at("нет.md")));
    // A replacement character written as such is text like any other.
    EXPECT_EQ(service.readNote(at("replacement.md")),
              QString("знак ") + QChar::ReplacementCharacter + " на месте");

    service.writeNote("новый", at("new.md"));
    EXPECT_EQ(readFile(at("new.md")), "новый");
    // Unlike createNote, writeNote does not make missing folders, so saving a note whose folder
    // has gone cannot bring that folder back.
    EXPECT_EQ(failure([&] { service.writeNote("x", at("нет/x.md")); }),
              VaultFileError::notFound(at("нет/x.md")));
    EXPECT_FALSE(QFileInfo::exists(at("нет")));
    EXPECT_TRUE(service.modificationDate(at("new.md")).has_value());
    // A missing file gives an empty value here rather than an error.
    EXPECT_FALSE(service.modificationDate(at("нет.md")).has_value());
}

TEST_F(VaultFileServiceTest, TrashOfAMissingItem) {
    EXPECT_EQ(failure([&] { service.trash(at("нет.md")); }), VaultFileError::notFound(at("нет.md")));
}

TEST_F(VaultFileServiceTest, PermissionFailures) {
    // Permission bits do not hold root back, so both operations below would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions cannot be made to fail; map is tested by errno";
    writeFile(at("Закрыто/a.md"), "a");
    // Without the write bit the folder can still be listed and entered, but no entry in it can be
    // added or renamed.
    QFile::setPermissions(at("Закрыто"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto created = failure([&] { service.createNote(at("Закрыто"), "b", "b"); });
    const auto renamed = failure([&] { service.rename(at("Закрыто/a.md"), "c"); });
    // Restored before the results are checked, so the folder can be cleaned up whatever the
    // outcome.
    QFile::setPermissions(at("Закрыто"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A failed create names the file it was about to make, a failed rename the file it started
    // from.
    EXPECT_EQ(created, VaultFileError::permissionDenied(at("Закрыто/b.md")));
    EXPECT_EQ(renamed, VaultFileError::permissionDenied(at("Закрыто/a.md")));
}

} // namespace

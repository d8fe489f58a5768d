// A record's note in the real application: typed in the note tab, it survives every way of leaving
// the tab (another tab, another section, another record) and the quit in the store, its file in the
// notes folder and the tab when it is shown again; its file changed by another program is read back
// while the tab is open, never written over, and whichever version the person keeps, the other
// stays beside it; a damaged notes file keeps every note that still reads and is said once; what
// was typed before a kill is in the notes section at the next start, and an edit there is the note's.

#include "../SorvelProtoLibrary/MeetingsLibrary.h"
#include "SignedInAppFixture.h"
#include "SorvelProto/Detail/NoteTab.h"
#include "SorvelProto/Detail/RecordNotes.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelVault/VaultFileService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString typed = QStringLiteral("Созвониться с Анной во вторник.");

class RecordNoteAppTest : public SignedInAppTest {
protected:
    // One member ("notes" or "files") of the notes store's file, for the record.
    static QString storePath() {
        return storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') +
               QString::fromLatin1(proto::RecordNotes::fileName);
    }
    static QJsonValue stored(const char* member, int item) {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(member)).toObject().value(
            QString::number(item));
    }
    static QString contents(const QString& path) {
        return QString::fromUtf8(bytes(path));
    }
    static QByteArray bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // As another program saves it: the whole file replaced in place.
    static void overwrite(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // As an editor that saves by a rename does: a new file put in the old one's place.
    static void replace(const QString& path, const QByteArray& bytes) {
        const QString temporary = path + QStringLiteral(".editor-save");
        ASSERT_NO_FATAL_FAILURE(overwrite(temporary, bytes));
        ASSERT_TRUE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
    }
    // The Markdown files under a notes folder, by their paths within it.
    static QStringList notesIn(const QString& root) {
        QStringList found;
        for (QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            found.append(QDir(root).relativeFilePath(it.next()));
        found.sort();
        return found;
    }
    // The note typed into the record shown, once its file holds it; the file's path.
    QString typeFirstNote(int item, const QString& note = typed) {
        driver->click(QStringLiteral("detail.noteEditor"));
        driver->type(note);
        QString file;
        EXPECT_TRUE(waitUntil(
            [&] {
                file = stored("files", item).toString();
                return !file.isEmpty() && contents(file) == note;
            },
            std::chrono::seconds(15)));
        return file;
    }
    // The notice centre's details under the title.
    QStringList told(const QString& title) {
        QStringList details;
        for (const QJsonValue& row : driver->property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
            if (row.toObject().value(QStringLiteral("title")).toString() == title)
                details.append(row.toObject().value(QStringLiteral("detail")).toString());
        return details;
    }
    qsizetype journalCount(const QString& text) {
        const QStringList lines = journal();
        return std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(text); });
    }
    // The application stopped (SIGSTOP, landed) or going on again.
    bool stopped(bool stop) {
        ::kill(pid_t(app->pid()), stop ? SIGSTOP : SIGCONT);
        if (!stop) return true;
        return waitUntil(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(app->pid()));
                if (!stat.open(QIODevice::ReadOnly)) return false;
                const QByteArray line = stat.readAll();
                const qsizetype close = line.lastIndexOf(')');
                return close >= 0 && close + 2 < line.size() && line[close + 2] == 'T';
            },
            std::chrono::seconds(10));
    }
    // The application quit and started again, signed in.
    void restart() {
        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_NO_FATAL_FAILURE(start());
    }
    void quit() {
        driver->quit();
        driver.reset();
        ASSERT_TRUE(app->process().waitForFinished(20000));
    }
    void start() {
        app = std::make_unique<ChildProcess>(installCopy(), QStringList{}, environment());
        app->start();
        driver = std::make_unique<AppDriver>(socket);
        ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
    }
    bool openNoteTab(int row = 0) {
        return press(QStringLiteral("nav.recordings")) && press(QStringLiteral("lane.row.%1").arg(row)) &&
               press(QStringLiteral("detail.tab.note")) && shows(QStringLiteral("detail.noteEditor"));
    }
    // A word typed at the end of the note, as a person adds one.
    void typeAtTheEnd(const QString& word) {
        driver->click(QStringLiteral("detail.noteEditor"));
        driver->key(QStringLiteral("Ctrl+End"));
        driver->type(word);
    }
};

TEST_F(RecordNoteAppTest, ANoteTypedStaysThroughEveryWayOfLeavingItsTab) {
    struct Leaving {
        const char* name;
        QStringList clicks;
    };
    // From the note tab: another tab and then another section, as a person met the loss; another
    // section straight away; the record list's own row again.
    const QList<Leaving> ways{
        {"another tab, then the chat", {QStringLiteral("detail.tab.transcript"), QStringLiteral("nav.chats")}},
        {"the notes section", {QStringLiteral("nav.notes")}},
        {"the tasks section", {QStringLiteral("nav.tasks")}},
        {"the home screen", {QStringLiteral("nav.add")}},
    };

    const auto openNoteTab = [&] {
        ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
        ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
        ASSERT_TRUE(press(QStringLiteral("detail.tab.note")));
        ASSERT_TRUE(shows(QStringLiteral("detail.noteEditor")));
    };
    openNoteTab();
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    driver->click(QStringLiteral("detail.noteEditor"));
    driver->type(typed);
    ASSERT_TRUE(journalHas(QStringLiteral("состояние · заметка записи легла в папку заметок")))
        << journal().join('\n').toStdString();
    const QString file = stored("files", item).toString();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(contents(file), typed);

    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.name);
        for (const QString& name : way.clicks) ASSERT_TRUE(press(name)) << name.toStdString();
        ASSERT_TRUE(hidden(QStringLiteral("detail.noteEditor")));
        openNoteTab();
        EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed);
        EXPECT_EQ(text(QStringLiteral("detail.noteStatus")), QStringLiteral("Сохраняется сама"));
    }

    driver->quit();
    driver.reset();
    ASSERT_TRUE(app->process().waitForFinished(20000));
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_EQ(stored("notes", item).toString(), typed);
    EXPECT_EQ(contents(file), typed);
}

// Fault mended: with the note's file changed by another program, one word typed in the tab wrote the
// stored text over it, with no copy. Now the file stays as the other program left it, the tab says
// so, and each of the two choices does what it says.
TEST_F(RecordNoteAppTest, AFileChangedInAnotherProgramIsNeverWrittenOverAndThePersonChooses) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    driver->click(QStringLiteral("detail.noteEditor"));
    driver->type(typed);
    ASSERT_TRUE(journalHas(QStringLiteral("состояние · заметка записи легла в папку заметок")));
    const QString file = stored("files", item).toString();
    ASSERT_EQ(contents(file), typed);
    const QFileInfo info(file);
    const QString beside = info.path() + QLatin1Char('/') + info.completeBaseName() +
                           vault::VaultFileService::outsideVersionSuffix + QStringLiteral(".md");

    struct Round {
        const char* name;
        QByteArray outside;
        bool readable;
        bool mine;
    };
    // The UTF-8 edit lands while a word typed here waits to be mirrored (the application stopped
    // meanwhile, so the mirror cannot write the word first; when it did before the stop, another
    // word is typed). A line in Windows-1251; other bytes.
    const QByteArray utf8 = (typed + QStringLiteral("\nИ строка из другого редактора.")).toUtf8();
    const QByteArray cp1251("\xc8 \xf1\xf2\xf0\xee\xea\xe0 \xe8\xe7 Windows.");
    QByteArray binary(3000, '\0');
    for (int at = 0; at < binary.size(); ++at) binary[at] = char((at * 151 + 7) % 256);
    const QList<Round> rounds{
        {"a UTF-8 edit while a word typed here waits, theirs kept", utf8, true, false},
        {"a cp1251 line, SORVEL's kept", cp1251, false, true},
        {"replaced by 3,000 other bytes, theirs kept", binary, false, false},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        QString mine = text(QStringLiteral("detail.noteEditor")) + QStringLiteral(" Срочно.");
        if (round.readable) {
            for (int attempt = 1;; ++attempt) {
                const QByteArray synced = bytes(file);
                typeAtTheEnd(QStringLiteral(" Срочно."));
                mine = text(QStringLiteral("detail.noteEditor"));
                ASSERT_TRUE(stopped(true));
                const bool mirrored = bytes(file) != synced;
                if (!mirrored) ASSERT_NO_FATAL_FAILURE(overwrite(file, round.outside));
                ASSERT_TRUE(stopped(false));
                if (!mirrored) break;
                ASSERT_LT(attempt, 5) << "the word was mirrored before every stop";
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(overwrite(file, round.outside));
            typeAtTheEnd(QStringLiteral(" Срочно."));
        }
        ASSERT_TRUE(shows(QStringLiteral("detail.noteConflict")));
        EXPECT_EQ(bytes(file), round.outside) << "nothing written over it";
        EXPECT_EQ(text(QStringLiteral("detail.noteConflict.text")), proto::NoteTab::conflictText(file, round.readable));
        EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), mine);
        EXPECT_TRUE(shows(QStringLiteral("detail.noteKeepTheirs")));

        if (round.mine) {
            ASSERT_TRUE(press(QStringLiteral("detail.noteKeepMine")));
            ASSERT_TRUE(hidden(QStringLiteral("detail.noteConflict")));
            EXPECT_EQ(contents(file), mine);
            EXPECT_EQ(bytes(beside), round.outside) << "the other program's version kept beside it";
        } else {
            ASSERT_TRUE(press(QStringLiteral("detail.noteKeepTheirs")));
            ASSERT_TRUE(hidden(QStringLiteral("detail.noteConflict")));
            EXPECT_EQ(bytes(file), round.outside);
            if (round.readable) {
                EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), QString::fromUtf8(round.outside));
                EXPECT_TRUE(waitUntil([&] { return stored("notes", item).toString() == QString::fromUtf8(round.outside); },
                                      std::chrono::seconds(15)));
                // What was typed here is kept beside it, and the notice says where.
                const QString ownName = info.completeBaseName() + vault::VaultFileService::ownVersionSuffix + QStringLiteral(".md");
                EXPECT_EQ(contents(info.path() + QLatin1Char('/') + ownName), mine);
                EXPECT_TRUE(journalHas(QStringLiteral("плашка · Версия SORVEL сохранена рядом: «") + ownName +
                                       QStringLiteral("»")));
            } else {
                // No text to take in: the file is left to the other program, and the note goes at
                // once into a file of its own, which the notice names.
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const QString now = stored("files", item).toString();
                        return !now.isEmpty() && now != file;
                    },
                    std::chrono::seconds(15)));
                const QString next = stored("files", item).toString();
                EXPECT_EQ(contents(next), mine);
                EXPECT_TRUE(journalHas(QStringLiteral("плашка · Файл «") + info.fileName() +
                                       QStringLiteral("» оставлен как есть. Заметка записи теперь пишется в «") +
                                       QFileInfo(next).fileName() + QStringLiteral("»")));
                typeAtTheEnd(QStringLiteral(" Дальше."));
                EXPECT_TRUE(waitUntil([&] { return contents(next) == text(QStringLiteral("detail.noteEditor")); },
                                      std::chrono::seconds(15)));
                EXPECT_EQ(bytes(file), round.outside);
            }
        }
    }
}

// Fault mended: an open note tab never took in an edit another program saved into the note's file,
// so the next word typed raised the choice over a file nobody here had touched. Now the edit shows
// as it lands, while nothing was typed here since, and typing goes on into the file.
TEST_F(RecordNoteAppTest, AnOpenNoteTabTakesInAnOutsideEditWhileNothingIsTyped) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    const QString file = typeFirstNote(item);
    ASSERT_FALSE(file.isEmpty());

    struct Edit {
        const char* name;
        bool renamed;
        QString text;
    };
    const QList<Edit> edits{
        {"saved in place", false, typed + QStringLiteral("\nИ строка из другого редактора.")},
        {"saved by a rename", true, QStringLiteral("Переписано в другом редакторе.")},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        if (edit.renamed) ASSERT_NO_FATAL_FAILURE(replace(file, edit.text.toUtf8()));
        else ASSERT_NO_FATAL_FAILURE(overwrite(file, edit.text.toUtf8()));
        EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("detail.noteEditor")) == edit.text; },
                              std::chrono::seconds(15)))
            << text(QStringLiteral("detail.noteEditor")).toStdString();
        EXPECT_TRUE(waitUntil([&] { return stored("notes", item).toString() == edit.text; }, std::chrono::seconds(15)));
        EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));

        typeAtTheEnd(QStringLiteral(" Дальше."));
        EXPECT_TRUE(waitUntil([&] { return contents(file) == edit.text + QStringLiteral(" Дальше."); },
                              std::chrono::seconds(15)))
            << contents(file).toStdString();
        EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));
    }
}

// Fault mended: a word typed just before the quit reached neither the notes file nor the note's
// file: both waited for their pause. The quit writes them.
TEST_F(RecordNoteAppTest, AWordTypedJustBeforeTheQuitIsInTheNoteAndItsFile) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    const QString file = typeFirstNote(item);
    ASSERT_FALSE(file.isEmpty());
    typeAtTheEnd(QStringLiteral(" Срочно."));
    driver->quit();
    driver.reset();
    ASSERT_TRUE(app->process().waitForFinished(20000));
    EXPECT_EQ(stored("notes", item).toString(), typed + QStringLiteral(" Срочно."));
    EXPECT_EQ(contents(file), typed + QStringLiteral(" Срочно."));
}

// Fault mended: a note's file renamed or moved in the notes folder while its tab was open was not
// followed: the next word typed made a new file under the old name. The tab follows the file.
TEST_F(RecordNoteAppTest, ANoteFileRenamedOrMovedOutsideIsFollowedByTheNextWord) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    const QString first = typeFirstNote(item);
    ASSERT_FALSE(first.isEmpty());
    const QString root = QFileInfo(first).absolutePath();
    const auto notesThere = [&] { return notesIn(root); };
    const QStringList before = notesThere();

    const QString renamed = root + QStringLiteral("/Договор с Анной.md");
    ASSERT_EQ(::rename(QFile::encodeName(first).constData(), QFile::encodeName(renamed).constData()), 0);
    typeAtTheEnd(QStringLiteral(" Срочно."));
    EXPECT_TRUE(waitUntil([&] { return contents(renamed) == typed + QStringLiteral(" Срочно."); }, std::chrono::seconds(10)))
        << contents(renamed).toStdString();
    EXPECT_FALSE(QFileInfo::exists(first)) << "no new file under the old name";
    EXPECT_EQ(stored("files", item).toString(), renamed);

    QDir().mkpath(root + QStringLiteral("/Работа"));
    const QString moved = root + QStringLiteral("/Работа/Договор с Анной.md");
    ASSERT_EQ(::rename(QFile::encodeName(renamed).constData(), QFile::encodeName(moved).constData()), 0);
    typeAtTheEnd(QStringLiteral(" Ещё."));
    EXPECT_TRUE(waitUntil([&] { return contents(moved) == typed + QStringLiteral(" Срочно. Ещё."); }, std::chrono::seconds(10)))
        << contents(moved).toStdString();
    EXPECT_FALSE(QFileInfo::exists(renamed));
    EXPECT_FALSE(QFileInfo::exists(first));
    QStringList expected = before;
    expected.removeAll(QDir(root).relativeFilePath(first));
    expected.append(QStringLiteral("Работа/Договор с Анной.md"));
    expected.sort();
    EXPECT_EQ(notesThere(), expected) << "one file for the note, where it was moved";
    EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));
}

// Fault mended: a note typed and then a kill 0.3 s later (before the save 0.6 s after the last
// key) left the store and the note's file empty at the next start. What is typed is kept at once:
// the next start shows it, in the tab and in its file, for a first note and for a word added to one.
TEST_F(RecordNoteAppTest, WhatIsTypedAndKilledAFractionOfASecondLaterIsThereAtTheNextStart) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    const auto killAfter = [&](std::chrono::milliseconds wait) {
        QThread::msleep(qulonglong(wait.count()));
        ::kill(pid_t(app->pid()), SIGKILL);
        driver.reset();
        ASSERT_TRUE(app->process().waitForFinished(10000));
    };
    driver->click(QStringLiteral("detail.noteEditor"));
    driver->type(typed);
    ASSERT_NO_FATAL_FAILURE(killAfter(300ms));
    EXPECT_TRUE(stored("files", item).toString().isEmpty()) << "killed before the save and the mirror";

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(openNoteTab());
    EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed);
    QString file;
    EXPECT_TRUE(waitUntil(
        [&] {
            file = stored("files", item).toString();
            return !file.isEmpty() && contents(file) == typed;
        },
        std::chrono::seconds(10)))
        << "its file follows";

    typeAtTheEnd(QStringLiteral(" Срочно."));
    ASSERT_NO_FATAL_FAILURE(killAfter(300ms));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(openNoteTab());
    EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed + QStringLiteral(" Срочно."));
    EXPECT_TRUE(waitUntil([&] { return contents(file) == typed + QStringLiteral(" Срочно."); }, std::chrono::seconds(10)));
    QThread::msleep(1000);
    EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict"))) << "its own file, no conflict";
    EXPECT_TRUE(journalHas(QStringLiteral("состояние · заметки к записям: вернул набранное после обрыва - заметок: 1")));
}

// Fault mended: what was typed into a record's note just before a kill came back at the next start
// only once the record's note tab was opened. Until then the notes section showed the note without
// it, and an edit made there raised «Заметку изменили в другой программе…» at the tab and left a
// second file beside the note's. The start takes it in: the notes section shows it, and an edit
// there is the note's own, in its one file. Killed before the save, and after the save before its
// file was written.
TEST_F(RecordNoteAppTest, WhatIsTypedBeforeAKillIsInTheNotesSectionAtTheNextStartAndAnEditThereIsTheNotes) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    const QString file = typeFirstNote(item);
    ASSERT_FALSE(file.isEmpty());
    const QString root = QFileInfo(file).absolutePath();
    const auto notesThere = [&] { return notesIn(root); };
    const QStringList before = notesThere();

    struct Moment {
        const char* name;
        QString word;
        bool saved;
    };
    const QList<Moment> moments{
        {"before the save", QStringLiteral(" Срочно."), false},
        {"after the save, before its file was written", QStringLiteral(" Дальше."), true},
    };
    QString note = typed;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        // Stopped at that moment and killed; when the file was written first, another word.
        for (int attempt = 1;; ++attempt) {
            typeAtTheEnd(moment.word);
            note += moment.word;
            if (moment.saved) {
                ASSERT_TRUE(waitUntil([&] { return stored("notes", item).toString() == note; }, std::chrono::seconds(15)));
            }
            ASSERT_TRUE(stopped(true));
            const bool landed = contents(file) != note && (stored("notes", item).toString() == note) == moment.saved;
            if (landed) break;
            ASSERT_TRUE(stopped(false));
            ASSERT_TRUE(waitUntil([&] { return contents(file) == note; }, std::chrono::seconds(15)));
            ASSERT_LT(attempt, 5) << "the moment passed before every stop";
        }
        ::kill(pid_t(app->pid()), SIGKILL);
        driver.reset();
        ASSERT_TRUE(app->process().waitForFinished(10000));

        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(press(QStringLiteral("nav.notes")));
        const QString row = QStringLiteral("notesTree.row.") + QFileInfo(file).completeBaseName();
        ASSERT_TRUE(press(row + QStringLiteral(".line"))) << journal().join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("noteEditor.body")) == note; }, std::chrono::seconds(15)))
            << text(QStringLiteral("noteEditor.body")).toStdString();
        EXPECT_EQ(contents(file).toStdString(), note.toStdString());

        driver->click(QStringLiteral("noteEditor.body"));
        driver->key(QStringLiteral("Ctrl+End"));
        driver->type(QStringLiteral(" Правка."));
        note += QStringLiteral(" Правка.");
        EXPECT_TRUE(waitUntil([&] { return contents(file) == note; }, std::chrono::seconds(15))) << contents(file).toStdString();

        ASSERT_TRUE(openNoteTab());
        EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("detail.noteEditor")) == note; }, std::chrono::seconds(15)))
            << text(QStringLiteral("detail.noteEditor")).toStdString();
        EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));
        EXPECT_TRUE(waitUntil([&] { return stored("notes", item).toString() == note; }, std::chrono::seconds(15)));
        EXPECT_EQ(stored("files", item).toString(), file);
        EXPECT_EQ(notesThere(), before) << "one file for the note";
    }
}

// Fault mended: a damaged notes file was set aside without a word and the note tab showed empty.
// Now the note that still reads shows, the damaged file lies beside as a copy, and the window says
// so once, naming the copy.
TEST_F(RecordNoteAppTest, ADamagedNotesFileKeepsTheNoteThatStillReadsAndIsToldOnce) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    ASSERT_FALSE(typeFirstNote(item).isEmpty());
    driver->quit();
    driver.reset();
    ASSERT_TRUE(app->process().waitForFinished(20000));
    // Cut by a full disk after the note, in the middle of the last sync.
    const QByteArray whole = bytes(storePath());
    const qsizetype digestAt = whole.indexOf(": \"", whole.indexOf("\"synced\"") + 12) + 3;
    const QByteArray cut = whole.left(digestAt + 10);
    ASSERT_NO_FATAL_FAILURE(overwrite(storePath(), cut));

    app = std::make_unique<ChildProcess>(installCopy(), QStringList{}, environment());
    app->start();
    driver = std::make_unique<AppDriver>(socket);
    ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(openNoteTab());
    EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed);
    const QString title = QStringLiteral("Заметки к записям были повреждены");
    ASSERT_TRUE(waitUntil([&] { return told(title).size() == 1; }, std::chrono::seconds(15)))
        << journal().join('\n').toStdString();
    const QDir data(storage::SorvelStorage::current().dataDirectory());
    const QStringList copies = data.entryList({QStringLiteral("proto-record-notes.broken-*.json")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = data.filePath(copies.first());
    EXPECT_EQ(bytes(copy), cut) << "the copy holds what the damaged file held";
    EXPECT_EQ(told(title).first(),
              QStringLiteral("Всё, что удалось прочитать, перенёс (заметок: 1; не прочиталось: 1). Повреждённый файл сохранён: ") +
                  copy);
    const QString notice = QStringLiteral("плашка · Заметки к записям были повреждены - перенёс всё, что удалось прочитать");
    EXPECT_TRUE(journalHas(notice));

    // The next start shows the note and says nothing more.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(openNoteTab());
    EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed);
    EXPECT_EQ(told(title).size(), 1);
    EXPECT_EQ(journalCount(notice), 1);
}

// Fault mended: a notes store cut in the middle lost both notes though their files held them; the
// tab showed an empty note and a conflict, and «ОСТАВИТЬ ВЕРСИЮ SORVEL» wrote the empty note over
// the file. Now each note comes back from its file, no conflict is raised, and the file is never
// emptied.
TEST_F(RecordNoteAppTest, ANotesStoreCutInTheMiddleShowsEachNoteFromItsFileAndNeverEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString data = storage::SorvelStorage::current().dataDirectory();
    QDir().mkpath(data);
    {
        QFile library(data + QStringLiteral("/proto-library.json"));
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        library.write(proto::LibraryStore::encode(meetingsLibrary(2, data + QStringLiteral("/Recordings"))));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    const QStringList notes{QStringLiteral("Договор с Анной: прислать правки до пятницы."),
                            QStringLiteral("Борис ждёт смету, созвон в четверг.")};
    QList<int> items;
    QStringList files;
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(openNoteTab(row));
        items.append(driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt());
        files.append(typeFirstNote(items.last(), notes[row]));
        ASSERT_FALSE(files.last().isEmpty());
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    const QByteArray whole = bytes(storePath());
    const QByteArray cut = whole.left(whole.size() / 2);
    ASSERT_TRUE(cut.contains(files[0].toUtf8()) && cut.contains(files[1].toUtf8())) << "both files are listed whole";
    ASSERT_FALSE(cut.contains(notes[1].toUtf8()) && cut.contains(notes[0].toUtf8())) << "a note's entry is cut";
    ASSERT_NO_FATAL_FAILURE(overwrite(storePath(), cut));

    ASSERT_NO_FATAL_FAILURE(start());
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(openNoteTab(row));
        const int index = int(items.indexOf(driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt()));
        ASSERT_GE(index, 0);
        EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("detail.noteEditor")) == notes[index]; }, std::chrono::seconds(5)))
            << text(QStringLiteral("detail.noteEditor")).toStdString();
        EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));
        // A word typed goes on into the same file.
        typeAtTheEnd(QStringLiteral(" Срочно."));
        EXPECT_TRUE(waitUntil([&] { return contents(files[index]) == notes[index] + QStringLiteral(" Срочно."); },
                              std::chrono::seconds(15)))
            << contents(files[index]).toStdString();
        EXPECT_FALSE(driver->isShown(QStringLiteral("detail.noteConflict")));
    }
    const QString title = QStringLiteral("Заметки к записям были повреждены");
    ASSERT_TRUE(waitUntil([&] { return told(title).size() == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(told(title).first().startsWith(QStringLiteral("Всё, что удалось прочитать, перенёс (заметок: 2).")))
        << told(title).first().toStdString();
}

} // namespace
} // namespace sorvel::test

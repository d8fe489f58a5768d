// The notes state over a real notes folder in a temporary home, in a real event loop: the folder
// watch, the delayed save, outside edits made by a real child process, the Trash of the freedesktop
// layout, and the file manager as a peer on a private bus.

#include "Notes/NotesDialogs.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "Services/FileManagerReveal.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNode.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace sorvel::test {

// Stands in for the desktop's file manager on the private bus and keeps what it was asked to show.
class NotesFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

namespace {

using namespace std::chrono_literals;
using proto::NotesDialogs;
using proto::NotesHooks;
using proto::NotesState;

// Finished writes of one file in a folder, as the kernel reports them: a write closed in place, or
// a file renamed onto the name (an atomic save).
class WriteCounter {
public:
    WriteCounter(const QString& folder, QString name)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_name(std::move(name)) {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteCounter() { ::close(m_fd); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    int count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QString::fromUtf8(event->name) == m_name) ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd;
    QString m_name;
    int m_count = 0;
};

QCoro::Task<std::optional<int>> answerIndex(std::optional<int> index) {
    co_return index;
}

QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) {
    co_return path;
}

class NotesStateTest : public HomeTest {
protected:
    NotesStateTest() {
        QDir().mkpath(root);
        NotesHooks& hooks = NotesHooks::shared();
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        hooks.registerUndo = [this](const QString& title, std::function<void()> revert) {
            undo.emplace_back(title, std::move(revert));
        };
        hooks.tapSound = [this](const QString& sound) { sounds.append(QStringLiteral("tap:") + sound); };
        hooks.playSound = [this](const QString& sound) { sounds.append(QStringLiteral("play:") + sound); };
    }
    ~NotesStateTest() override {
        NotesHooks::shared() = {};
        NotesDialogs::shared() = {};
    }

    NotesState::Environment environment(const QString& at) {
        NotesState::Environment environment = NotesState::Environment::live();
        environment.location = vault::VaultLocationStore::fixed(at);
        environment.clock = manual.clock();
        return environment;
    }
    [[nodiscard]] QString path(const QString& relative) const {
        return vault::vaultNormalized(root + QLatin1Char('/') + relative);
    }
    void write(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    [[nodiscard]] QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Another program writes the file: a real child process, in the notes folder.
    void outsideWrite(const QString& relative, const QString& text) const {
        QProcess shell;
        shell.setWorkingDirectory(root);
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""), QStringLiteral("sh"), text,
                     relative});
        ASSERT_TRUE(shell.waitForFinished(10000));
        ASSERT_EQ(shell.exitCode(), 0);
    }
    // The user types: the text changes, and the editor says so.
    void type(const QString& text) {
        notes.setText(text);
        notes.edited();
    }
    // Waits until the folder watch has reloaded the tree after what was done before.
    void awaitReload(int before) {
        ASSERT_TRUE(waitUntil([&] { return notes.loads() > before; })) << "the watch reloads the tree";
    }

    const QString root = home.path() + QStringLiteral("/Заметки");
    ManualClock manual;
    NotesState notes{environment(root), nullptr};
    QStringList notices;
    QStringList sounds;
    std::vector<std::pair<QString, std::function<void()>>> undo;
};

// The conflict a real outside edit raises: nothing is written while it waits, the watch's reloads
// do not hide it, opening another note keeps the user's text for it, and keepMine resolves that
// note, keeping each outside version under a name of its own.
TEST_F(NotesStateTest, AnOutsideEditWaitsForTheUserAndKeepMineKeepsEveryVersion) {
    write(QStringLiteral("Plan.md"), "план");
    write(QStringLiteral("Other.md"), "другое");
    notes.load();
    notes.open(path(QStringLiteral("Plan.md")));
    ASSERT_EQ(notes.text(), QStringLiteral("план"));
    EXPECT_TRUE(notes.canSave());

    outsideWrite(QStringLiteral("Plan.md"), QStringLiteral("чужой"));
    type(QStringLiteral("план и правка"));
    ASSERT_TRUE(waitUntil([&] { return notes.failure() == NotesState::conflictMessage; }, 5s));
    EXPECT_EQ(read(QStringLiteral("Plan.md")), "чужой");
    EXPECT_EQ(notes.conflict(), path(QStringLiteral("Plan.md")));
    EXPECT_FALSE(notes.canSave());

    // Unrelated writes in the folder: every batch of the watch reloads the tree, and the bar stays.
    const int before = notes.loads();
    for (int i = 0; i < 5; ++i)
        write(QStringLiteral("Шум %1.md").arg(i), "x");
    ASSERT_TRUE(waitUntil([&] { return notes.loads() > before && notes.total() == 7; }));
    EXPECT_EQ(notes.failure(), NotesState::conflictMessage);
    EXPECT_EQ(notes.conflict(), path(QStringLiteral("Plan.md")));
    EXPECT_FALSE(notes.canSave());
    type(QStringLiteral("план и правка!"));
    notes.saveIfPending();
    EXPECT_EQ(read(QStringLiteral("Plan.md")), "чужой") << "typing more writes nothing";

    // Another note opens; the conflicted note's text waits for the decision.
    notes.open(path(QStringLiteral("Other.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("другое"));
    EXPECT_EQ(notes.conflict(), path(QStringLiteral("Plan.md")));
    EXPECT_EQ(notes.failure(), NotesState::conflictMessage);
    notes.keepMine();
    EXPECT_EQ(read(QStringLiteral("Plan.md")), "план и правка!");
    EXPECT_EQ(read(QStringLiteral("Plan (версия из другого редактора).md")), "чужой");
    EXPECT_EQ(read(QStringLiteral("Other.md")), "другое");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Other.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("другое"));
    EXPECT_FALSE(notes.conflict());
    EXPECT_FALSE(notes.failure());
    EXPECT_TRUE(notes.canSave());
    EXPECT_TRUE(notes.node(path(QStringLiteral("Plan (версия из другого редактора).md"))));

    // A second conflict on the note: the earlier outside version stays, the new one gets "(2)".
    notes.open(path(QStringLiteral("Plan.md")));
    ASSERT_EQ(notes.text(), QStringLiteral("план и правка!"));
    outsideWrite(QStringLiteral("Plan.md"), QStringLiteral("снова чужой"));
    type(QStringLiteral("моё"));
    notes.saveIfPending();
    ASSERT_EQ(notes.conflict(), path(QStringLiteral("Plan.md")));
    notes.keepMine();
    EXPECT_EQ(read(QStringLiteral("Plan.md")), "моё");
    EXPECT_EQ(read(QStringLiteral("Plan (версия из другого редактора).md")), "чужой");
    EXPECT_EQ(read(QStringLiteral("Plan (версия из другого редактора) (2).md")), "снова чужой");
    EXPECT_EQ(notes.savedAt(), manual.now().toLocalTime().toString(QStringLiteral("HH:mm")));
}

TEST_F(NotesStateTest, KeepTheirsShowsTheOutsideVersionAndRaisesNoSecondConflict) {
    write(QStringLiteral("Plan.txt"), "план");
    notes.load();
    ASSERT_EQ(notes.selected(), path(QStringLiteral("Plan.txt")));
    outsideWrite(QStringLiteral("Plan.txt"), QStringLiteral("чужой"));
    type(QStringLiteral("моё"));
    notes.saveIfPending();
    ASSERT_TRUE(notes.conflict());
    notes.keepTheirs();
    EXPECT_EQ(notes.text(), QStringLiteral("чужой"));
    EXPECT_FALSE(notes.conflict());
    EXPECT_FALSE(notes.failure());
    type(QStringLiteral("чужой, дописанный"));
    notes.saveIfPending();
    EXPECT_FALSE(notes.conflict());
    EXPECT_EQ(read(QStringLiteral("Plan.txt")), "чужой, дописанный");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Plan (версия из другого редактора).md"))));
}

// Three seconds of typing are one write, 0.7 s after the last key; a letter typed and deleted
// again writes nothing.
TEST_F(NotesStateTest, TypingIsSavedOnceAfterItStopsAndAnUndoneLetterWritesNothing) {
    write(QStringLiteral("Plan.md"), "");
    notes.load();
    ASSERT_EQ(notes.selected(), path(QStringLiteral("Plan.md")));
    WriteCounter writes(root, QStringLiteral("Plan.md"));
    QString typed;
    for (QDeadlineTimer typing(3s); !typing.hasExpired();) {
        typed += QStringLiteral("ы");
        type(typed);
        spin(100ms);
    }
    EXPECT_EQ(writes.count(), 0) << "nothing is written while the typing goes on";
    ASSERT_TRUE(waitUntil([&] { return notes.savedAt().has_value(); }, 5s));
    EXPECT_EQ(read(QStringLiteral("Plan.md")), typed.toUtf8());
    spin(300ms);
    EXPECT_EQ(writes.count(), 1);

    type(typed + QStringLiteral("й"));
    spin(200ms);
    type(typed);
    spin(1200ms);
    EXPECT_EQ(writes.count(), 1) << "the text is the file's again";
    EXPECT_FALSE(notes.failure());
}

// A file that is not UTF-8 opens as a failure and keeps its bytes; a note turned into one by
// another program is not written over either.
TEST_F(NotesStateTest, AFileThatIsNotTextIsNeverWrittenOver) {
    const QByteArray latin("\xE9\x74\xE9", 3);
    write(QStringLiteral("Latin.md"), latin);
    write(QStringLiteral("Plan.md"), "план");
    notes.load();
    notes.open(path(QStringLiteral("Latin.md")));
    ASSERT_TRUE(notes.failure());
    EXPECT_TRUE(notes.failure()->startsWith(QStringLiteral("Не удалось открыть файл: "))) << notes.failureText().toStdString();
    EXPECT_EQ(notes.text(), QString());
    EXPECT_FALSE(notes.canSave());
    type(QStringLiteral("набранное"));
    notes.saveIfPending();
    EXPECT_EQ(read(QStringLiteral("Latin.md")), latin);
    EXPECT_TRUE(notes.failure()->startsWith(QStringLiteral("Не удалось открыть файл: ")));

    notes.open(path(QStringLiteral("Plan.md")));
    EXPECT_FALSE(notes.failure());
    write(QStringLiteral("Plan.md"), latin);
    type(QStringLiteral("план и правка"));
    notes.saveIfPending();
    EXPECT_EQ(read(QStringLiteral("Plan.md")), latin);
    ASSERT_TRUE(notes.failure());
    EXPECT_TRUE(notes.failure()->startsWith(QStringLiteral("Не удалось сохранить: "))) << notes.failureText().toStdString();
    EXPECT_FALSE(notes.canSave());
    // A reload by the watch leaves the reason on the line.
    const int before = notes.loads();
    write(QStringLiteral("Шум.md"), "x");
    awaitReload(before);
    EXPECT_TRUE(notes.failure()->startsWith(QStringLiteral("Не удалось сохранить: ")));
}

TEST_F(NotesStateTest, AChosenFolderThatWasDeletedIsNamedWithTheHomeAsATilde) {
    const QString chosen = home.path() + QStringLiteral("/Проекты/Заметки");
    QDir().mkpath(chosen);
    QFile note(chosen + QStringLiteral("/План.md"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    NotesState elsewhere{environment(chosen), nullptr};
    elsewhere.load();
    ASSERT_EQ(elsewhere.total(), 1);
    ASSERT_TRUE(QDir(home.path() + QStringLiteral("/Проекты")).removeRecursively());

    elsewhere.load();
    EXPECT_EQ(elsewhere.failure(), QStringLiteral("Папки заметок нет на месте: ~/Проекты/Заметки. Правки сейчас не "
                                                  "сохраняются. Верни папку или выбери другую в настройках."));
    EXPECT_TRUE(elsewhere.watchFailure());
    EXPECT_EQ(elsewhere.total(), 0);
    EXPECT_FALSE(elsewhere.canSave());
    EXPECT_FALSE(QFileInfo::exists(chosen)) << "a chosen folder is never made again";
    EXPECT_EQ(elsewhere.path(std::nullopt), QStringLiteral("~/Проекты/Заметки"));
}

TEST_F(NotesStateTest, AHomeFolderIsShortenedOnlyAtTheStartOfAPath) {
    const struct {
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/home/al/x", "/home/al", "~/x"},
        {"/home/al", "/home/al", "~"},
        {"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
        {"/home/al/a/home/al/b", "/home/al", "~/a/home/al/b"},
        {"/x", "/", "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesState::tildePath(QString::fromUtf8(c.path), QString::fromUtf8(c.home)), QString::fromUtf8(c.shown))
            << c.path << " under " << c.home;
}

// A folder given another name or place takes the open note along: its pending edit is written
// first, and the selection, the mark and the expanded folder follow; undoing the move brings all
// of it back.
TEST_F(NotesStateTest, RenamingAndMovingTheFolderOfTheOpenFavouriteNoteKeepsItsEdit) {
    write(QStringLiteral("Работа/План.md"), "план");
    write(QStringLiteral("Работа2/Другое.md"), "другое");
    QDir().mkpath(path(QStringLiteral("Архив")));
    notes.load();
    notes.open(path(QStringLiteral("Работа/План.md")));
    notes.toggleFavourite(path(QStringLiteral("Работа2/Другое.md")));
    notes.toggleFavourite(path(QStringLiteral("Работа/План.md")));
    ASSERT_TRUE(notes.isFavourite(path(QStringLiteral("Работа/План.md"))));
    type(QStringLiteral("план с правкой"));

    ASSERT_EQ(notes.rename(path(QStringLiteral("Работа")), QStringLiteral("  Проекты\n")), path(QStringLiteral("Проекты")));
    EXPECT_EQ(read(QStringLiteral("Проекты/План.md")), "план с правкой");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Проекты/План.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("план с правкой"));
    EXPECT_TRUE(notes.isFavourite(path(QStringLiteral("Проекты/План.md"))));
    EXPECT_TRUE(notes.isFavourite(path(QStringLiteral("Работа2/Другое.md")))) << "a mark in a look-alike folder stays";
    EXPECT_FALSE(notes.isFavourite(path(QStringLiteral("Работа/План.md"))));
    EXPECT_TRUE(notes.expanded().contains(path(QStringLiteral("Проекты"))));
    EXPECT_TRUE(notes.canSave());
    EXPECT_FALSE(notes.failure());
    EXPECT_FALSE(notes.rename(path(QStringLiteral("Проекты")), QStringLiteral("Проекты"))) << "the same name does nothing";

    type(QStringLiteral("план, снова с правкой"));
    notes.move(path(QStringLiteral("Проекты")), path(QStringLiteral("Архив")));
    EXPECT_EQ(read(QStringLiteral("Архив/Проекты/План.md")), "план, снова с правкой");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Архив/Проекты/План.md")));
    EXPECT_TRUE(notes.isFavourite(path(QStringLiteral("Архив/Проекты/План.md"))));
    EXPECT_TRUE(notes.expanded().contains(path(QStringLiteral("Архив"))));
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.back().first, QStringLiteral("перенос заметки"));

    undo.back().second();
    EXPECT_EQ(read(QStringLiteral("Проекты/План.md")), "план, снова с правкой");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Проекты/План.md")));
    EXPECT_TRUE(notes.isFavourite(path(QStringLiteral("Проекты/План.md"))));
    EXPECT_TRUE(notes.canSave());
    type(QStringLiteral("после отмены"));
    notes.saveIfPending();
    EXPECT_EQ(read(QStringLiteral("Проекты/План.md")), "после отмены");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Работа/План.md"))));
}

// Only what the tree shows moves: a path from elsewhere (a dropped text) stays where it is.
TEST_F(NotesStateTest, AMoveTakesOnlyItemsOfTheTree) {
    write(QStringLiteral("Папка/Внутри.md"), "x");
    const QString outside = home.path() + QStringLiteral("/Документы/Проект");
    QDir().mkpath(outside);
    notes.load();
    notes.move(outside, path(QStringLiteral("Папка")));
    notes.move(home.path() + QStringLiteral("/.ssh"), std::nullopt);
    EXPECT_TRUE(QFileInfo(outside).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Папка/Проект"))));
    EXPECT_FALSE(notes.canDrop(outside));
    EXPECT_TRUE(notes.canDrop(path(QStringLiteral("Папка/Внутри.md"))));
    EXPECT_TRUE(undo.empty());
}

TEST_F(NotesStateTest, NewNotesAndFoldersGetFreeNamesBesideTheOpenNote) {
    notes.load();
    notes.createNote();
    notes.createNote();
    EXPECT_EQ(read(QStringLiteral("Без названия.md")), "");
    EXPECT_EQ(read(QStringLiteral("Без названия (2).md")), "");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Без названия (2).md")));
    write(QStringLiteral("Папка/План.md"), "план");
    notes.load();
    notes.open(path(QStringLiteral("Папка/План.md")));
    notes.createNote();
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Папка/Без названия.md")));
    notes.createFolder();
    notes.createFolder();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Новая папка"))).isDir());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Новая папка (2)"))).isDir());
    EXPECT_EQ(notes.folders().size(), 3);

    notes.duplicate();
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Папка/Без названия копия.md")));
    EXPECT_EQ(sounds.count(QStringLiteral("tap:timeline_day_open")), 6);
}

// Fault mended: with no note open the editor still took typing, and the text went to no file and
// was gone with the next note opened. It becomes a note at the top, also when another note is
// opened before the save; white space alone makes none, and without the notes folder the failure
// says so and the text stays on screen.
TEST_F(NotesStateTest, TextTypedWithNoNoteOpenBecomesANoteAtTheTop) {
    notes.load();
    ASSERT_FALSE(notes.selected().has_value());
    type(QStringLiteral("  \n "));
    spin(1500ms);
    EXPECT_FALSE(notes.selected().has_value()) << "white space alone makes no note";
    EXPECT_TRUE(QDir(root).isEmpty());

    type(QStringLiteral("Купить батарейки"));
    ASSERT_TRUE(waitUntil([&] { return notes.selected().has_value(); }, 5s));
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Без названия.md")));
    EXPECT_EQ(read(QStringLiteral("Без названия.md")), QStringLiteral("Купить батарейки").toUtf8());
    EXPECT_EQ(notes.text(), QStringLiteral("Купить батарейки"));
    EXPECT_TRUE(notes.canSave());

    // Typed with no note open and another note opened at once: the text is kept first.
    notes.open(std::nullopt);
    type(QStringLiteral("Позвонить маме"));
    notes.open(path(QStringLiteral("Без названия.md")));
    EXPECT_EQ(read(QStringLiteral("Без названия (2).md")), QStringLiteral("Позвонить маме").toUtf8());
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Без названия.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("Купить батарейки"));

    const QString gone = home.path() + QStringLiteral("/Нет такой папки");
    NotesState elsewhere{environment(gone), nullptr};
    elsewhere.load();
    elsewhere.setText(QStringLiteral("Позвонить"));
    elsewhere.edited();
    ASSERT_TRUE(waitUntil([&] { return elsewhere.failure().has_value(); }, 5s));
    EXPECT_TRUE(elsewhere.failure()->startsWith(QStringLiteral("Папки заметок нет на месте: ")))
        << elsewhere.failure()->toStdString();
    EXPECT_EQ(elsewhere.text(), QStringLiteral("Позвонить"));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// The Trash of the freedesktop layout, off the main thread: the note, its mark and the selection
// go, and the undo brings them back and leaves no info file behind.
TEST_F(NotesStateTest, TrashAndItsUndoBringBackFileMarkAndSelection) {
    write(QStringLiteral("План.md"), "план");
    write(QStringLiteral("Другое.md"), "другое");
    notes.load();
    notes.open(path(QStringLiteral("План.md")));
    notes.toggleFavourite(path(QStringLiteral("План.md")));
    type(QStringLiteral("план с правкой"));

    notes.trash(path(QStringLiteral("План.md")));
    EXPECT_TRUE(notes.isDeleting(path(QStringLiteral("План.md"))));
    ASSERT_TRUE(waitUntil([&] { return notes.deletingURLs().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("План.md"))));
    const QString trashed = home.dataHome() + QStringLiteral("/Trash/files/План.md");
    QFile inTrash(trashed);
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(inTrash.readAll(), "план с правкой") << "the pending edit went with it";
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/info/План.md.trashinfo")));
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Другое.md")));
    EXPECT_FALSE(notes.isFavourite(path(QStringLiteral("План.md"))));
    EXPECT_FALSE(notes.failure());
    EXPECT_TRUE(sounds.contains(QStringLiteral("play:event_delete")));
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.back().first, QStringLiteral("удаление заметки"));

    undo.back().second();
    EXPECT_EQ(read(QStringLiteral("План.md")), "план с правкой");
    EXPECT_EQ(notes.selected(), path(QStringLiteral("План.md")));
    EXPECT_EQ(notes.text(), QStringLiteral("план с правкой"));
    EXPECT_TRUE(notes.isFavourite(path(QStringLiteral("План.md"))));
    EXPECT_FALSE(QFileInfo::exists(trashed));
    EXPECT_TRUE(QDir(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty()) << "no .trashinfo is left";
}

// A move to the Trash that takes longer than 10 s says so while it lasts, and only when the line
// was free; a conflict waiting on the note keeps it from the Trash.
TEST_F(NotesStateTest, ASlowTrashSaysSoUntilItEnds) {
    std::atomic<bool> release = false;
    NotesState::Environment slow = environment(root);
    const auto trash = slow.trash;
    slow.trash = [&release, trash](const QString& item) {
        while (!release)
            ::usleep(1000);
        return trash(item);
    };
    NotesState waiting{std::move(slow), nullptr};
    write(QStringLiteral("План.md"), "план");
    write(QStringLiteral("Другое.md"), "другое");
    waiting.load();
    waiting.open(path(QStringLiteral("Другое.md")));
    waiting.trash(path(QStringLiteral("План.md")));
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    manual.advance(9s);
    spin(50ms);
    EXPECT_FALSE(waiting.failure());
    manual.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return waiting.failure().has_value(); }));
    EXPECT_EQ(waiting.failure(), QStringLiteral("Система пока не завершила удаление «План». Можно продолжать работу с "
                                                "другими заметками."));
    EXPECT_TRUE(waiting.canSave()) << "other notes stay editable";
    release = true;
    ASSERT_TRUE(waitUntil([&] { return waiting.deletingURLs().isEmpty(); }));
    EXPECT_FALSE(waiting.failure());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("План.md"))));

    // An outside edit waiting for a decision keeps its note out of the Trash.
    outsideWrite(QStringLiteral("Другое.md"), QStringLiteral("чужой"));
    waiting.setText(QStringLiteral("моё"));
    waiting.edited();
    waiting.saveIfPending();
    ASSERT_TRUE(waiting.conflict());
    waiting.trash(path(QStringLiteral("Другое.md")));
    EXPECT_TRUE(waiting.deletingURLs().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Другое.md"))));
}

TEST_F(NotesStateTest, RevealAsksTheFileManagerOnTheBusAndShowsTheFolderWithoutAnItem) {
    DBusBusFixture buses;
    NotesFileManager manager;
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    NotesState::Environment onBus = environment(root);
    onBus.bus = buses.session();
    NotesState revealing{std::move(onBus), nullptr};
    write(QStringLiteral("План.md"), "план");
    revealing.load();

    revealing.reveal(path(QStringLiteral("План.md")));
    ASSERT_TRUE(waitUntil([&] { return manager.shown.size() == 1; }));
    EXPECT_EQ(manager.shown[0], QStringList{QUrl::fromLocalFile(path(QStringLiteral("План.md"))).toString()});
    revealing.reveal(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return manager.shown.size() == 2; }));
    EXPECT_EQ(manager.shown[1], QStringList{QUrl::fromLocalFile(root).toString()});
}

// The dialogs answer through the client: the move prompt offers "Без папки" and the folders with
// the note's own selected, and the folder chooser saves a pending edit before the folder changes.
TEST_F(NotesStateTest, TheMovePromptAndTheFolderChooserAnswerThroughTheirClient) {
    write(QStringLiteral("Альфа/План.md"), "план");
    write(QStringLiteral("Бета/Другое.md"), "другое");
    notes.load();
    notes.open(path(QStringLiteral("Альфа/План.md")));
    QStringList offered;
    int preselected = -1;
    NotesDialogs::shared().movePrompt = [&](QString note, QStringList choices, int selected) {
        EXPECT_EQ(note, QStringLiteral("План"));
        offered = choices;
        preselected = selected;
        return answerIndex(2);
    };
    notes.movePrompt();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path(QStringLiteral("Бета/План.md"))); }));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Без папки"), QStringLiteral("Альфа"), QStringLiteral("Бета")}));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(notes.selected(), path(QStringLiteral("Бета/План.md")));

    const QString other = home.path() + QStringLiteral("/Другие заметки");
    QDir().mkpath(other);
    QFile(other + QStringLiteral("/Там.md")).open(QIODevice::WriteOnly);
    NotesDialogs::shared().chooseRoot = [&] { return answerPath(other); };
    type(QStringLiteral("план перед сменой папки"));
    notes.chooseRoot();
    ASSERT_TRUE(waitUntil([&] { return notes.rootURL() == other; }));
    EXPECT_EQ(read(QStringLiteral("Бета/План.md")), "план перед сменой папки");
    EXPECT_EQ(notes.selected(), other + QStringLiteral("/Там.md"));
    EXPECT_TRUE(notes.expanded().contains(other));
}

TEST_F(NotesStateTest, FindAndReplaceCountsWholeMatchesExactly) {
    const struct {
        const char* text;
        const char* find;
        int count;
    } counts[] = {
        {"aaaa", "aa", 2}, {"aaaa", "a", 0}, {"aaa", "aa", 1}, {"Кот и кот", "кот", 1},
        {"", "", 0},       {"xx", "", 0},    {"е\u0308е\u0308", "е\u0308", 0}, {"абабаб", "аба", 1},
    };
    for (const auto& c : counts)
        EXPECT_EQ(NotesState::matchCount(QString::fromUtf8(c.text), QString::fromUtf8(c.find)), c.count)
            << c.text << " / " << c.find;

    write(QStringLiteral("Кот.md"), "Кот и кот");
    notes.load();
    notes.setFind(QStringLiteral("кот"));
    notes.setReplace(QStringLiteral("пёс"));
    EXPECT_EQ(notes.matchCount(), 1);
    notes.replaceAll();
    EXPECT_EQ(notes.text(), QStringLiteral("Кот и пёс"));
    notes.setFind(QStringLiteral("x"));
    notes.replaceAll();
    notes.setText(QStringLiteral("aaaa"));
    notes.setFind(QStringLiteral("aa"));
    notes.setReplace(QStringLiteral("b"));
    notes.replaceAll();
    EXPECT_EQ(notes.text(), QStringLiteral("bb"));
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Заменено одно совпадение"), QStringLiteral("«x» в этой заметке не нашлось"),
                                    QStringLiteral("Заменено совпадений: 2")}));
    notes.saveIfPending();
    EXPECT_EQ(read(QStringLiteral("Кот.md")), "bb") << "a replacement is saved as an edit";
}

// The index leaves out what is too large to read at every change of the folder.
TEST_F(NotesStateTest, TheSearchSkipsFilesOverTwoMillionBytes) {
    write(QStringLiteral("Малая.md"), "тут ключ");
    write(QStringLiteral("Большая.md"), QByteArray("ключ ") + QByteArray(2'000'000, 'a'));
    notes.load();
    ASSERT_TRUE(waitUntil([&] { return notes.loads() > 0; }));
    EXPECT_FALSE(notes.index().contains(path(QStringLiteral("Большая.md"))));
    const QList<NotesState::Hit> hits = notes.searchable(QStringLiteral("ключ"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].url, path(QStringLiteral("Малая.md")));
    EXPECT_EQ(hits[0].hit, QStringLiteral("…тут ключ…"));
    EXPECT_TRUE(notes.searchable(QString()).isEmpty());
}

} // namespace
} // namespace sorvel::test

#include "NotesStateTests.moc"

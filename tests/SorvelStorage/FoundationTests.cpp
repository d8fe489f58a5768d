#include "SorvelStorage/AppendFile.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/PrivateFolder.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/OwnProcess.h"
#include "support/FrozenPath.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <csignal>
#include <optional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FoundationTest : public sorvel::test::HomeTest {};

// A file-size limit for the scope: writes past it fail half way, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
        : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FoundationTest, AtomicWriteReplacesWholeFileWithTheAskedMode) {
    const QString path = home.dataHome() + "/Sorvel/Auth/session-token";
    sorvel::AtomicFile::write(path, "first", {.mode = 0600, .createFolder = true, .folderMode = 0700});
    sorvel::AtomicFile::write(path, "second", {.mode = 0600, .createFolder = true, .folderMode = 0700});
    EXPECT_EQ(readAll(path), "second");

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Fault mended: the journal, the settings (share links and the phone's code among them) and their
// folders were made readable to every local user. What the application keeps is its user's alone
// now, earlier copies included; what lies around it is left as it is.
TEST_F(FoundationTest, JournalsSettingsAndTheirFoldersAreTheOwnersOnly) {
    const QString state = home.stateHome() + "/SorvelProto";
    const QString logs = state + "/Logs";
    const QString journal = logs + "/actions.log";

    // A new journal, in folders that are not there yet.
    QDir(home.stateHome()).removeRecursively();
    ASSERT_TRUE(sorvel::AppendFile::append(journal, "первая строка\n"));
    EXPECT_EQ(modeOf(journal), 0600u);
    for (const QString& folder : {home.stateHome(), state, logs})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();

    // An earlier build's journal and folders, open to all.
    ::chmod(QFile::encodeName(journal).constData(), 0644);
    ::chmod(QFile::encodeName(logs).constData(), 0755);
    ::chmod(QFile::encodeName(state).constData(), 0755);
    ASSERT_TRUE(sorvel::AppendFile::append(journal, "вторая строка\n"));
    EXPECT_EQ(modeOf(journal), 0600u);
    EXPECT_EQ(readAll(journal), "первая строка\nвторая строка\n");
    ASSERT_TRUE(sorvel::PrivateFolder::make(logs));
    EXPECT_EQ(modeOf(logs), 0700u);
    EXPECT_EQ(modeOf(state), 0755u) << "only the folder asked for is tightened";

    // A link to a folder elsewhere is the user's own arrangement: neither it nor its target changes.
    const QString elsewhere = home.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    ASSERT_TRUE(QFile::link(elsewhere, home.path() + "/linked"));
    EXPECT_TRUE(sorvel::PrivateFolder::make(home.path() + "/linked"));
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    EXPECT_FALSE(sorvel::PrivateFolder::make(journal)) << "a file is no folder";

    // A settings file written anew, and one an earlier build left open to all.
    const QString settings = sorvel::UserDefaults::pathForSuite("company.dumo.sorvel.test");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "rewritten" : "new");
        if (existed) ::chmod(QFile::encodeName(settings).constData(), 0644);
        auto defaults = sorvel::UserDefaults::suite("company.dumo.sorvel.test");
        defaults->setValue("sorvel.proto.shares", QVariantMap{{"7", "k3Jd9"}});
        EXPECT_TRUE(sorvel::UserDefaults::sync(*defaults));
        EXPECT_EQ(modeOf(settings), 0600u);
    }
}

TEST_F(FoundationTest, FailedAtomicWriteLeavesThePreviousFile) {
    const QString path = home.path() + "/store.json";
    sorvel::AtomicFile::write(path, "good");

    {
        const FileSizeLimit full(1024);
        EXPECT_THROW(sorvel::AtomicFile::write(path, QByteArray(4096, 'x')), sorvel::SorvelError);
    }

    EXPECT_EQ(readAll(path), "good");
    EXPECT_EQ(QDir(home.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).size(), 0);
}

// What is set aside keeps its bytes through the replace that follows, a second call before that
// replace (a kill came between) names the same file again, and another file under the name is
// never taken over.
TEST_F(FoundationTest, ASecondNameKeepsTheFileThroughItsReplace) {
    const QString path = home.path() + "/store.json";
    sorvel::AtomicFile::write(path, "damaged");
    const QString aside = sorvel::AtomicFile::keepAside(path, "store.broken-", "17", ".json");
    EXPECT_EQ(aside, home.path() + "/store.broken-17.json");
    EXPECT_EQ(sorvel::AtomicFile::keepAside(path, "store.broken-", "18", ".json"), aside)
        << "the same file again";
    EXPECT_EQ(sorvel::AtomicFile::identityOf(aside), sorvel::AtomicFile::identityOf(path));

    // Only the file set aside may be replaced: one another process put there meanwhile stays.
    const auto damaged = sorvel::AtomicFile::identityOf(path);
    sorvel::AtomicFile::write(path, "fresh", {.over = damaged});
    EXPECT_EQ(readAll(path), "fresh");
    EXPECT_EQ(readAll(aside), "damaged");
    try {
        sorvel::AtomicFile::write(path, "late", {.over = damaged});
        ADD_FAILURE() << "replaced a file it was not told of";
    } catch (const sorvel::SorvelError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_EQ(readAll(path), "fresh");

    // The name is another file's now: the next one is taken.
    EXPECT_EQ(sorvel::AtomicFile::keepAside(path, "store.broken-", "17", ".json"),
              home.path() + "/store.broken-17-2.json");
    EXPECT_EQ(readAll(aside), "damaged");
    EXPECT_EQ(QDir(home.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).size(), 0);
}

// Fault mended: a kill between writing the temporary and renaming it left the temporary for good.
// A store's sweep removes those of processes that are gone, and nothing else.
TEST_F(FoundationTest, SweepRemovesOnlyTheTemporariesOfGoneWriters) {
    const QString path = home.path() + "/store.json";
    sorvel::AtomicFile::write(path, "kept");
    const QString mine = sorvel::AtomicFile::temporaryPath(path);
    EXPECT_TRUE(
        QFileInfo(mine).fileName().startsWith(".store.json.tmp-" + QString::number(::getpid()) + "-"));

    // A process id no process holds (the kernel's limit is far below it); and the first process's
    // id on a temporary older than the process, so written by an earlier holder of that id.
    const QStringList stale = {home.path() + "/.store.json.tmp-2147483000-abc",
                               home.path() + "/.store.json.tmp-1-old"};
    // Our own and the first process's with a fresh one (live writers), other names, other targets.
    const QStringList kept = {mine,
                              home.path() + "/.store.json.tmp-1-new",
                              home.path() + "/.other.json.tmp-2147483000-abc",
                              home.path() + "/.store.json.tmp-abc",
                              home.path() + "/store.json.tmp-2147483000-abc",
                              home.path() + "/.store.json.tmp-2147483000-abc.bak",
                              path};
    for (const QString& name : stale + kept.mid(0, kept.size() - 1)) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("refresh-token");
    }
    QFile old(stale[1]);
    ASSERT_TRUE(old.open(QIODevice::Append));
    old.setFileTime(QDateTime::currentDateTime().addYears(-20), QFileDevice::FileModificationTime);
    old.close();

    EXPECT_EQ(sorvel::AtomicFile::sweep(path), 2);
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    EXPECT_EQ(sorvel::AtomicFile::sweep(home.path() + "/missing/store.json"), 0);
}

// Fault mended: a target name near the 255-byte limit left no room for the temporary's marks, so
// the write failed. The temporary keeps as much of the name as fits, cut between characters,
// and the sweep still knows it as the target's.
TEST_F(FoundationTest, ATargetNameAtTheLimitIsWrittenAndItsTemporariesSwept) {
    const QString name = QString(125, QChar(0x044F)) + QStringLiteral("a.srt");
    ASSERT_EQ(name.toUtf8().size(), 255);
    const QString path = home.path() + QLatin1Char('/') + name;
    sorvel::AtomicFile::write(path, "long");
    EXPECT_EQ(readAll(path), "long");

    const QString temporary = QFileInfo(sorvel::AtomicFile::temporaryPath(path)).fileName();
    EXPECT_LE(temporary.toUtf8().size(), 255);
    EXPECT_TRUE(
        temporary.startsWith(QStringLiteral(".") + QString(112, QChar(0x044F)) + QStringLiteral(".tmp-")))
        << temporary.toStdString();
    const QString stale = home.path() + QStringLiteral("/.") + QString(112, QChar(0x044F)) +
                          QStringLiteral(".tmp-2147483000-abc");
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(sorvel::AtomicFile::sweep(path), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(sorvel::AtomicFile::fittingName(QStringLiteral("store.json"), 30),
              QStringLiteral("store.json"));
}

// A temporary's name tells its target and writer; a store of many files sweeps those of its own
// targets in one listing, and only those whose writer is gone.
TEST_F(FoundationTest, AFolderSweepRemovesTheLeftoversOfTheStoresTargetsOnly) {
    const QString cutName = QString(112, QChar(0x044F));
    const struct {
        QString name;
        std::optional<QString> target;
        qint64 pid = 0;
        bool cut = false;
    } names[] = {
        {".a.md.tmp-2147483000-abc", "a.md", 2147483000},
        {".a.tmp-1.md.tmp-12-z9", "a.tmp-1.md", 12},
        {"." + cutName + ".tmp-7-0", cutName, 7, true},
        {".a.md.tmp-0-abc", std::nullopt},
        {".a.md.tmp-99999999999-abc", std::nullopt},
        {".a.md.tmp-12-ABC", std::nullopt},
        {".a.md.tmp-12", std::nullopt},
        {"a.md.tmp-12-abc", std::nullopt},
        {"..tmp-12-abc", std::nullopt},
    };
    for (const auto& c : names) {
        const auto temporary = sorvel::AtomicFile::temporaryOf(c.name);
        EXPECT_EQ(temporary.has_value(), c.target.has_value()) << c.name.toStdString();
        if (!temporary || !c.target) continue;
        EXPECT_EQ(temporary->target, *c.target);
        EXPECT_EQ(temporary->pid, c.pid);
        EXPECT_EQ(temporary->cut, c.cut) << c.name.toStdString();
    }

    const QString folder = home.path() + "/notes";
    QDir().mkpath(folder);
    const QString mine = QFileInfo(sorvel::AtomicFile::temporaryPath(folder + "/b.md")).fileName();
    const QStringList swept = {".a.md.tmp-2147483000-abc", ".b.md.tmp-2147483000-x1"};
    const QStringList kept = {mine, ".a.txt.tmp-2147483000-abc", "a.md.tmp-2147483000-abc", "a.md"};
    for (const QString& name : swept + kept) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(folder + "/.c.md.tmp-2147483000-abc");
    const auto notes = [](const sorvel::AtomicFile::Temporary& temporary) { return temporary.target.endsWith(".md"); };
    EXPECT_EQ(sorvel::AtomicFile::sweep(folder, notes), 2);
    for (const QString& name : swept)
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + "/.c.md.tmp-2147483000-abc").isDir());
    EXPECT_EQ(sorvel::AtomicFile::sweep(home.path() + "/missing", notes), 0);
}

TEST_F(FoundationTest, FailedAtomicWriteIntoMissingFolderThrows) {
    const QString path = home.path() + "/missing/store.json";
    EXPECT_THROW(sorvel::AtomicFile::write(path, "x", {.createFolder = false}), sorvel::SorvelError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FoundationTest, DefaultsKeepTheirTypesAcrossAWriteAndARead) {
    const QDateTime when(QDate(2026, 3, 8), QTime(9, 5, 3, 470), Qt::UTC);
    {
        auto defaults = sorvel::UserDefaults::suite("company.dumo.sorvel.test");
        defaults->setValue("sorvel.proto.flag", true);
        defaults->setValue("sorvel.proto.count", 42);
        defaults->setValue("sorvel.proto.big", qlonglong(1) << 40);
        defaults->setValue("sorvel.proto.ratio", 0.25);
        defaults->setValue("sorvel.proto.name", QStringLiteral("Запись «1»"));
        defaults->setValue("sorvel.proto.favourites", QVariantList{3, -7});
        defaults->setValue("sorvel.proto.map", QVariantMap{{"a", "b"}});
        defaults->setValue("sorvel.proto.when", when);
        defaults->setValue("sorvel.proto.bytes", QByteArray("\x00\xff", 2));
        defaults->sync();
        EXPECT_EQ(defaults->status(), QSettings::NoError);
    }
    EXPECT_TRUE(QFile::exists(home.configHome() + "/company.dumo.sorvel.test.json"));

    QSettings::SettingsMap map;
    ASSERT_TRUE(sorvel::UserDefaults::decode(
        readAll(sorvel::UserDefaults::pathForSuite("company.dumo.sorvel.test")), map));
    EXPECT_EQ(map.value("sorvel.proto.flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value("sorvel.proto.count").typeId(), QMetaType::Int);
    EXPECT_EQ(map.value("sorvel.proto.count").toInt(), 42);
    EXPECT_EQ(map.value("sorvel.proto.big").toLongLong(), qlonglong(1) << 40);
    EXPECT_EQ(map.value("sorvel.proto.ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("sorvel.proto.name").toString(), QStringLiteral("Запись «1»"));
    EXPECT_EQ(map.value("sorvel.proto.favourites").toList(), (QVariantList{3, -7}));
    EXPECT_EQ(map.value("sorvel.proto.map").toMap().value("a").toString(), "b");
    EXPECT_EQ(map.value("sorvel.proto.when").toDateTime(), when);
    EXPECT_EQ(map.value("sorvel.proto.bytes").toByteArray(), QByteArray("\x00\xff", 2));
}

// Records what the settings journal; detached again when the test ends.
struct SettingsJournal {
    QStringList lines;
    SettingsJournal() {
        sorvel::UserDefaults::setJournal([this](const QString& text) { lines.append(text); });
    }
    ~SettingsJournal() { sorvel::UserDefaults::setJournal({}); }
};

// Fault mended: a settings file nested a few tens of thousands deep crashed both the application
// and the worker at start, and any other damage was written over by the next change. Then every
// value was lost in silence: the damaged file was moved aside, the defaults applied to all, and
// a process that only read (the worker) left no file at all. A damaged file is now moved aside and
// a fresh one written in its place at once, holding whatever could still be read and where the
// copy lies, until the application has said so.
TEST_F(FoundationTest, ADamagedSettingsFileIsSetAsideAndWhatCanBeReadIsKept) {
    const QString suite = "company.dumo.sorvel.test";
    const QString path = sorvel::UserDefaults::pathForSuite(suite);
    const struct {
        const char* name;
        QByteArray bytes;
        // The value of sorvel.proto.flag read afterwards; none for the default.
        QVariant flag;
    } cases[] = {
        {"cut off", "{\"sorvel.proto.flag\": tr", {}},
        {"cut after a whole member", "{\n  \"sorvel.proto.flag\": false,\n  \"sorvel.proto.theme\": \"Зел", false},
        {"not an object", "[true]", {}},
        {"nested too deep",
         "{\"sorvel.proto.map\": " + QByteArray(50000, '[') + QByteArray(50000, ']') + "}", {}},
        // Fault mended: read as {"sorvel.proto.flag": true}, its lost tail unseen.
        {"a value, a NUL and more", QByteArray("{\"sorvel.proto.flag\": true}\0{\"b\":[", 34), true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QDir(home.configHome()).removeRecursively();
        QDir().mkpath(home.configHome());
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(row.bytes);
        damaged.close();

        SettingsJournal journal;
        {
            auto defaults = sorvel::UserDefaults::suite(suite);
            EXPECT_EQ(defaults->value("sorvel.proto.flag"), row.flag);
            EXPECT_EQ(defaults->status(), QSettings::NoError);
        }
        const QStringList aside = QDir(home.configHome()).entryList({suite + ".broken-*.json"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(home.configHome() + "/" + aside[0]), row.bytes);
        // The fresh file is there before anything writes: a reader that only reads leaves it.
        QSettings::SettingsMap fresh;
        ASSERT_TRUE(sorvel::UserDefaults::decode(readAll(path), fresh));
        EXPECT_EQ(fresh.value("sorvel.proto.flag"), row.flag);
        EXPECT_EQ(fresh.value(sorvel::UserDefaults::setAsideKey).toString(), home.configHome() + "/" + aside[0]);
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << "the owner's alone";
        ASSERT_EQ(journal.lines.size(), 1);
        const QString kept = row.flag.isValid() ? " - перенёс значений: 1, прочее по умолчанию"
                                                : " - взяты значения по умолчанию";
        EXPECT_TRUE(journal.lines[0].startsWith("настройки: файл " + suite + ".json повреждён и отложен как " +
                                                aside[0] + kept))
            << journal.lines[0].toStdString();

        // Told once: the key goes with the first answer, and a later write keeps the rest.
        auto defaults = sorvel::UserDefaults::suite(suite);
        EXPECT_EQ(sorvel::UserDefaults::takeSetAside(*defaults), home.configHome() + "/" + aside[0]);
        EXPECT_EQ(sorvel::UserDefaults::takeSetAside(*defaults), std::nullopt);
        defaults->setValue("sorvel.proto.other", true);
        EXPECT_TRUE(sorvel::UserDefaults::sync(*defaults));
        QSettings::SettingsMap map;
        ASSERT_TRUE(sorvel::UserDefaults::decode(readAll(path), map));
        EXPECT_EQ(map.value("sorvel.proto.flag"), row.flag);
        EXPECT_FALSE(map.contains(sorvel::UserDefaults::setAsideKey));
        EXPECT_EQ(journal.lines.size(), 1);
    }
}

// Fault mended: a settings file of any size was read whole and parsed into several times its size,
// at every start of the application and the worker. One over the bound is set aside unread, with
// a journal line naming it and its size.
TEST_F(FoundationTest, AnOversizeSettingsFileIsSetAsideUnread) {
    const QString suite = "company.dumo.sorvel.test";
    const QString path = sorvel::UserDefaults::pathForSuite(suite);
    const qint64 size = sorvel::FileBounds::bound(sorvel::FileBounds::Holds::settings) + 1;
    {
        QDir().mkpath(home.configHome());
        QFile planted(path);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("{\"sorvel.proto.flag\": true, \"padding\": \"");
        // Sparse: only its size is ever looked at.
        ASSERT_TRUE(planted.resize(size));
    }
    SettingsJournal journal;
    {
        auto defaults = sorvel::UserDefaults::suite(suite);
        EXPECT_FALSE(defaults->contains("sorvel.proto.flag"));
        defaults->setValue("sorvel.proto.flag", false);
        EXPECT_TRUE(sorvel::UserDefaults::sync(*defaults));
    }
    const QStringList aside = QDir(home.configHome()).entryList({suite + ".broken-*.json"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(home.configHome() + "/" + aside[0]).size(), size);
    ASSERT_EQ(journal.lines.size(), 2);
    EXPECT_EQ(journal.lines[0], QStringLiteral("файл %1.json весит %2 байт при пределе 4194304 - читаю его как повреждённый")
                                    .arg(suite)
                                    .arg(size));
    EXPECT_TRUE(journal.lines[1].startsWith("настройки: файл " + suite + ".json повреждён и отложен как"));
    QSettings::SettingsMap map;
    ASSERT_TRUE(sorvel::UserDefaults::decode(readAll(path), map));
    EXPECT_EQ(map.value("sorvel.proto.flag"), QVariant(false));
}

// The bounded read itself: within the bound the whole file, over it nothing, journalled once; a
// pipe, which has no size, is read no further than the bound.
TEST_F(FoundationTest, AFileIsMeasuredBeforeItIsRead) {
    using sorvel::FileBounds::Holds;
    using Outcome = sorvel::FileBounds::Read::Outcome;
    SettingsJournal journal;
    const QString path = home.path() + "/marker.json";
    const qint64 bound = sorvel::FileBounds::bound(Holds::workerMarker);
    EXPECT_EQ(sorvel::FileBounds::read(path, Holds::workerMarker).outcome, Outcome::missing);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(bound));
    file.close();
    const sorvel::FileBounds::Read within = sorvel::FileBounds::read(path, Holds::workerMarker);
    EXPECT_EQ(within.outcome, Outcome::read);
    EXPECT_EQ(within.bytes.size(), bound);
    ASSERT_TRUE(file.resize(bound + 1));
    const sorvel::FileBounds::Read over = sorvel::FileBounds::read(path, Holds::workerMarker);
    EXPECT_EQ(over.outcome, Outcome::oversize);
    EXPECT_TRUE(over.bytes.isEmpty());
    EXPECT_EQ(over.size, bound + 1);
    EXPECT_EQ(journal.lines, QStringList{QStringLiteral("файл marker.json весит %1 байт при пределе %2 - читаю его как "
                                                        "повреждённый")
                                             .arg(bound + 1)
                                             .arg(bound)});

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // More than the bound waits in the pipe before it is read: the default 64 KB would block the writer.
    ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), 4 * (bound / 4 + 1));
    QFile reading;
    ASSERT_TRUE(reading.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray chunk(bound / 4 + 1, 'x');
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(::write(ends[1], chunk.constData(), std::size_t(chunk.size())), chunk.size());
    ::close(ends[1]);
    EXPECT_EQ(sorvel::FileBounds::read(reading, "pipe", Holds::workerMarker).outcome, Outcome::oversize);
}

// Fault mended: a named pipe at a store's or the settings' path held the reader, and with it the
// application's start, until someone wrote to it. The bounded read refuses anything that is no
// regular file at once; the settings suite sets it aside as a damaged file and starts anew.
TEST_F(FoundationTest, SomethingOtherThanAFileAtItsPathIsUnreadableNotAWait) {
    using Outcome = sorvel::FileBounds::Read::Outcome;
    const QString marker = home.path() + "/markers/4242.json";
    Outcome outcome = Outcome::read;
    EXPECT_TRUE(sorvel::test::returnsBesideAPipe(
        marker, [&] { outcome = sorvel::FileBounds::read(marker, sorvel::FileBounds::Holds::workerMarker).outcome; }));
    EXPECT_EQ(outcome, Outcome::unreadable);
    const QString folder = home.path() + "/folder.json";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(sorvel::FileBounds::read(folder, sorvel::FileBounds::Holds::workerMarker).outcome, Outcome::unreadable);
    EXPECT_EQ(sorvel::FileBounds::read(home.path() + "/none/x.json", sorvel::FileBounds::Holds::workerMarker).outcome,
              Outcome::missing);

    const QString suite = "company.dumo.sorvel.test";
    SettingsJournal journal;
    EXPECT_TRUE(sorvel::test::returnsBesideAPipe(sorvel::UserDefaults::pathForSuite(suite), [&] {
        auto defaults = sorvel::UserDefaults::suite(suite);
        defaults->setValue("sorvel.proto.flag", true);
        EXPECT_TRUE(sorvel::UserDefaults::sync(*defaults));
    }));
    EXPECT_EQ(QDir(home.configHome()).entryList({suite + ".broken-*.json"}, QDir::System).size(), 1);
    EXPECT_TRUE(QFileInfo(sorvel::UserDefaults::pathForSuite(suite)).isFile());
    EXPECT_EQ(sorvel::UserDefaults::suite(suite)->value("sorvel.proto.flag"), QVariant(true));
    ASSERT_EQ(journal.lines.size(), 1);
    EXPECT_TRUE(journal.lines[0].startsWith("настройки: файл " + suite + ".json повреждён и отложен как"));
}

// Fault mended: QSettings reports a full disk only through status(), which nothing read, so a
// changed preference was lost in silence. The write now says so, and the first failure of the
// process is journalled once.
TEST_F(FoundationTest, AFailedSettingsWriteIsReportedOnce) {
    // Only the process's first failure is journalled.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    SettingsJournal journal;
    {
        auto defaults = sorvel::UserDefaults::suite("company.dumo.sorvel.test");
        defaults->setValue("sorvel.proto.name", "before");
        ASSERT_TRUE(sorvel::UserDefaults::sync(*defaults));
    }
    {
        const FileSizeLimit full(64);
        {
            // A write left to the object's end is checked when it closes.
            auto other = sorvel::UserDefaults::suite("company.dumo.sorvel.other");
            other->setValue("sorvel.proto.name", QString(4096, 'y'));
        }
        auto defaults = sorvel::UserDefaults::suite("company.dumo.sorvel.test");
        defaults->setValue("sorvel.proto.name", QString(4096, 'x'));
        EXPECT_FALSE(sorvel::UserDefaults::sync(*defaults));
    }

    EXPECT_EQ(journal.lines,
              QStringList{"настройки не сохраняются: company.dumo.sorvel.other.json недоступен для записи"});
    // The file keeps what it had.
    QSettings::SettingsMap map;
    ASSERT_TRUE(sorvel::UserDefaults::decode(
        readAll(sorvel::UserDefaults::pathForSuite("company.dumo.sorvel.test")), map));
    EXPECT_EQ(map.value("sorvel.proto.name"), QVariant("before"));
}

// Fault mended: after a failed write Qt's cache of the file kept the unsaved values, and every
// settings object opened later read them: the screen showed a choice the next start did not have.
// After a failure the settings read what the file holds, and a later write adds only its own.
TEST_F(FoundationTest, AfterAFailedSettingsWriteWhatIsReadIsWhatIsStored) {
    const QString suite = "company.dumo.sorvel.test";
    const QString path = sorvel::UserDefaults::pathForSuite(suite);
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only file" : "full disk");
        SettingsJournal journal;
        QFile::remove(path);
        {
            auto defaults = sorvel::UserDefaults::suite(suite);
            defaults->setValue("sorvel.proto.name", "before");
            defaults->setValue("sorvel.proto.kept", 1);
            ASSERT_TRUE(sorvel::UserDefaults::sync(*defaults));
        }
        {
            std::optional<FileSizeLimit> full;
            std::optional<sorvel::test::FrozenPath> frozen;
            if (readOnly) {
                frozen.emplace(path);
                if (!frozen->frozen()) GTEST_SKIP() << "the file system here cannot mark a file immutable";
            } else {
                full.emplace(64);
            }
            auto defaults = sorvel::UserDefaults::suite(suite);
            defaults->setValue("sorvel.proto.name", QString(4096, 'x'));
            defaults->setValue("sorvel.proto.added", true);
            defaults->remove("sorvel.proto.kept");
            EXPECT_FALSE(sorvel::UserDefaults::sync(*defaults));
            const auto showsTheFile = [](const QSettings& settings) {
                EXPECT_EQ(settings.value("sorvel.proto.name"), QVariant("before"));
                EXPECT_EQ(settings.value("sorvel.proto.kept"), QVariant(1));
                EXPECT_FALSE(settings.contains("sorvel.proto.added"));
            };
            showsTheFile(*defaults);
            showsTheFile(*sorvel::UserDefaults::suite(suite));
        }
        {
            auto later = sorvel::UserDefaults::suite(suite);
            EXPECT_EQ(later->value("sorvel.proto.name"), QVariant("before"));
            later->setValue("sorvel.proto.other", "later");
            ASSERT_TRUE(sorvel::UserDefaults::sync(*later));
        }
        QSettings::SettingsMap map;
        ASSERT_TRUE(sorvel::UserDefaults::decode(readAll(path), map));
        EXPECT_EQ(map, (QSettings::SettingsMap{{"sorvel.proto.name", "before"},
                                               {"sorvel.proto.kept", 1},
                                               {"sorvel.proto.other", "later"}}));
    }
}

TEST(UserDefaultsFormat, DamagedFileIsRefused) {
    QSettings::SettingsMap map;
    EXPECT_FALSE(sorvel::UserDefaults::decode("{\"a\": ", map));
    EXPECT_FALSE(sorvel::UserDefaults::decode("[1, 2]", map));
    EXPECT_TRUE(sorvel::UserDefaults::decode("", map));
    EXPECT_TRUE(map.isEmpty());
}

// Fault mended: values nested tens of thousands deep overflowed the stack of whatever copied or
// decoded them afterwards. Every outside document is parsed through one place that refuses
// nesting past the limit while parsing.
TEST(JsonCodec, ParsingRefusesNestingPastTheLimit) {
    using Nesting = QByteArray (*)(int);
    const Nesting arrays = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const Nesting objects = [](int depth) {
        return QByteArray("{\"a\":").repeated(depth - 1) + "{}" + QByteArray(depth - 1, '}');
    };
    const int limit = sorvel::json::maximumDepth;
    for (const Nesting nested : {arrays, objects}) {
        EXPECT_NO_THROW(sorvel::json::parse(nested(limit)));
        EXPECT_TRUE(sorvel::json::tryParse<nlohmann::ordered_json>(nested(limit)));
        for (int depth : {limit + 1, 100000}) {
            EXPECT_FALSE(sorvel::json::tryParse(nested(depth))) << depth;
            EXPECT_FALSE(sorvel::json::tryParse<nlohmann::ordered_json>(nested(depth))) << depth;
        }
    }
    try {
        sorvel::json::parse(arrays(100000));
        ADD_FAILURE() << "parsed";
    } catch (const sorvel::DecodingError& error) {
        EXPECT_EQ(error.kind(), sorvel::DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(
            error.debugDescription(),
            "The given data was not valid JSON. Too many nested arrays or dictionaries (more than 512).");
    }
    // A syntax error says where, never what it read: the bytes may be part of a secret.
    try {
        sorvel::json::parse(QByteArray(R"({"refresh": "s3cr3t)"));
        ADD_FAILURE() << "parsed";
    } catch (const sorvel::DecodingError& error) {
        EXPECT_TRUE(error.debugDescription().startsWith("The given data was not valid JSON. "));
        EXPECT_FALSE(error.debugDescription().contains("s3cr3t"));
    }
    EXPECT_EQ(sorvel::json::parse(" [1, {\"b\": null}] \n"), nlohmann::json::parse("[1, {\"b\": null}]"));
    EXPECT_FALSE(sorvel::json::tryParse("[1] [2]"));
}

// Fault mended: nlohmann's lexer takes a NUL byte for the end of the input, so a value followed by
// a NUL and anything at all read as whole. Nothing but white space may follow the value, and no
// NUL may stand anywhere.
TEST(JsonCodec, NothingButWhiteSpaceFollowsTheValue) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"white space after the value", "{\"a\":1} \n\t\r", true},
        {"a NUL after the value", QByteArray("{\"a\":1}\0{\"b\":[", 14), false},
        {"a NUL last", QByteArray("[1]\0", 4), false},
        {"a NUL inside a string", QByteArray("{\"a\":\"x\0y\"}", 11), false},
        {"a NUL between tokens", QByteArray("{\"a\":\0 1}", 9), false},
        {"a NUL first", QByteArray("\0{}", 3), false},
        {"a second value", "{\"a\":1} {}", false},
        {"a word after the value", "{\"a\":1}x", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sorvel::json::tryParse(row.bytes).has_value(), row.valid);
        EXPECT_EQ(sorvel::json::tryParse<nlohmann::ordered_json>(row.bytes).has_value(), row.valid);
        EXPECT_EQ(sorvel::json::tryParseQt(row.bytes).has_value(), row.valid);
        QSettings::SettingsMap map;
        EXPECT_EQ(sorvel::UserDefaults::decode(row.bytes, map), row.valid);
    }
    try {
        sorvel::json::parse(QByteArray("{\"a\":1}\0{\"b\":[", 14));
        ADD_FAILURE() << "parsed";
    } catch (const sorvel::DecodingError& error) {
        EXPECT_EQ(error.kind(), sorvel::DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.debugDescription(), "The given data was not valid JSON. A NUL byte at offset 7.");
    }
}

// Fault mended: the stores that walk Qt's JSON values parsed with Qt's own parser, which takes a
// lone surrogate, a raw NUL and raw control characters inside strings that every other reader
// refuses: one file was valid to one reader and damaged to the next. They read through the
// bounded parser now, and what both accept reads the same.
TEST(JsonCodec, QtValuesComeFromTheSameJudgement) {
    for (const QByteArray& refused :
         {QByteArray(R"({"a":"\ud800"})"), QByteArray("{\"a\":\"x\0y\"}", 11), QByteArray("{\"a\":\"\x01\"}")}) {
        SCOPED_TRACE(refused.toStdString());
        QJsonParseError error{};
        QJsonDocument::fromJson(refused, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << "Qt's parser takes it";
        EXPECT_FALSE(sorvel::json::tryParseQt(refused));
        EXPECT_FALSE(sorvel::json::tryParse(refused));
    }
    const QByteArray accepted = R"({"b":[1,-2,2.5,"x\u00e9",true,null,{"c":9007199254740993}],"a":{}})";
    const std::optional<QJsonValue> ours = sorvel::json::tryParseQt(accepted);
    ASSERT_TRUE(ours);
    EXPECT_EQ(QJsonDocument(ours->toObject()), QJsonDocument::fromJson(accepted));
    // A key given twice keeps its last value, as every other reader keeps it.
    EXPECT_EQ(sorvel::json::tryParseQt(R"({"c":1,"c":4})")->toObject()["c"].toInteger(), 4);
}

TEST(JsonCodec, DatesAreWholeSecondsInUtc) {
    const QDateTime moscow(QDate(2026, 12, 16), QTime(21, 17, 59, 900), QTimeZone("Europe/Moscow"));
    EXPECT_EQ(sorvel::json::isoDate(moscow), "2026-12-16T18:17:59Z");
    nlohmann::json j = moscow;
    EXPECT_EQ(j.get<std::string>(), "2026-12-16T18:17:59Z");

    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"2026-12-16T18:17:59Z", true},
        {"2026-12-16T18:17:59.123456Z", true},
        {"2026-12-16T21:17:59+03:00", true},
        {"2026-12-16T18:17:59", false},
        {"2026-12-16", false},
        {"2026-13-16T18:17:59Z", false},
        {" 2026-12-16T18:17:59Z", false},
        {"2026-12-16T18:17:59Z\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorvel::json::parseIsoDate(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(*sorvel::json::parseIsoDate("2026-12-16T21:17:59+03:00"),
              QDateTime(QDate(2026, 12, 16), QTime(18, 17, 59), Qt::UTC));
}

TEST(JsonCodec, UuidsAreUpperCaseAndOptionalKeysAreLeftOut) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f1c2a3b-1d2e-4f50-8a9b-0c1d2e3f4a5b}"));
    nlohmann::json object = nlohmann::json::object();
    object["id"] = uuid;
    sorvel::json::putOptional(object, "title", std::optional<QString>());
    sorvel::json::putOptional(object, "count", std::optional<int>(3));
    EXPECT_EQ(object.dump(), R"({"count":3,"id":"6F1C2A3B-1D2E-4F50-8A9B-0C1D2E3F4A5B"})");
    EXPECT_EQ(sorvel::json::field<QUuid>(object, "id"), uuid);
    EXPECT_FALSE(sorvel::json::optionalField<QString>(object, "title"));
}

TEST(JsonCodec, FieldErrorsNameTheirKindAndPath) {
    const auto object = nlohmann::json::parse(R"({"when": "yesterday", "n": "x", "gone": null})");
    const auto kindOf = [&](auto&& read) {
        try {
            read();
        } catch (const sorvel::DecodingError& error) {
            return std::make_pair(error.kindName(), error.codingPath().join('.'));
        }
        return std::make_pair(QString("none"), QString());
    };
    EXPECT_EQ(kindOf([&] { sorvel::json::field<QDateTime>(object, "when", {"item"}); }),
              std::make_pair(QString("dataCorrupted"), QString("item.when")));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "n"); }),
              std::make_pair(QString("typeMismatch"), QString("n")));
    const auto numbers =
        nlohmann::json::parse(R"({"flag": true, "half": 1.5, "text": "7", "minus": -1, "n": 7})");
    for (const char* key : {"flag", "half", "text"})
        EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(numbers, key); }).first, QString("typeMismatch"))
            << key;
    EXPECT_EQ(kindOf([&] { sorvel::json::field<unsigned>(numbers, "minus"); }).first,
              QString("typeMismatch"));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<QString>(numbers, "n"); }).first, QString("typeMismatch"));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<bool>(numbers, "n"); }).first, QString("typeMismatch"));
    EXPECT_EQ(sorvel::json::field<double>(numbers, "n"), 7.0);
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "missing"); }),
              std::make_pair(QString("keyNotFound"), QString()));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "gone"); }),
              std::make_pair(QString("valueNotFound"), QString("gone")));
}

} // namespace

/*
 * Checks the store that keeps a refresh token in a file: saving and loading, the error kind for
 * each refusal, the mode that keeps the token in memory, and the clearing of files left by
 * interrupted saves. Many cases lay out the disk themselves, with chosen bytes and permissions,
 * and then call a store on that path. The last part starts this same test program as a child,
 * kills it while it saves, and examines what remains in the folder.
 */
#include "Services/LocalSessionTokenStore.h"
#include "Services/SessionFileError.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

using proto::LocalSessionTokenStore;
using proto::SessionFileError;
using Case = SessionFileError::Case;

class SessionTokenFileTest : public HomeTest {
protected:
    // Built from the home of the base class, and file from folder, so the order of declaration
    // matters. Nothing is created here: the first save has to make the folder itself.
    QString folder = home.path() + QStringLiteral("/data/Auth");
    QString file = folder + QStringLiteral("/session-token");

    // Modes are set with chmod after creation because the umask would otherwise alter them. The
    // defaults are the protected ones, so a case changes just the mode it is about.
    void place(const QByteArray& bytes, mode_t mode = 0600, mode_t folderMode = 0700) {
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), folderMode);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        ::chmod(QFile::encodeName(file).constData(), mode);
    }

    // Empty means the call returned normally. An exception of another type is not caught and fails
    // the test.
    template <typename Call>
    std::optional<Case> failure(Call call) {
        try {
            call();
        } catch (const SessionFileError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(SessionTokenFileTest, SaveWritesAProtectedFileAndLoadReadsItBack) {
    LocalSessionTokenStore store(file);
    EXPECT_EQ(store.loadRefreshToken(), std::nullopt);
    store.saveRefreshToken(QStringLiteral("токен-1"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QStringLiteral("токен-1").toUtf8());
    struct stat status {};
    ::stat(QFile::encodeName(file).constData(), &status);
    // The mask drops the file type but keeps the special bits, so the mode must be exactly 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ::stat(QFile::encodeName(folder).constData(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Hidden names are listed too, because a temporary left by a save starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("session-token")});
    // A new store has no memory of the save, so this value must come from the disk.
    EXPECT_EQ(LocalSessionTokenStore(file).loadRefreshToken(), QStringLiteral("токен-1"));
}

TEST_F(SessionTokenFileTest, LoadRefusesWhatIsNotAProtectedTokenFile) {
    // A lone line break is a valid token and comes back untrimmed, while an empty file is refused.
    // Any read permission for group or others is refused, however good the bytes are.
    const struct {
        const char* name;
        QByteArray bytes;
        mode_t mode;
        std::optional<Case> expected;
        std::optional<QString> token;
    } cases[] = {
        {"only a line break", "\n", 0600, std::nullopt, QStringLiteral("\n")},
        {"zero bytes", "", 0600, Case::invalidToken, std::nullopt},
        {"invalid UTF-8", "\xff\xfe", 0600, Case::invalidToken, std::nullopt},
        {"group readable", "t", 0640, Case::unprotectedFile, std::nullopt},
        {"world readable", "t", 0644, Case::unprotectedFile, std::nullopt},
    };
    for (const auto& row : cases) {
        place(row.bytes, row.mode);
        LocalSessionTokenStore store(file);
        std::optional<QString> token;
        EXPECT_EQ(failure([&] { token = store.loadRefreshToken(); }), row.expected) << row.name;
        EXPECT_EQ(token, row.token) << row.name;
        EXPECT_TRUE(QFileInfo::exists(file)) << row.name << ": a refused file stays in place";
    }
}

TEST_F(SessionTokenFileTest, SymbolicLinksAndFoldersAreNeverFollowed) {
    // The link will point to a valid, protected file, so the refusal can come from nothing but the
    // link.
    place("t");
    const QString real = folder + QStringLiteral("/real");
    ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(real).constData()), 0);
    ASSERT_TRUE(QFile::link(real, file));
    EXPECT_EQ(failure([&] { LocalSessionTokenStore(file).loadRefreshToken(); }), Case::readFailed);

    QFile::remove(file);
    QDir().mkpath(file);
    EXPECT_EQ(failure([&] { LocalSessionTokenStore(file).loadRefreshToken(); }), Case::unprotectedFile);
    EXPECT_EQ(failure([&] { LocalSessionTokenStore(file).deleteRefreshToken(); }), Case::deleteFailed);
}

TEST_F(SessionTokenFileTest, AnOpenFolderBlocksSavesAndKeepsTheOldToken) {
    // The file itself is protected; the folder's 0755 alone must stop the save, and before the old
    // token is touched.
    place("old", 0600, 0755);
    LocalSessionTokenStore store(file);
    EXPECT_EQ(failure([&] { store.saveRefreshToken(QStringLiteral("new")); }), Case::unprotectedFile);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // The folder is still open to others, yet the error is about the token: an empty one is
    // rejected before the folder is checked.
    EXPECT_EQ(failure([&] { store.saveRefreshToken(QString()); }), Case::invalidToken);

    // A plain file stands where a parent folder is needed, so the folder for the token can't be
    // created.
    const QString blocked = home.path() + QStringLiteral("/plain");
    QFile plain(blocked);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    LocalSessionTokenStore underFile(blocked + QStringLiteral("/Auth/session-token"));
    EXPECT_EQ(failure([&] { underFile.saveRefreshToken(QStringLiteral("t")); }), Case::writeFailed);
}

TEST_F(SessionTokenFileTest, RememberModeDecidesWhetherTheFileIsWritten) {
    LocalSessionTokenStore store(file);
    store.saveRefreshToken(QStringLiteral("first"));
    // Turning remembering off removes the file at once but keeps the token in memory, so the
    // session goes on until the process ends.
    store.setRemembersSession(false);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(store.loadRefreshToken(), QStringLiteral("first"));
    store.saveRefreshToken(QStringLiteral("second"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(store.loadRefreshToken(), QStringLiteral("second"));

    store.deleteRefreshToken();
    EXPECT_EQ(store.loadRefreshToken(), std::nullopt);
    EXPECT_FALSE(store.remembersSession());
    store.saveRefreshToken(QStringLiteral("third"));
    EXPECT_FALSE(QFileInfo::exists(file)) << "a delete turns remembering off";
    store.setRemembersSession(true);
    // The file is checked after a further save. This case does not settle whether turning
    // remembering on writes the held token by itself.
    store.saveRefreshToken(QStringLiteral("fourth"));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Run as a child by the test below: saves tokens until it is killed, as a crashing application would.
TEST(SessionTokenSaveHelper, SavesUntilKilled) {
    const QString file = qEnvironmentVariable("SORVEL_TOKEN_SAVE_HELPER");
    // In an ordinary run the variable is unset and the case is skipped; otherwise its endless loop
    // would hang the whole suite.
    if (file.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledSavesLeaveNoTokenBehind";
    LocalSessionTokenStore store(file);
    // One save is complete before the parent is told, so a whole token exists whenever the kill
    // comes.
    store.saveRefreshToken(QStringLiteral("refresh-0"));
    std::puts("saving");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait in vain.
    std::fflush(stdout);
    for (int n = 1;; ++n)
        store.saveRefreshToken(QStringLiteral("refresh-") + QString::number(n));
}

// Fault mended: a kill during a save left a temporary beside the token file, and sign-out removed
// only the main file: after 250 kills, 93 such files still held refresh tokens. Sign-out and every
// load now sweep them, and those that earlier builds named ".session-<UUID>".
TEST_F(SessionTokenFileTest, KilledSavesLeaveNoTokenBehind) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVEL_TOKEN_SAVE_HELPER"), file);
    const auto others = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("session-token"));
        return names;
    };
    int kills = 0;
    // Not every kill lands inside a save, so rounds repeat until three leftovers exist or 40 kills
    // are spent.
    for (; kills < 40 && others().size() < 3; ++kills) {
        QProcess saver;
        saver.setProcessEnvironment(environment);
        saver.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SessionTokenSaveHelper.SavesUntilKilled")});
        ASSERT_TRUE(saver.waitForStarted());
        // GoogleTest prints its own lines first: wait for the helper's word that a token is saved.
        QByteArray said;
        while (!said.contains("saving") && saver.waitForReadyRead(10000))
            said += saver.readAllStandardOutput();
        ASSERT_TRUE(said.contains("saving")) << said.toStdString();
        // Spreads the kills over the first 5 milliseconds: 0, 997, 1994 microseconds and so on,
        // wrapping to 982 at the seventh round.
        QThread::usleep(std::uint64_t(997 * kills % 5000));
        saver.kill();
        // The child must be gone before the folder is listed again, or it could still be writing
        // there.
        saver.waitForFinished();
    }
    ASSERT_FALSE(others().isEmpty()) << "no kill landed inside a save in " << kills << " rounds";
    const QString legacy = folder + QStringLiteral("/.session-6F1C2A3B-1D2E-4F50-8A9B-0C1D2E3F4A5B");
    QFile old(legacy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("refresh-old");
    old.close();
    // Shares the old prefix but has no UUID after it, so a sweep by prefix alone would wrongly
    // remove it.
    const QString unrelated = folder + QStringLiteral("/.session-notes");
    QFile(legacy).copy(unrelated);

    LocalSessionTokenStore store(file);
    // One load both returns the token and sweeps the leftovers, which is why the listing follows
    // it.
    const auto token = store.loadRefreshToken();
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->startsWith(QStringLiteral("refresh-")));
    EXPECT_EQ(others(), QStringList{QStringLiteral(".session-notes")});

    QFile(legacy).copy(folder + QStringLiteral("/.session-token.tmp-2147483000-k1ll"));
    // The load has already swept the UUID-named file, so it is made again for the delete to find.
    QFile(unrelated).copy(legacy);
    store.deleteRefreshToken();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral(".session-notes")});
}

TEST_F(SessionTokenFileTest, AFileOfAnotherOwnerIsUnprotected) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    place("t");
    // The mode stays 0600 and root can still read the file, so the refusal comes from the owner
    // check, not from a failed open.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    EXPECT_EQ(failure([&] { LocalSessionTokenStore(file).loadRefreshToken(); }), Case::unprotectedFile);
}

} // namespace
} // namespace sorvel::test

// The real executable as an install copy of its own on a private X server, signed in against the
// identity double and driven through its test driver, as a user would go through it.

#include "WholeAppFixture.h"
#include "SorvelProto/Diagnostics/ConsentState.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelVault/VaultLocationStore.h"
#include "support/BuildTree.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QImage>
#include <csignal>
#include <sys/stat.h>

namespace sorvel::test {
namespace {

TEST_F(WholeAppTest, TheFirstStartSignsInToTheWorkingWindowAndQuitsCleanly) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "only its owner may drive the application";

    // A first start asks for the journal first, then for the account, as a user goes through it.
    ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer")));
    driver.click(QStringLiteral("agreement"));
    driver.click(QStringLiteral("start"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true));
    driver.continueWithoutPermissions();
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("signIn.email")); }, std::chrono::seconds(10)))
        << journal().join('\n').toStdString();
    driver.click(QStringLiteral("signIn.email"));
    driver.type(QStringLiteral("anna@example.ru"));
    driver.click(QStringLiteral("signIn.password"));
    driver.type(QStringLiteral("correct-horse"));
    driver.click(QStringLiteral("signIn.agreed"));
    driver.click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working"))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10)));
    EXPECT_TRUE(
        waitUntil([&] { return !driver.isShown(QStringLiteral("consentLayer")); }, std::chrono::seconds(5)));
    EXPECT_TRUE(driver.isShown(QStringLiteral("addScreen.feed")));
    EXPECT_EQ(driver.property(QStringLiteral("mainWindow"), QStringLiteral("title")), "SORVEL");

    driver.click(QStringLiteral("nav.recordings"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("route"), "library"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("mainWindow"), QStringLiteral("minimumWidth"), 1224));
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("laneColumn")); }, std::chrono::seconds(5)));
    // The introduction is the one record of a new library, and it opens by a click on its row.
    driver.click(QStringLiteral("lane.row.0"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), 1));
    EXPECT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("detailScreen")); }, std::chrono::seconds(5)));
    EXPECT_EQ(
        driver.invoke(QStringLiteral("AppState"), QStringLiteral("filterCount"), {QStringLiteral("all")}), 1);

    EXPECT_TRUE(
        waitUntil([&] { return !driver.isShown(QStringLiteral("addScreen")); }, std::chrono::seconds(5)))
        << "the add screen has slid away";

    // The window as it is drawn on the X server, kept in the build tree for whoever looks.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    const QString shot = shots + QStringLiteral("/working-window.png");
    const QSize size = driver.grab(shot);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    EXPECT_GE(image.width(), 1224);
    // Always dark: the window's corner is its own near-black whatever the desktop's appearance.
    EXPECT_LT(qGray(image.pixel(image.width() - 4, image.height() - 4)), 64);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(journal().value(journal().size() - 1), QStringLiteral("состояние · ————— выход —————"));
    EXPECT_GE(identity.countOf("/auth/login"), 1);
}

// What a test of a later part needs before its own steps: the account's sign-in in one call, and a
// clean end.
TEST_F(WholeAppTest, TheDriverSignsInInOneCallAndQuits) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10)));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Fault mended: the data, state and log folders and the journal (which names share links) were
// made readable to every local user, and so were the settings (share links, the phone's code).
// An earlier build's folders and files open to all are the user's alone after a start.
TEST_F(WholeAppTest, WhatTheApplicationKeepsIsItsUsersAlone) {
    const QString data = home.dataHome() + QStringLiteral("/Sorvel");
    const QString state = home.stateHome() + QStringLiteral("/SorvelProto");
    const QString logs = state + QStringLiteral("/Logs");
    const QString settings = home.configHome() + QStringLiteral("/company.dumo.sorvel.json");
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0u;
    };
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(logs));
    {
        QFile earlier(logs + QStringLiteral("/actions.log"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("10:00:00 · действие · поделиться: ссылка создана\n");
    }
    for (const auto& [path, mode] : {std::pair{data, 0755u}, {state, 0755u}, {logs, 0755u},
                                     {logs + QStringLiteral("/actions.log"), 0644u}, {settings, 0644u}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));

    for (const QString& folder : {data, state, logs})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(modeOf(settings), 0600u) << "the sign-in wrote the settings";
    const QStringList kept = QDir(logs).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(kept.contains(QStringLiteral("actions.log"))) << kept.join(',').toStdString();
    for (const QString& name : kept)
        EXPECT_EQ(modeOf(logs + u'/' + name) & 077, 0u) << name.toStdString();
}

// Fault mended: every file was read whole and parsed at start whatever its size (a library of a
// million empty records peaked at 1.7 GB). A file over the bound of what it holds is refused
// unread and set aside as a damaged one, with a journal line naming it and its size, and the
// application starts on its defaults. The planted files are sparse: their size is all there is.
TEST_F(WholeAppTest, OversizeFilesAreSetAsideAndTheApplicationStillStarts) {
    using FileBounds::Holds;
    const QString data = home.dataHome() + QStringLiteral("/Sorvel");
    struct Planted {
        QString folder;
        QString name;
        Holds holds;
    };
    const auto plant = [](const Planted& file) {
        QDir().mkpath(file.folder);
        QFile planting(file.folder + QLatin1Char('/') + file.name);
        return planting.open(QIODevice::WriteOnly) && planting.write("{\"") == 2 &&
               planting.resize(FileBounds::bound(file.holds) + 1);
    };
    // The people's file is read once a record's speakers are shown, so it has a start of its own,
    // first, while the library still holds the introduction's record.
    const QList<QList<Planted>> starts = {
        {{data, QStringLiteral("proto-people.json"), Holds::people}},
        {{home.configHome(), QStringLiteral("company.dumo.sorvel.json"), Holds::settings},
         {data, QStringLiteral("proto-library.json"), Holds::library},
         {data, QStringLiteral("proto-notices.json"), Holds::notices},
         {data, QStringLiteral("proto-tasks.json"), Holds::tasks}},
    };
    for (const QList<Planted>& planted : starts) {
        for (const Planted& file : planted)
            ASSERT_TRUE(plant(file)) << file.name.toStdString();

        ChildProcess app(installCopy(), {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(
            waitUntil([&] { return driver.isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10)));
        if (planted.first().holds == Holds::people) {
            driver.click(QStringLiteral("nav.recordings"));
            ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("lane.row.0")); }, std::chrono::seconds(10)));
            driver.click(QStringLiteral("lane.row.0"));
            ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.tab.speakers")); },
                                  std::chrono::seconds(10)));
            driver.click(QStringLiteral("detail.tab.speakers"));
        }
        for (const Planted& file : planted) {
            SCOPED_TRACE(file.name.toStdString());
            const qint64 bound = FileBounds::bound(file.holds);
            const QString line = QStringLiteral("ОТКАЗ · ") + FileBounds::oversizeText(file.name, bound + 1, bound);
            EXPECT_TRUE(waitUntil([&] { return journal().contains(line); }, std::chrono::seconds(10)))
                << journal().join('\n').toStdString();
            const QString stem = QFileInfo(file.name).completeBaseName();
            const QString aside = stem + QStringLiteral(".broken-*");
            EXPECT_EQ(QDir(file.folder).entryList({aside}, QDir::Files).size(), 1)
                << "set aside as a damaged " << stem.toStdString();
        }
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
        EXPECT_EQ(app.process().exitCode(), 0);
    }
}

// A new address registers from the same form and reaches the working window with the letter's code.
TEST_F(WholeAppTest, ANewAddressRegistersWithTheCodeFromTheLetter) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer")));
    driver.click(QStringLiteral("agreement"));
    driver.click(QStringLiteral("start"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true));
    driver.continueWithoutPermissions();
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("signIn.email")); }, std::chrono::seconds(10)));
    EXPECT_FALSE(driver.isShown(QStringLiteral("signIn.code")));
    ASSERT_TRUE(driver.registerThroughForm(QStringLiteral("new@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.isShown(QStringLiteral("signIn.signUp")));
    driver.click(QStringLiteral("signIn.code"));
    // The sixth character sends the code by itself.
    driver.type(QString::fromLatin1(IdentityServerDouble::verificationCode));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working"))
        << journal().join('\n').toStdString();
    EXPECT_GE(identity.countOf("/auth/register"), 1);
    EXPECT_GE(identity.countOf("/auth/verify-email"), 1);
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// «Не согласен» says in the window why the application will close, then closes it on «Закрыть
// SORVEL» and stores nothing; the terminal says why it closed too. (Fault mended: the window
// vanished at the click with only a terminal line.)
TEST_F(WholeAppTest, DecliningTheJournalQuitsAndSaysWhyInTheTerminal) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer")));
    driver.click(QStringLiteral("decline"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("consent.declining")); }, std::chrono::seconds(5)))
        << "the window says why first";
    EXPECT_EQ(driver.property(QStringLiteral("consent.declining.title"), QStringLiteral("text")), "SORVEL закроется");
    EXPECT_EQ(app.process().state(), QProcess::Running);
    driver.click(QStringLiteral("consent.close"));
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
    const QStringList said = QString::fromUtf8(app.process().readAllStandardError()).split(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QString::fromUtf8(proto::ConsentState::declinedLine))) << said.join('\n').toStdString();
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · журнал: не согласен, приложение закрыто")));
    EXPECT_FALSE(readFile(home.configHome() + QStringLiteral("/" SORVEL_APP_ID ".json")).contains(proto::ConsentState::key))
        << "nothing is stored, so the screen shows again at the next start";
}

// A logout or a service stop ends the application with SIGTERM: an edit typed within the save's
// 0.7 s is written before it goes.
TEST_F(WholeAppTest, SigtermWritesTheNoteEditStillWaitingToBeSaved) {
    const QString root = vault::VaultLocationStore::live().rootURL();
    ASSERT_TRUE(QDir().mkpath(root));
    const QString note = root + QStringLiteral("/План.md");
    QFile planted(note);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("план");
    planted.close();

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("NotesState"), QStringLiteral("selected"), note))
        << "the notes were loaded at start";
    driver.set(QStringLiteral("NotesState"), QStringLiteral("text"), QStringLiteral("план и правка"));
    driver.invoke(QStringLiteral("NotesState"), QStringLiteral("edited"));
    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(20000)) << "SIGTERM ends it";
    QFile saved(note);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("план и правка"));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · заметка дописана перед уходом")))
        << journal().join('\n').toStdString();
}

} // namespace
} // namespace sorvel::test

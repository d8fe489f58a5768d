/*
 * Checks the consent to the journal, the page that shows, reveals and clears it, and what the
 * upload sends after a clearing. The tests drive process-wide objects such as ConsentState and
 * DiagnosticsState, so the fixtures fill their hooks and buses before a test, and tests that need
 * a value read or a line written once per process run in a process of their own. Sounds, notices
 * and file manager calls are collected in lists, while effects on disk are read back from the
 * files. The last two tests use the journal server fixture, where the stored offset and the file's
 * size decide from where the next upload reads.
 */
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/DiagnosticsState.h"
#include "JournalTestSupport.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "support/DBusBusFixture.h"
#include "support/OwnProcess.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

namespace sorvel::test {

// Stands in for the desktop's file manager on the private bus and keeps what it was asked.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Kept in order of arrival, so a test can check both which method was chosen and which paths
    // were sent.
    QList<QPair<QString, QStringList>> calls;

public Q_SLOTS:
    // The slots are exported on the bus under their own names, so a name or a parameter changed
    // here changes the interface the tested code calls. The second argument, the startup id, plays
    // no part in the tests.
    void ShowItems(const QStringList& uris, const QString&) {
        calls.append({QStringLiteral("ShowItems"), uris});
    }
    void ShowFolders(const QStringList& uris, const QString&) {
        calls.append({QStringLiteral("ShowFolders"), uris});
    }
};

namespace {

using proto::ConsentState;
using proto::DiagnosticsState;

// The file manager interface takes URIs and not paths, so the expected values are turned into the
// same form.
QString uri(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

class ConsentTest : public HomeTest {
protected:
    // Two different hooks play sounds. The prefix tells which of them was used, so a sound sent
    // through the wrong one fails the comparison.
    void SetUp() override {
        proto::LibraryHooks::shared().tapSound = [this](const QString& sound) {
            sounds.append("tap " + sound);
        };
        proto::AccountHooks::shared().playSound = [this](const QString& sound) {
            sounds.append("play " + sound);
        };
    }
    // The hooks are shared by the process and hold a pointer to this fixture, so they must be
    // emptied before it is destroyed.
    void TearDown() override {
        proto::LibraryHooks::shared() = {};
        proto::AccountHooks::shared() = {};
    }

    QStringList sounds;
};

TEST_F(ConsentTest, AcceptingStoresJournalsRecordsAndStartsTheUpload) {
    // The consent is read once per process and the upload, once started, runs to its end.
    if (!inAProcessOfItsOwn()) return;
    ConsentState& consent = ConsentState::shared();
    EXPECT_FALSE(consent.given()) << "a first start";
    // Attached before the first change, because a spy counts only the signals sent after it was
    // made.
    QSignalSpy changes(&consent, &ConsentState::givenChanged);
    // Ticking the agreement only makes a sound. The consent itself comes with begin(), which
    // stores it, journals it, leaves a milestone and starts the upload.
    consent.toggledAgreement();
    EXPECT_EQ(sounds, QStringList{QStringLiteral("tap timeline_day_open")});
    consent.begin();
    EXPECT_TRUE(consent.given());
    EXPECT_EQ(changes.count(), 1);
    // What is stored is the version of the text agreed to, as a number, while the milestone below
    // carries it as the string "1".
    EXPECT_EQ(UserDefaults::standard()->value(QLatin1String(ConsentState::key)), QVariant(1));
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("действие · журнал: согласие принято, версия 1")});
    const auto mark = nlohmann::json::parse(readLines(proto::Milestone::filePath()).last().toStdString());
    EXPECT_EQ(mark["name"], "consent.accepted");
    EXPECT_EQ(mark["meta"], (nlohmann::json{{"version", "1"}}));
    EXPECT_TRUE(proto::JournalUpload::shared().started());
    EXPECT_EQ(sounds.last(), QStringLiteral("play balink"));
    // Accepting again changes no value, so the signal count must stay at 1.
    consent.accept();
    EXPECT_EQ(changes.count(), 1) << "observers hear of a change only";
}

TEST_F(ConsentTest, AStoredVersionIsTheConsentOfALaterStart) {
    // The consent is read once per process and the upload, once started, runs to its end.
    if (!inAProcessOfItsOwn()) return;
    // Written before the first call of shared(), since the consent is read only once and a later
    // value would go unnoticed.
    UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), 1);
    EXPECT_TRUE(ConsentState::shared().given());
    EXPECT_FALSE(proto::JournalUpload::shared().started()) << "the account state starts it on sign-in";
}

TEST_F(ConsentTest, DecliningJournalsAndQuitsWithoutStoringAnything) {
    // The consent is read once per process and the upload, once started, runs to its end.
    if (!inAProcessOfItsOwn()) return;
    ConsentState& consent = ConsentState::shared();
    int quits = 0;
    // Replaces the real quit, so declining is counted and the test process goes on to its checks.
    consent.quit = [&quits] { ++quits; };
    consent.decline();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(journalLines(),
              QStringList{QStringLiteral("действие · журнал: не согласен, приложение закрыто")});
    // With nothing stored, a later start finds no consent and has to ask again.
    EXPECT_FALSE(UserDefaults::standard()->contains(QLatin1String(ConsentState::key)));
    EXPECT_FALSE(consent.given());
}

class JournalPageTest : public HomeTest {
protected:
    void SetUp() override {
        proto::LibraryHooks::shared().showNotice = [this](const QString& text) { notices.append(text); };
        reopenTheUploadQueue();
        // Both objects get the private bus, so revealing a file never reaches the file manager of
        // the desktop the tests run on.
        DiagnosticsState::shared().bus = buses.session();
        ConsentState::shared().bus = buses.session();
    }
    void TearDown() override { proto::LibraryHooks::shared() = {}; }

    // Not a part of SetUp, because two tests need the bus without a file manager. An ASSERT in
    // this helper leaves only the helper, and the calling test goes on with the failure recorded.
    void serveFileManager() {
        service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
        // The object is registered before the service name, so whoever sees the name can already
        // call the object.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    DBusBusFixture buses;
    RecordingFileManager manager;
    // A placeholder until serveFileManager() assigns the real connection.
    QDBusConnection service{QString()};
    QStringList notices;
};

TEST(JournalPageTextTest, SizesReadInDecimalRussianUnits) {
    // The cases stand on the edges. The word for bytes follows the Russian plural, so 21 and 22
    // differ while 11 and 112 take the common form. A value is rounded before its unit is settled:
    // 999'499 stays 999 КБ, 999'500 would be 1000 КБ and becomes 1 МБ, and 999'960'000 becomes 1
    // ГБ. Kilobytes have no decimals, megabytes up to one and gigabytes up to two, with a comma
    // and without trailing zeros.
    const std::vector<std::pair<qint64, const char*>> cases{
        {-1, "пуст"},
        {0, "пуст"},
        {1, "1 байт"},
        {2, "2 байта"},
        {5, "5 байт"},
        {11, "11 байт"},
        {21, "21 байт"},
        {22, "22 байта"},
        {112, "112 байт"},
        {999, "999 байт"},
        {1000, "1 КБ"},
        {1499, "1 КБ"},
        {1500, "2 КБ"},
        {12'345, "12 КБ"},
        {999'499, "999 КБ"},
        {999'500, "1 МБ"},
        {1'000'000, "1 МБ"},
        {1'234'567, "1,2 МБ"},
        {10'485'760, "10,5 МБ"},
        {999'960'000, "1 ГБ"},
        {1'234'567'890, "1,23 ГБ"},
        {2'500'000'000, "2,5 ГБ"},
        {3'000'000'000'000, "3 ТБ"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(DiagnosticsState::sizeText(bytes), QString::fromUtf8(text)) << bytes;
    const QString home = QStringLiteral("/home/anna");
    EXPECT_EQ(DiagnosticsState::withHomeAsTilde(
                  home + QStringLiteral("/.local/state/SorvelProto/Logs/proto.jsonl"), home),
              QStringLiteral("~/.local/state/SorvelProto/Logs/proto.jsonl"));
    // The home folder is shortened wherever it occurs in the path, so its second occurrence also
    // turns into a tilde.
    EXPECT_EQ(
        DiagnosticsState::withHomeAsTilde(QStringLiteral("/home/anna/logs/home/anna/proto.jsonl"), home),
        QStringLiteral("~/logs~/proto.jsonl"));
    EXPECT_EQ(DiagnosticsState::withHomeAsTilde(QStringLiteral("/srv/logs/proto.jsonl"), home),
              QStringLiteral("/srv/logs/proto.jsonl"));
}

// Fault mended: clearing said it removed the action journal but left actions.log as it was.
TEST_F(JournalPageTest, ClearingEmptiesTheLogItsArchivesTheQueueAndTheActionJournal) {
    DiagnosticsState& page = DiagnosticsState::shared();
    EXPECT_EQ(page.size(), QStringLiteral("пуст"));
    EXPECT_EQ(page.displayPath(), QStringLiteral("~/.local/state/SorvelProto/Logs/proto.jsonl"));
    // 12'345 bytes are shown as 12 КБ. The four bytes of the archive written next would not change
    // the rounded number.
    writeFile(protoLogPath(), QByteArray(12'345, 'x'));
    writeFile(QDir(logsFolder()).filePath(QStringLiteral("proto.1.jsonl")), "old\n");
    // Gives the queue an entry, so that its count of 0 after the clearing shows it was really
    // emptied.
    proto::ProtoDiagnosticsFiles::uploadQueue()->enqueueBatch({{QDateTime::currentDateTimeUtc(),
                                                                QStringLiteral("warning"),
                                                                QStringLiteral("problem.report"),
                                                                QStringLiteral("Не пишет"),
                                                                {}}});
    proto::Trace::write(proto::Trace::Kind::action, QStringLiteral("запись «Созвон» начата"));
    // The files were written behind the page's back, so it has to read their size again before it
    // can show it.
    page.refresh();
    EXPECT_EQ(page.size(), QStringLiteral("12 КБ"));

    page.clear();
    EXPECT_EQ(page.failure(), QString());
    EXPECT_EQ(page.size(), QStringLiteral("пуст"));
    EXPECT_EQ(fileSize(protoLogPath()), 0);
    EXPECT_FALSE(QFile::exists(QDir(logsFolder()).filePath(QStringLiteral("proto.1.jsonl"))));
    EXPECT_EQ(proto::ProtoDiagnosticsFiles::uploadQueue()->count(), 0);
    EXPECT_EQ(fileSize(proto::Trace::filePath()), 0);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Журнал очищен")});
}

TEST_F(JournalPageTest, AFailedClearingStaysShownUntilOneSucceeds) {
    DiagnosticsState& page = DiagnosticsState::shared();
    // A folder where the log should be cannot be replaced by an empty file.
    QDir().mkpath(protoLogPath() + QStringLiteral("/inside"));
    // Gives the action journal some content, which has to survive the clearing that fails.
    proto::Trace::write(proto::Trace::Kind::action, QStringLiteral("шаг"));
    page.clear();
    EXPECT_TRUE(page.failure().startsWith(QStringLiteral("Не удалось очистить: ")))
        << page.failure().toStdString();
    // The text must be longer than its fixed beginning, so the reason of the failure has to follow
    // it.
    EXPECT_GT(page.failure().size(), QStringLiteral("Не удалось очистить: ").size());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_GT(fileSize(proto::Trace::filePath()), 0) << "nothing else is cleared after the first failure";
    ASSERT_TRUE(QDir(protoLogPath()).removeRecursively());
    // With the folder gone the same call succeeds. That blanks the old failure, and only now does
    // the notice appear.
    page.clear();
    EXPECT_EQ(page.failure(), QString());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Журнал очищен")});
}

TEST_F(JournalPageTest, RevealsSelectTheFileOrOpenItsFolder) {
    serveFileManager();
    DiagnosticsState::shared().reveal();
    // The call travels over the bus, so the test waits for it. The wait also makes sure the
    // missing log was looked for before the next step creates it.
    ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 1; }));
    EXPECT_EQ(manager.calls[0], qMakePair(QStringLiteral("ShowFolders"), QStringList{uri(logsFolder())}))
        << "a missing log is simply not selected";
    writeFile(protoLogPath(), "{}\n");
    DiagnosticsState::shared().reveal();
    // The action journal must exist as well, or its folder would be opened in place of the file
    // being selected.
    proto::Trace::write(proto::Trace::Kind::action, QStringLiteral("шаг"));
    ConsentState::shared().revealJournal();
    ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 3; }));
    EXPECT_EQ(manager.calls[1], qMakePair(QStringLiteral("ShowItems"), QStringList{uri(protoLogPath())}));
    EXPECT_EQ(manager.calls[2],
              qMakePair(QStringLiteral("ShowItems"), QStringList{uri(proto::Trace::filePath())}));
}

TEST_F(JournalPageTest, WithoutAFileManagerTheFolderOpensAndThatIsJournalledOnce) {
    // The line is journalled once per process.
    if (!inAProcessOfItsOwn()) return;
    // The bus works, but nobody owns the file manager's name on it, so both calls take the way
    // round through the folder.
    DiagnosticsState::shared().reveal();
    ConsentState::shared().revealJournal();
    const QString line = QStringLiteral("состояние · журнал: файловый менеджер не ответил - папка открыта");
    ASSERT_TRUE(waitUntil([&] { return journalLines().contains(line); }));
    // The first line may come before the second reveal is finished. The extra time lets a repeated
    // line show up, if there were one.
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(journalLines().filter(QStringLiteral("файловый менеджер")).size(), 1);
}

TEST_F(JournalPageTest, WithoutADesktopBusTheFolderOpensToo) {
    // The line is journalled once per process.
    if (!inAProcessOfItsOwn()) return;
    // The address leads to no socket, so the connection is never made. The check after it confirms
    // that the test really runs without a bus.
    ConsentState::shared().bus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/sorvel-bus"), QStringLiteral("absent"));
    ASSERT_FALSE(ConsentState::shared().bus.isConnected());
    ConsentState::shared().revealJournal();
    EXPECT_TRUE(waitUntil([&] {
        return journalLines().contains(
            QStringLiteral("состояние · журнал: файловый менеджер не ответил - папка открыта"));
    }));
}

// The shrink rule of the upload takes a cleared journal from its start again.
TEST_F(JournalServerTest, AClearedJournalIsSentFromItsStartAgain) {
    proto::Trace::write(proto::Trace::Kind::action, QStringLiteral("до очистки"));
    proto::Trace::write(proto::Trace::Kind::action, QStringLiteral("ещё до очистки"));
    // The first upload moves the stored offset past both lines, which makes it larger than the
    // journal that follows the clearing.
    runTask(proto::JournalUpload::shared().send());
    ASSERT_EQ(uploads().size(), 1);
    ASSERT_GT(storedOffset(proto::JournalUpload::actionsOffsetKey).value_or(0), 0);
    DiagnosticsState::shared().clear();
    // One short line keeps the new file smaller than the old offset, and that is how the upload
    // can tell that the journal began again.
    proto::Trace::write(proto::Trace::Kind::screen, QStringLiteral("после"));
    runTask(proto::JournalUpload::shared().send());
    ASSERT_EQ(uploads().size(), 2);
    const QStringList messages = messagesOf(requestBody(uploads()[1]));
    // Exactly one message: the new line is not skipped, and the two lines sent before the clearing
    // do not come back.
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('\n')).toStdString();
    // The message ends with the kind of the line. The words written with it stay on the machine.
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral(" · экран")));
}

// Set aside by its size, the journal begins anew: the upload takes the new file from its start,
// and clearing the journal clears what was set aside with it.
TEST_F(JournalServerTest, AJournalSetAsideByItsSizeIsSentOnAndClearedWithIt) {
    // Lines of about 8 KiB, the last of them 32 KiB short of the size.
    const QString filler(4 * 1024, u'ж');
    // Stops just below the size at which the journal is set aside. The letter takes two bytes in
    // UTF-8, so 4 * 1024 of them make 8 KiB.
    while (QFileInfo(proto::Trace::filePath()).size() < proto::Trace::maximumBytes - 32 * 1024)
        proto::Trace::write(proto::Trace::Kind::action, filler);
    // Sent while the file is nearly full, so the stored offset is large and the new file can be
    // told from the old one by its size.
    runTask(proto::JournalUpload::shared().send());
    ASSERT_EQ(uploads().size(), 1);
    // Eight lines of 8 KiB make 64 KiB, more than the 32 KiB left, so the journal is set aside on
    // the way and the rest goes to a new file.
    for (int i = 0; i < 8; ++i)
        proto::Trace::write(proto::Trace::Kind::action, filler);
    ASSERT_TRUE(QFileInfo::exists(proto::Trace::archivePath()));
    // The rest of the test stands on this: a new file that had already outgrown the offset would
    // not be seen as a new one.
    ASSERT_LT(QFileInfo(proto::Trace::filePath()).size(),
              storedOffset(proto::JournalUpload::actionsOffsetKey).value_or(0));
    proto::Trace::write(proto::Trace::Kind::screen, QStringLiteral("после"));
    runTask(proto::JournalUpload::shared().send());
    ASSERT_EQ(uploads().size(), 2);
    const QStringList messages = messagesOf(requestBody(uploads()[1]));
    ASSERT_FALSE(messages.isEmpty());
    // Lines of filler may come before it, so only the last message is compared.
    EXPECT_TRUE(messages.last().endsWith(QStringLiteral(" · экран"))) << messages.join('\n').toStdString();

    DiagnosticsState::shared().clear();
    // The archive holds the same kind of lines as the journal, so a clearing that left it would
    // leave most of the text on the disk.
    EXPECT_FALSE(QFileInfo::exists(proto::Trace::archivePath()));
    EXPECT_EQ(QFileInfo(proto::Trace::filePath()).size(), 0);
}

} // namespace
} // namespace sorvel::test

#include "ConsentAndPageTests.moc"

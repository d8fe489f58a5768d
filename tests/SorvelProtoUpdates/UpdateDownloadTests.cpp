// The download end to end: packages made at test time with throwaway keys, served by a loopback
// server, fetched, verified, unpacked and checked by the real code.

#include "SorvelStorage/UserDefaults.h"
#include "UpdateFixtures.h"
#include "UpdateWorld.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateImage.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "SorvelAPI/APIErrorPresentation.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;
using package::PayloadEntry;

namespace {

// A file that cannot be opened reads as empty, so a package that was never written shows up as one
// that fails its check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The members are public because the makers in RefusedCase are free lambdas that build their
// packages through the fixture.
class UpdateDownloadTest : public ::testing::Test {
public:
    UpdateWorld world;
    LoopbackHttpServer server;
    ThrowawayKey key = ThrowawayKey::make();
    qint64 running = 1;
    // Kept small so that the limits can be crossed with little data: about a hundred entries, or
    // one file of 1.5 million bytes.
    UpdateImage::Limits limits{100, 1'000'000};
    int inspections = 0;
    std::unique_ptr<UpdateDownload> download;
    // The initializer reads world, so world has to stay declared above it.
    QString work = world.home.path() + QStringLiteral("/work");

    // Also called from inside a test to stand for a restart of the application: only the download
    // object is new, while the world, its cache folder and the server keep their state.
    void SetUp() override {
        QDir().mkpath(work);
        UpdateDownload::Bindings bindings = world.downloadBindings();
        // Replaces only the key and the limits. The image still goes through the real inspection,
        // and the counter shows whether a cached copy was looked at.
        bindings.package.inspect = [this](QString image) {
            ++inspections;
            return UpdateImage::inspect(image, key.publicRaw, limits);
        };
        // Reads running at the time of the call instead of copying it, so a test may change the
        // build after SetUp.
        bindings.currentBuild = [this] { return running; };
        bindings.installer = UpdateInstaller::refusing();
        download = std::make_unique<UpdateDownload>(std::move(bindings));
    }

    // Serves the bytes at /SORVEL.sorvelpkg.
    void serve(const QByteArray& bytes) {
        // The handler owns a copy of the bytes and replaces the one before it. Whatever path is
        // requested, the answer is the same.
        server.setHandler([bytes](const HttpRequest&) {
            HttpResponse response;
            response.body = {{bytes}};
            return response;
        });
    }

    // Leaves latestName unset, so until the package has been read the status can name the version
    // only by its build number.
    UpdateWord word(qint64 latest) const {
        UpdateWord offer;
        offer.latest = latest;
        offer.minimum = 1;
        offer.download = server.url(QStringLiteral("/SORVEL.sorvelpkg")).toString();
        return offer;
    }

    void prepareAndWait(const UpdateWord& offer, UpdateTrigger trigger) {
        download->prepare(offer, trigger);
        // The assertion leaves only this helper when it fails, not the calling test. What
        // prepare() returned is dropped; tests that expect a refusal call it directly.
        ASSERT_TRUE(waitUntil([&] { return !download->working(); }));
    }

    // The signer is a parameter so that a well-formed package can be signed with a key that the
    // inspection does not know.
    QByteArray package(QList<PayloadEntry> entries, const ThrowawayKey& signer) {
        const QString path = work + QStringLiteral("/made.sorvelpkg");
        // Every package is made at the same path, and removing the old file keeps its bytes out of
        // the next one.
        QFile::remove(path);
        package::packEntries(std::move(entries), signer.privatePem, path, 0);
        return readAll(path);
    }

    QStringList cacheContents() const {
        // Hidden entries are listed as well, so a temporary file or folder with a leading dot
        // cannot escape the checks for leftovers.
        return QDir(UpdateDownload::cacheFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// make is a function, not ready bytes, because a package needs the fixture's key and work folder;
// it runs when its case comes up.
struct RefusedCase {
    const char* name;
    std::function<QByteArray(UpdateDownloadTest&)> make;
    UpdateFailure::Case expected;
};

// Takes the list by value and returns the longer copy. The caller's list stays as it was, which
// the missing file case depends on.
QList<PayloadEntry> with(QList<PayloadEntry> entries, const PayloadEntry& extra) {
    entries.append(extra);
    return entries;
}

} // namespace

// Each bad package ends in its failure; the downloaded file is gone, no unpacked folder is left
// and nothing was written outside the cache.
TEST_F(UpdateDownloadTest, ABadPackageFailsWithItsReasonAndLeavesNothingBehind) {
    const QList<RefusedCase> cases{
        {"flipped payload byte",
         [](UpdateDownloadTest& t) {
             QByteArray bytes = t.package(sampleTree(2), t.key);
             // One bit of byte 1736 changes after signing. The length stays the same, so only a
             // check of the contents can notice it.
             bytes[1536 + 200] = char(bytes[1536 + 200] ^ 0x20);
             return bytes;
         },
         UpdateFailure::Case::signature},
        {"foreign key", [](UpdateDownloadTest& t) { return t.package(sampleTree(2), ThrowawayKey::make()); },
         UpdateFailure::Case::signature},
        {"not a package", [](UpdateDownloadTest&) { return QByteArray(5000, 'x'); },
         UpdateFailure::Case::signature},
        {"wrong identifier",
         [](UpdateDownloadTest& t) { return t.package(sampleTree(2, "1.4.0", "company.dumo.other"), t.key); },
         UpdateFailure::Case::version},
        {"not newer than the running build",
         [](UpdateDownloadTest& t) { return t.package(sampleTree(1), t.key); }, UpdateFailure::Case::version},
        {"newer system needed",
         [](UpdateDownloadTest& t) {
             return t.package(sampleTree(2, "1.4.0", "company.dumo.sorvel", "99.0"), t.key);
         },
         UpdateFailure::Case::system},
        {"another processor",
         [](UpdateDownloadTest& t) {
             return t.package(sampleTree(2, "1.4.0", "company.dumo.sorvel", {}, 183), t.key);
         },
         UpdateFailure::Case::system},
        {"file missing",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             const PayloadEntry ghost{"SORVEL/share/sorvel/ghost", PayloadEntry::Kind::file, "boo", 0644};
             // The manifest is made from the tree plus ghost, but with() extends a copy, so ghost
             // never gets into the entries. The package is signed with the right key and still
             // lists a file that it does not carry.
             entries.append({"SORVEL/share/sorvel/MANIFEST", PayloadEntry::Kind::file,
                             package::manifestFor(with(entries, ghost)), 0644});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::signature},
        {"file unlisted",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             // The manifest is made before extra is added. Swapping these two steps would list the
             // file and make the package a good one.
             entries.append({"SORVEL/share/sorvel/MANIFEST", PayloadEntry::Kind::file, package::manifestFor(entries), 0644});
             entries.append({"SORVEL/share/sorvel/extra", PayloadEntry::Kind::file, "sneaked in", 0644});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::signature},
        {"../evil",
         [](UpdateDownloadTest& t) {
             // The first step up from SORVEL reaches the unpacking folder and the next two leave
             // it, so the file would land two folders above.
             return t.package(with(sampleTree(2), {"SORVEL/../../../evil", PayloadEntry::Kind::file, "x", 0644}), t.key);
         },
         UpdateFailure::Case::unpack},
        {"outside the tree",
         [](UpdateDownloadTest& t) {
             // This one stays inside the unpacking folder but beside SORVEL, so a check for ..
             // alone would let it through.
             return t.package(with(sampleTree(2), {"evil", PayloadEntry::Kind::file, "x", 0644}), t.key);
         },
         UpdateFailure::Case::unpack},
        {"symlink out",
         [](UpdateDownloadTest& t) {
             // The link sits in SORVEL/share, so its three steps lead to SORVEL, to the unpacking
             // folder, and then out of it.
             return t.package(with(sampleTree(2), {"SORVEL/share/out", PayloadEntry::Kind::symlink, {}, 0777, "../../.."}),
                              t.key);
         },
         UpdateFailure::Case::unpack},
        {"through a symlink",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             // The link is harmless by itself, as it points to a neighbour in the tree. What is
             // refused is the next entry, whose path runs through the link, even though it would
             // end up in SORVEL/share/sorvel.
             entries.append({"SORVEL/share/here", PayloadEntry::Kind::symlink, {}, 0777, "sorvel"});
             entries.append({"SORVEL/share/here/evil", PayloadEntry::Kind::file, "x", 0644});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::unpack},
        // Each target alone stays in the tree by its text; followed through the other link, the
        // second ends two folders above it.
        {"a link through a link",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             entries.append({"SORVEL/d/c", PayloadEntry::Kind::symlink, {}, 0777, ".."});
             // As text, d/c/../.. goes back to d and then to SORVEL. On disk d/c already leads to
             // SORVEL, so the two steps after it climb to the unpacking folder and then above it.
             entries.append({"SORVEL/e", PayloadEntry::Kind::symlink, {}, 0777, "d/c/../.."});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::unpack},
        {"a link through a link unpacked after it",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             // The same pair in the reverse order. When e is unpacked d/c does not exist yet, so a
             // check made only as each link is created would find nothing to follow.
             entries.append({"SORVEL/e", PayloadEntry::Kind::symlink, {}, 0777, "d/c/../.."});
             entries.append({"SORVEL/d/c", PayloadEntry::Kind::symlink, {}, 0777, ".."});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::unpack},
        {"hard link",
         [](UpdateDownloadTest& t) {
             // The target is a file of the same tree, so the refusal is about the kind of entry
             // and not about where it points.
             return t.package(with(sampleTree(2), {"SORVEL/bin/again", PayloadEntry::Kind::hardlink, {}, 0755,
                                                   "SORVEL/bin/SorvelProto"}),
                              t.key);
         },
         UpdateFailure::Case::unpack},
        {"setuid file",
         [](UpdateDownloadTest& t) {
             // Without the leading 4 this is the ordinary mode 0755; the setuid bit is the only
             // thing wrong with it.
             return t.package(with(sampleTree(2), {"SORVEL/bin/root", PayloadEntry::Kind::file, "x", 04755}), t.key);
         },
         UpdateFailure::Case::unpack},
        // Signed, but the installed tree would be another account's to rewrite.
        {"a program anyone may rewrite",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             for (PayloadEntry& entry : entries)
                 if (entry.path == QLatin1String("SORVEL/bin/SorvelProto")) entry.mode = 0777;
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::unpack},
        {"a file its group may rewrite",
         [](UpdateDownloadTest& t) {
             // 0664 differs from the accepted 0644 only in the group's write bit.
             return t.package(
                 with(sampleTree(2), {"SORVEL/share/sorvel/notes.txt", PayloadEntry::Kind::file, "x", 0664}),
                 t.key);
         },
         UpdateFailure::Case::unpack},
        {"a file anyone may rewrite",
         [](UpdateDownloadTest& t) {
             // 0646 lets others write but not the group, so a check that looks at the group bit
             // alone would miss it.
             return t.package(
                 with(sampleTree(2), {"SORVEL/share/sorvel/notes.txt", PayloadEntry::Kind::file, "x", 0646}),
                 t.key);
         },
         UpdateFailure::Case::unpack},
        {"fifo",
         [](UpdateDownloadTest& t) {
             return t.package(with(sampleTree(2), {"SORVEL/bin/pipe", PayloadEntry::Kind::fifo, {}, 0644}), t.key);
         },
         UpdateFailure::Case::unpack},
        {"oversize entry",
         [](UpdateDownloadTest& t) {
             // 1,500,000 bytes against the fixture's limit of 1,000,000.
             return t.package(with(sampleTree(2), {"SORVEL/share/sorvel/big", PayloadEntry::Kind::file,
                                                   QByteArray(1'500'000, 'b'), 0644}),
                              t.key);
         },
         UpdateFailure::Case::unpack},
        {"too many entries",
         [](UpdateDownloadTest& t) {
             QList<PayloadEntry> entries = sampleTree(2);
             // The hundred files alone only reach the limit of 100; the tree's own entries carry
             // the total past it.
             for (int index = 0; index < 100; ++index)
                 entries.append({QStringLiteral("SORVEL/share/sorvel/n%1").arg(index), PayloadEntry::Kind::file, "n", 0644});
             return t.package(entries, t.key);
         },
         UpdateFailure::Case::unpack},
    };
    for (const RefusedCase& item : cases) {
        SCOPED_TRACE(item.name);
        serve(item.make(*this));
        // All cases offer build 2 through one download object. The button is needed because a
        // background attempt would be held back after the first failure.
        prepareAndWait(word(2), UpdateTrigger::button);
        // Asserted, not merely expected, because the next line reads the failure, which is there
        // only in this phase.
        ASSERT_EQ(download->phase().which, UpdateDownload::Phase::Case::failed);
        EXPECT_EQ(download->phase().failure->which(), item.expected);
        EXPECT_EQ(cacheContents(), QStringList());
        // Together with the line below, looks for the file that the escaping entries would have
        // written, in the home folder and in its cache folder.
        EXPECT_FALSE(QFileInfo::exists(world.home.path() + QStringLiteral("/.cache/evil")));
        EXPECT_FALSE(QFileInfo::exists(world.home.path() + QStringLiteral("/evil")));
        EXPECT_TRUE(world.notices.last().startsWith(QStringLiteral("Не получилось скачать обновление. ")));
    }
}

TEST_F(UpdateDownloadTest, AButtonPreparationDownloadsVerifiesCachesAndAnnounces) {
    serve(package(sampleTree(2, "1.4.0"), key));
    QList<QString> lines;
    // The passing phases are over before prepareAndWait returns, so each line is noted when the
    // change is signalled.
    QObject::connect(download.get(), &UpdateDownload::changed, [&] {
        lines.append(download->line(UpdateStand::fine(), QStringLiteral("feed")).text);
    });
    prepareAndWait(word(2), UpdateTrigger::button);

    ASSERT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    EXPECT_EQ(download->phase().ready->version, QStringLiteral("1.4.0"));
    // The cached file is named by its build, 2, and not by its version, 1.4.0.
    EXPECT_EQ(cacheContents(), QStringList{QStringLiteral("SORVEL-2.sorvelpkg")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Проверяю скачанную версию")));
    // While downloading, the line says 2 because the offer carries no name. The version 1.4.0
    // appears once the package has been read.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Скачиваю 2")); }));
    EXPECT_EQ(download->line(UpdateStand::fine(), {}).text, QStringLiteral("Версия 1.4.0 скачана и проверена"));
    ASSERT_EQ(world.announced.size(), 1);
    EXPECT_EQ(world.announced[0].first, QStringLiteral("Обновление 1.4.0 скачано"));
    EXPECT_EQ(world.announced[0].second, QStringLiteral("Установить: Настройки → Приложение → Обновления."));
    EXPECT_TRUE(world.journal.contains(QStringLiteral("состояние обновления: версия 1.4.0 (2) скачана и проверена")));
}

TEST_F(UpdateDownloadTest, ABackgroundPreparationBlockedForADayOnlyWritesItsLine) {
    // A hundred bytes that are no package, enough to fail the check and start the daily hold.
    serve(QByteArray(100, 'x'));
    prepareAndWait(word(2), UpdateTrigger::background);
    ASSERT_EQ(download->phase().failure->which(), UpdateFailure::Case::signature);
    ASSERT_EQ(world.announced.last().second,
              QStringLiteral("Скачанное обновление не прошло проверку подлинности, ставить его не будем. Попробуем снова завтра."));
    const int requests = server.requestCount();

    // One hour short of the day that the hold lasts.
    world.clock.advance(std::chrono::hours(23));
    world.journal.clear();
    // False means that nothing was started, so there is nothing to wait for before the checks.
    EXPECT_FALSE(download->prepare(word(2), UpdateTrigger::background));
    // The whole journal is compared, which is why it was cleared first: a held attempt writes this
    // line and nothing else.
    EXPECT_EQ(world.journal, QStringList{QStringLiteral(
                                 "состояние обновления: образ 2 не прошёл в прошлый раз, следующая попытка через сутки")});
    EXPECT_EQ(server.requestCount(), requests);

    // The button is not held back.
    serve(package(sampleTree(2), key));
    prepareAndWait(word(2), UpdateTrigger::button);
    EXPECT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    // Exactly one more request: the button fetched the package, and the held background attempt
    // had fetched nothing.
    EXPECT_EQ(server.requestCount(), requests + 1);
}

TEST_F(UpdateDownloadTest, ABuildNeedingANewerSystemWaitsUntilTheSystemChanges) {
    // The package is sound and signed with the right key; the only obstacle is that it asks for
    // system 99.0.
    serve(package(sampleTree(2, "1.4.0", "company.dumo.sorvel", "99.0"), key));
    prepareAndWait(word(2), UpdateTrigger::background);
    ASSERT_EQ(download->phase().failure->which(), UpdateFailure::Case::system);
    EXPECT_EQ(world.announced.last().second, QStringLiteral("Новой версии SORVEL нужна более новая система."));
    const int requests = server.requestCount();
    // Two days is past the daily hold, so the refusal below comes from the system requirement and
    // not from the delay.
    world.clock.advance(std::chrono::hours(48));
    EXPECT_FALSE(download->prepare(word(2), UpdateTrigger::background));
    EXPECT_EQ(world.journal.last(), QStringLiteral("состояние обновления: версии 2 нужна более новая система, жду следующую"));
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(UpdateDownloadTest, ACachedPackageIsCheckedAgainAndABadOneIsFetchedAfresh) {
    serve(package(sampleTree(2), key));
    prepareAndWait(word(2), UpdateTrigger::button);
    const int requests = server.requestCount();
    // Read before SetUp() replaces the download object that holds this phase.
    const QString cached = download->phase().ready->image;

    // A new run of the application: the cached copy is inspected, not fetched.
    SetUp();
    // Only the inspection made after the restart should count.
    inspections = 0;
    prepareAndWait(word(2), UpdateTrigger::background);
    EXPECT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    EXPECT_EQ(server.requestCount(), requests);
    // Being in the cache does not make a copy trusted: it is inspected once more before it is
    // offered.
    EXPECT_EQ(inspections, 1);
    EXPECT_TRUE(world.journal.last().endsWith(QStringLiteral("сохранённая копия 1.4.0 (2) проверена заново")));
    // The one announcement is from the first download. Finding the copy again in the background
    // does not repeat it.
    EXPECT_TRUE(world.announced.size() == 1);

    // Damaged in the cache: deleted, reported and downloaded again.
    QFile file(cached);
    // ReadWrite keeps the existing contents, so only the byte at 1836 is overwritten and the file
    // keeps its length.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(1536 + 300);
    file.write("!");
    // Closing flushes the changed byte to disk before the new download object reads the file.
    file.close();
    SetUp();
    prepareAndWait(word(2), UpdateTrigger::background);
    EXPECT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    EXPECT_EQ(server.requestCount(), requests + 1);
    EXPECT_TRUE(world.journal.contains(
        QStringLiteral("ОТКАЗ обновления: сохранённая копия 2 не прошла проверку - подпись не прошла, качаю заново")));
    ASSERT_FALSE(world.warnings.isEmpty());
    // The warning names the cache as its trigger, although the preparation that found the damage
    // was a background one.
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("trigger")), QStringLiteral("cache"));
}

TEST_F(UpdateDownloadTest, AnAddressThatIsNotHttpsIsNoLink) {
    UpdateWord offer = word(2);
    offer.download = QStringLiteral("http://updates.example/SORVEL.sorvelpkg");
    prepareAndWait(offer, UpdateTrigger::button);
    EXPECT_EQ(download->phase().failure->which(), UpdateFailure::Case::noLink);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdateDownloadTest, ANetworkFailureInTheBackgroundIsSoftAndOnTheButtonAFailure) {
    UpdateWord offer = word(2);
    // Nothing is expected to listen on port 1 of the loopback address, so the address is accepted
    // and the transfer itself fails.
    offer.download = QStringLiteral("http://127.0.0.1:1/SORVEL.sorvelpkg");
    prepareAndWait(offer, UpdateTrigger::background);
    // A background failure goes back to idle, and the line then shows the caller's own text again,
    // as if nothing had been tried.
    EXPECT_EQ(download->phase().which, UpdateDownload::Phase::Case::idle);
    EXPECT_EQ(download->line(UpdateStand::fine(), QStringLiteral("Версия свежая")).text, QStringLiteral("Версия свежая"));
    EXPECT_TRUE(world.announced.isEmpty());
    prepareAndWait(offer, UpdateTrigger::button);
    EXPECT_EQ(download->phase().failure->which(), UpdateFailure::Case::transport);
    // Only the failure that the user asked for by button leaves an offer to retry.
    EXPECT_EQ(download->line(UpdateStand::fine(), {}).offer, UpdateDownload::Offer::retry);
}

// The status line by phase.
TEST_F(UpdateDownloadTest, TheLineFollowsThePhase) {
    UpdateWord named = word(2);
    named.latestName = QStringLiteral("1.4.0");
    UpdateStand newer{UpdateStand::Case::newer, named};
    EXPECT_EQ(download->line(newer, QStringLiteral("Есть свежее")).text, QStringLiteral("Есть свежее"));
    // In the idle phase the offer follows the stand: a newer version can be downloaded, and a fine
    // one offers nothing.
    EXPECT_EQ(download->line(newer, {}).offer, UpdateDownload::Offer::download);
    EXPECT_EQ(download->line(UpdateStand::fine(), {}).offer, std::nullopt);

    // Qt reports a transfer's progress at most every so often: the transfer here reports an eighth,
    // then fails a moment later.
    UpdateDownload::Bindings bindings = world.downloadBindings();
    bindings.currentBuild = [] { return 1; };
    bindings.installer = UpdateInstaller::refusing();
    // These bindings leave the inspection as the world provides it. The stub throws before it has
    // a file to hand over, so the inspection is never reached.
    bindings.package.download = [](QString, UpdateProgress progress) -> QCoro::Task<QString> {
        progress(0.125);
        // The pause holds the transfer at its first fraction long enough for the test to see it.
        // Without it the phase would go straight on to the failure.
        auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(300));
        co_await std::move(sleeping);
        throw UpdateFailure::transport(-1005);
    };
    download = std::make_unique<UpdateDownload>(std::move(bindings));
    download->prepare(named, UpdateTrigger::button);
    ASSERT_TRUE(waitUntil([&] { return download->phase().fraction.has_value(); }));
    // An eighth is 12.5 percent and is shown rounded up as 13. The name comes from the offer's
    // latestName, since there is no package to read it from yet.
    EXPECT_EQ(download->line(newer, {}).text, QStringLiteral("Скачиваю 1.4.0 · 13 %"));
    EXPECT_EQ(download->line(newer, {}).offer, UpdateDownload::Offer::downloading);
    ASSERT_TRUE(waitUntil([&] { return !download->working(); }));
    // The code thrown by the stub has to come through unchanged, because the second sentence is
    // looked up by it.
    EXPECT_EQ(download->line(newer, {}).text,
              QStringLiteral("Обновление не скачалось. ") + api::APIErrorPresentation::transportMessageForCode(-1005));
}

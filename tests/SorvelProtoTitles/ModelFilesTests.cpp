// The local model's files: downloaded from the loopback mirror, proven against its digests,
// remembered in ".verified.json", used in place from LM Studio's folders.

#include "LocalModelFixture.h"
#include "SorvelProto/LocalModel/VerifiedModelFiles.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

namespace sorvel::test {
namespace {

using proto::LocalModel;
using proto::VerifiedModelFiles;

class ModelFilesTest : public LocalModelTest {
protected:
    // Reads through a new object on each call, so the answer comes from the cache file and not
    // from marks a running model may hold.
    [[nodiscard]] VerifiedModelFiles::Marks marks() const {
        return VerifiedModelFiles(modelsFolder()).read();
    }
    [[nodiscard]] int fileRequests(const char* name) const {
        return mirrorRequests(QStringLiteral("/files/") + QLatin1String(name));
    }
    // What the models folder holds besides its lock files.
    [[nodiscard]] QStringList modelsEntries() const {
        // AllEntries lists folders too, so a leftover staging folder would show, and Hidden is
        // needed to see ".verified.json". The sort is by character code: '.' comes before 'Q', and
        // 'Q' before 'm'.
        QStringList entries;
        for (const QString& name :
             QDir(modelsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!name.endsWith(QStringLiteral(".lock"))) entries.append(name);
        entries.sort();
        return entries;
    }
    // Returns void because ASSERT_EQ can only be used in such a function; a failure ends this
    // helper, not the calling test.
    static void moveModificationTime(const QString& path, int seconds) {
        // utime takes whole seconds, so the fraction is lost: with a shift of 5, a file at 100.7 s
        // ends up at 105 s. The contents and size stay as they were.
        const qint64 now = QFileInfo(path).lastModified().toSecsSinceEpoch() + seconds;
        const utimbuf times{time_t(now), time_t(now)};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    // Fails the test unless the request fails with noModel.
    static void expectNoModel(LocalModel& model, bool vision) {
        try {
            runTask(model.port(vision));
            // Reached only when port() gives a result. An exception of another type passes through
            // this helper and fails the test by itself.
            ADD_FAILURE() << "started";
        } catch (const proto::LocalModelFailure& failure) {
            EXPECT_EQ(failure, proto::LocalModelFailure::noModel());
        }
    }
};

TEST_F(ModelFilesTest, AFreshHomeDownloadsBothFilesAndALaterRunNeedsNoMirror) {
    // 4 + 1999995 bytes is 1999999, one short of two million. The journal line below expects "1
    // МБ", so the size is cut down and not rounded.
    modelBytes = QByteArray("GGUF") + QByteArray(1999995, 'm');
    // The entry carries the size and digest of the bytes, so it is rebuilt after they change, and
    // the manifest is published only after that.
    modelEntry = mirror.file(QStringLiteral("model"), QStringLiteral("/files/Qwen3.5-2B-Q4_K_M.gguf"),
                             modelBytes, QStringLiteral("file"));
    publishManifest();
    std::vector<LocalModel::Phase> phases;
    {
        LocalModel model(environment());
        // The list is declared outside the block, so it outlives the model whose signal writes to
        // it.
        QObject::connect(&model, &LocalModel::phaseChanged, &model, [&] { phases.push_back(model.phase()); });
        const LocalModel::Lease lease = runTask(model.port(true));
        EXPECT_EQ(argvOf(events("start").at(0)), expectedArgv(modelPath(), lease.port(), visionPath()));
        EXPECT_EQ(phases.front(), LocalModel::Phase::downloading(0));
        EXPECT_EQ(phases.back(), LocalModel::Phase::ready(lease.port()));
        EXPECT_EQ(
            journal(QStringLiteral("своя модель:")),
            (QStringList{
                QStringLiteral("действие · своя модель: качаю Qwen3.5-2B-Q4_K_M.gguf с зеркала"),
                QStringLiteral("состояние · своя модель: скачана, 1 МБ"),
                QStringLiteral("действие · своя модель: качаю mmproj-F16.gguf с зеркала"),
                QStringLiteral("состояние · своя модель: скачана, 0 МБ"),
                QStringLiteral("состояние · своя модель: движок поднят на порту %1").arg(lease.port())}));
    }
    EXPECT_EQ(readFile(modelPath()), modelBytes);
    EXPECT_EQ(readFile(visionPath()), visionBytes);
    EXPECT_EQ(modelsEntries(),
              (QStringList{QStringLiteral(".verified.json"), QLatin1String(LocalModel::modelFile),
                           QLatin1String(LocalModel::visionFile)}))
        << "no staging folder is left";

    // The cache as the other flavour and a later run read it.
    const nlohmann::json cache =
        nlohmann::json::parse(readFile(modelsFolder() + QStringLiteral("/.verified.json")).toStdString());
    // Stops here if the count is wrong, before at() throws on a missing key.
    ASSERT_EQ(cache.size(), 2u);
    const struct {
        QString path;
        const LoopbackMirror::File& entry;
    } files[] = {{modelPath(), modelEntry}, {visionPath(), visionEntry}};
    for (const auto& file : files) {
        const nlohmann::json& mark = cache.at(file.path.toStdString());
        EXPECT_EQ(mark.at("sha256"), file.entry.sha256.toStdString());
        EXPECT_EQ(mark.at("size"), file.entry.size);
        // Milliseconds become seconds with a fraction before the offset is taken away:
        // 978307201500 ms gives 1.5. Integer division would lose the half second.
        const double modified =
            double(QFileInfo(file.path).lastModified().toMSecsSinceEpoch()) / 1000.0 - 978307200.0;
        EXPECT_NEAR(mark.at("modified").get<double>(), modified, 0.001);
    }

    // Counts every request, not only those for files, so fetching the manifest again would fail
    // the check as well.
    const int requests = mirror.server().requestCount();
    // A second object shares nothing in memory with the first; what it knows about the files it
    // has to read from disk.
    LocalModel later(environment());
    runTask(later.port(true));
    EXPECT_EQ(mirror.server().requestCount(), requests) << "remembered files need no network";
}

TEST_F(ModelFilesTest, AnLmStudioCopyThatMatchesIsUsedWhereItLies) {
    for (const char* folder : {"/.lmstudio/models", "/.cache/lm-studio/models"}) {
        SCOPED_TRACE(folder);
        const QString copy = home.path() + QLatin1String(folder) +
                             QStringLiteral("/unsloth/Qwen3.5-2B-GGUF/") +
                             QLatin1String(LocalModel::modelFile);
        writeFile(copy, modelBytes);
        {
            LocalModel model(environment());
            const LocalModel::Lease lease = runTask(model.port(false));
            // The last start is taken because each folder in the loop starts an engine of its own.
            EXPECT_EQ(argvOf(events("start").back()), expectedArgv(copy, lease.port()));
        }
        EXPECT_EQ(modelsEntries(), QStringList{QStringLiteral(".verified.json")}) << "nothing copied";
        // The mark is keyed by the copy's full path, though the cache itself lies in the models
        // folder.
        EXPECT_EQ(marks().count(copy), 1u);
        EXPECT_EQ(fileRequests(LocalModel::modelFile), 0);
        // Both removals reset the state for the next folder: a copy left here could be found
        // instead of the next one, and an old cache would hide that none was written.
        QFile::remove(copy);
        QFile::remove(modelsFolder() + QStringLiteral("/.verified.json"));
    }
}

TEST_F(ModelFilesTest, AChangedCopyIsHashedAgainAndAWrongOneIsReplacedByADownload) {
    rememberFiles();
    moveModificationTime(modelPath(), 5);
    {
        LocalModel model(environment());
        runTask(model.port(false));
    }
    EXPECT_EQ(mirrorRequests(QStringLiteral("/qwen/manifest.json")), 1) << "the digest is needed again";
    EXPECT_EQ(fileRequests(LocalModel::modelFile), 0) << "the copy still matches";
    EXPECT_TRUE(VerifiedModelFiles(modelsFolder()).isRemembered(modelPath())) << "its mark is refreshed";

    // Four bytes replace four, so the size cannot give the change away. The mark holds a time
    // moved 5 seconds ahead, so this write also leaves a different modification time.
    writeFile(modelPath(), QByteArray(modelBytes).replace(0, 4, "XXXX"));
    {
        LocalModel model(environment());
        runTask(model.port(false));
    }
    EXPECT_TRUE(journal().contains(QStringLiteral(
        "состояние · своя модель: копия Qwen3.5-2B-Q4_K_M.gguf не совпала с контрольной суммой")));
    // The count covers the whole test: none from the first half, one from this start.
    EXPECT_EQ(fileRequests(LocalModel::modelFile), 1);
    EXPECT_EQ(readFile(modelPath()), modelBytes);
}

// Fault mended: a remembered file was trusted whatever the manifest said, so a model replaced on
// the mirror was never fetched. Once the manifest is at hand its digest is compared too.
TEST_F(ModelFilesTest, AFileTheMirrorHasSinceReplacedIsFetchedOnceTheManifestIsAtHand) {
    const QByteArray older = QByteArray("GGUF older model");
    writeFile(modelPath(), older);
    // Must follow the write: the mark also records size and modification time, which come from the
    // file as it lies on disk.
    VerifiedModelFiles(modelsFolder()).remember(modelPath(), sha256Hex(older));
    LocalModel model(environment());
    // The projector is not there: its lookup brings the manifest.
    runTask(model.port(true));
    EXPECT_EQ(readFile(modelPath()), older) << "remembered, and no manifest was at hand yet";
    model.stop();
    // Asks the same object again, since the manifest came to it during the request for the
    // projector. A new one would not have been through that lookup.
    runTask(model.port(false));
    EXPECT_EQ(readFile(modelPath()), modelBytes);
    EXPECT_EQ(fileRequests(LocalModel::modelFile), 1);
}

TEST_F(ModelFilesTest, AFileThatCannotBeHadFailsTheStartWithItsReason) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* reason;
        const char* line;
    } cases[] = {
        {"the manifest does not load",
         [this] {
             mirror.publish(QStringLiteral("/qwen/manifest.json"), HttpResponse::empty(503));
             // A good copy that was never proven cannot be trusted offline.
             writeFile(modelPath(), modelBytes);
         },
         "описание модели не пришло", "ОТКАЗ · своя модель: манифест не пришёл - "},
        {"the mirror sends another file",
         [this] {
             // The manifest keeps the digest of the true bytes, and the length is unchanged, so
             // the contents alone are wrong.
             mirror.publish(QStringLiteral("/files/Qwen3.5-2B-Q4_K_M.gguf"),
                            QByteArray(modelBytes).replace(0, 4, "XXXX"));
         },
         "модель не скачалась", "ОТКАЗ · своя модель: зеркало не отдало model - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        LocalModel model(environment());
        expectNoModel(model, false);
        EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QString::fromUtf8(c.reason)));
        // Only the beginning is compared, as the text after the dash depends on the error.
        EXPECT_TRUE(journal(QStringLiteral("своя модель:")).last().startsWith(QString::fromUtf8(c.line)))
            << journal().last().toStdString();
        EXPECT_TRUE(events("start").isEmpty());
        // The cases share one home and mirror. The good copy written by the first case would
        // otherwise still lie there in the second, so folder, manifest and file are all put back.
        QDir(modelsFolder()).removeRecursively();
        publishManifest();
        mirror.publish(QStringLiteral("/files/Qwen3.5-2B-Q4_K_M.gguf"), modelBytes);
    }
}

TEST_F(ModelFilesTest, AManifestWithoutTheProjectorStillServesText) {
    publishManifest({modelEntry});
    LocalModel model(environment());
    expectNoModel(model, true);
    EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QStringLiteral("описание модели не пришло")));
    EXPECT_TRUE(journal().last().endsWith(QStringLiteral("В манифесте нет роли vision.")))
        << journal().last().toStdString();
    // The same object serves text after its failed request for vision; the expected arguments then
    // carry no projector path.
    const LocalModel::Lease lease = runTask(model.port(false));
    EXPECT_EQ(argvOf(events("start").at(0)), expectedArgv(modelPath(), lease.port()));
}

TEST(VerifiedModelFilesCache, AnUndecodableCacheIsEmptyAndTheNextWriteReplacesIt) {
    QTemporaryDir folder;
    const VerifiedModelFiles verified(folder.path());
    const QString file = folder.path() + QStringLiteral("/model.gguf");
    {
        // The block closes the file, which writes out the buffered bytes before remember() looks
        // at its size.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("GGUF");
    }
    // In turn: not JSON, an array instead of an object, missing fields, a digest that is a number,
    // a size that is a string, and a number too large for a double. decode() throws on each, while
    // read() turns the same bytes into an empty result.
    for (const char* bad : {"not json", "[]", R"({"/a":{}})", R"({"/a":{"sha256":1,"size":1,"modified":1}})",
                            R"({"/a":{"sha256":"ab","size":"1","modified":1}})",
                            R"({"/a":{"sha256":"ab","size":1,"modified":1e400}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(VerifiedModelFiles::decode(QByteArray(bad)), DecodingError);
        QFile cache(verified.cachePath());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cache.write(bad);
        cache.close();
        EXPECT_TRUE(verified.read().empty());
    }
    // The digest is recorded as given, without hashing the file: "AB" is not the digest of "GGUF",
    // yet the mark holds.
    verified.remember(file, QStringLiteral("AB"));
    const VerifiedModelFiles::Marks marks = verified.read();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.begin()->first, file);
    EXPECT_TRUE(verified.isRemembered(file));
    EXPECT_TRUE(verified.isRemembered(file, QStringLiteral("ab"))) << "digests compare without case";
    // An unchanged file is not enough once a digest is passed; it has to match the recorded one
    // too.
    EXPECT_FALSE(verified.isRemembered(file, QStringLiteral("cd")));
}

} // namespace
} // namespace sorvel::test

/*
 * Checks the model downloader against a loopback mirror, from reading the manifest through
 * fetching, verifying and unpacking to cancelling. A test publishes responses, stages into a
 * temporary parent folder and compares the staged paths or the error. Publishing a path again
 * replaces its response while the manifest keeps the old hash, which is how damaged downloads are
 * produced. Failed runs must leave the parent folder empty, and a successful one must do so after
 * discard.
 */
#include "LoopbackMirror.h"
#include "support/RunTask.h"
#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelModelMirror/ModelMirrorError.h"
#include "support/EventLoop.h"
#include "support/HttpStream.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvel;
using namespace sorvel::mirror;
using namespace sorvel::test;

namespace {

// Collects progress reports under a lock, so they may come from another thread. The callback keeps
// a pointer to the log, so the log must outlive the transfer. An empty optional records a report
// without a known fraction.
struct ProgressLog {
    std::mutex mutex;
    std::vector<std::optional<double>> values;
    ModelMirrorProgress callback() {
        return [this](std::optional<double> value) {
            std::lock_guard lock(mutex);
            values.push_back(value);
        };
    }
};

class DownloaderTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the mirror and the parent folder start out
    // empty.
    LoopbackMirror mirror;
    QTemporaryDir parent;
    ModelMirrorDownloader downloader = ModelMirrorDownloader::live(std::chrono::seconds(12));

    // Leaving out the roles stages every file of the platform, while an empty set selects none and
    // is an error. Failures come out as exceptions.
    StagedModel stage(const std::optional<QSet<QString>>& roles = std::nullopt,
                      ModelMirrorProgress progress = {}, std::stop_token stop = {}) {
        return runTask(downloader.stage(mirror.url("/m/manifest.json"), "m", roles, "linux-x64",
                                        parent.path(), progress, stop));
    }

    // Other exception types pass through to the test. If staging succeeds, the failure is recorded
    // and a substitute error returned, so the caller's comparison still has something to work on.
    ModelMirrorError stageError(const std::optional<QSet<QString>>& roles = std::nullopt) {
        try {
            stage(roles);
        } catch (const ModelMirrorError& error) {
            return error;
        }
        ADD_FAILURE() << "staging passed";
        return ModelMirrorError::installFailed({});
    }

    void publishManifest(const std::vector<LoopbackMirror::File>& files) {
        // The platform key must be the one stage asks for, or no file would be found.
        mirror.publish("/m/manifest.json", LoopbackMirror::manifest("m", {{"linux-x64", files}}));
    }

    QStringList leftovers() const {
        // Staging folders begin with a dot, so without the Hidden filter a forgotten one would go
        // unnoticed.
        return QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(DownloaderTest, ManifestResponsesMapToTheirErrors) {
    // Nothing is published yet, so the mirror answers 404; this check has to come first.
    EXPECT_EQ(stageError(), ModelMirrorError::badResponse(404));
    mirror.publish("/m/manifest.json", HttpResponse::text("<html>hello</html>", 200, "text/html"));
    // A 200 status is not enough: the body has to parse as a manifest.
    EXPECT_EQ(stageError().kind(), ModelMirrorError::Case::manifestUnsupported);

    // Nothing is expected to listen on port 1, so the connection itself fails. That must be told
    // apart from a server that answers badly.
    const auto closed = QUrl(QStringLiteral("http://127.0.0.1:1/manifest.json"));
    try {
        runTask(downloader.loadManifest(closed, {}));
        ADD_FAILURE();
    } catch (const ModelMirrorError& error) {
        EXPECT_EQ(error.kind(), ModelMirrorError::Case::manifestUnreachable);
    }

    // Manifest and archive are both valid here, so the refusals below come from the chosen roles
    // alone. An empty set and an unknown role give the same error.
    publishManifest({mirror.file("model", "/m/model.zip", makeZip({{"a/x", "1", {}}}), "archive")});
    EXPECT_EQ(stageError(QSet<QString>{}),
              ModelMirrorError::manifestUnsupported("Нужных файлов в манифесте нет."));
    EXPECT_EQ(stageError(QSet<QString>{"voice"}),
              ModelMirrorError::manifestUnsupported("Нужных файлов в манифесте нет."));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Fault mended: a 200 KB manifest nested deep enough ended the process during prepare, and a
// manifest body was read whatever its size. Both are now an unsupported manifest.
TEST_F(DownloaderTest, AHostileManifestIsRefused) {
    // The brackets add up to about 200,000 bytes, well under the 1,048,576-byte limit, so the
    // depth has to be what is refused.
    const QByteArray deep =
        R"({"schema":2,"model":"m","platforms":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    mirror.publish("/m/manifest.json", HttpResponse::json(deep));
    EXPECT_EQ(stageError().kind(), ModelMirrorError::Case::manifestUnsupported);

    // Valid JSON, padded past any manifest's size.
    QByteArray large = LoopbackMirror::manifest("m", {{"linux-x64", {}}});
    // Spaces after the opening brace leave the JSON valid. The padding alone is as long as the
    // limit, so the manifest's own bytes push it over.
    large.insert(1, QByteArray(ModelManifest::maximumBytes, ' '));
    mirror.publish("/m/manifest.json", HttpResponse::json(large));
    EXPECT_EQ(stageError(), ModelMirrorError::manifestUnsupported("Манифест больше 1048576 байт."));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloaderTest, StagesFilesAndArchivesWithWeightedProgress) {
    const QByteArray archive = makeZip({{"bundle/encoder.onnx", QByteArray(280, 'e'), {}}});
    const QByteArray plain(100, 'p');
    auto model = mirror.file("model", "/m/model.zip", archive, "archive");
    auto tokens = mirror.file("tokens", "/m/files/tokens.txt", plain, "file");
    // Hashes in a manifest may be written in upper case; the comparison must still match.
    tokens.sha256 = tokens.sha256.toUpper();
    publishManifest({model, tokens});

    ProgressLog log;
    const StagedModel staged = stage(std::nullopt, log.callback());
    // For an archive the path is the folder inside it, bundle; for a plain file it is the file
    // named at the end of its URL. Both lie below a folder named after the role.
    EXPECT_EQ(*staged["model"], staged.directoryPath + QStringLiteral("/model/bundle"));
    EXPECT_EQ(*staged["tokens"], staged.directoryPath + QStringLiteral("/tokens/tokens.txt"));
    EXPECT_FALSE(staged["other"].has_value());
    EXPECT_EQ(readFile(*staged["tokens"]), plain);
    EXPECT_TRUE(
        QFileInfo(staged.directoryPath).fileName().startsWith(QStringLiteral(".sorvel-model-mirror-")));
    // Just the two role folders may remain, so the downloaded zip must be gone by now.
    EXPECT_EQ(QDir(staged.directoryPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"model", "tokens"}));

    // Files weigh by their download size, not their unpacked size. If the archive took 400 bytes
    // beside the 100-byte file, the split would be 400 / 500 = 0.8, and that value must be among
    // the reports.
    const double split = double(archive.size()) / double(archive.size() + plain.size());
    std::vector<double> numbers;
    for (const auto& value : log.values) {
        // Both lengths are known here, so each report must carry a fraction.
        ASSERT_TRUE(value.has_value());
        numbers.push_back(*value);
    }
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_NE(
        std::find_if(numbers.begin(), numbers.end(), [&](double v) { return std::abs(v - split) < 1e-9; }),
        numbers.end());
    // Guards the two lookups below: with fewer than two reports, size() - 2 would wrap around.
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_DOUBLE_EQ(numbers[numbers.size() - 1], 1.0);
    // The run ends on 1.0 twice, so a listener has to accept a repeated final value.
    EXPECT_DOUBLE_EQ(numbers[numbers.size() - 2], 1.0);
    // The staged folder stays until the caller discards it; the downloader does not clean up after
    // a success.
    staged.discard();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloaderTest, UnknownLengthReportsNoFraction) {
    const QByteArray plain(64, 'p');
    auto tokens = mirror.file("tokens", "/m/tokens.txt", plain, "file");
    HttpResponse chunked;
    // A chunked response carries no Content-Length, so the transfer does not announce its total.
    chunked.asChunked();
    chunked.withChunk(plain.left(32)).withChunk(plain.mid(32), std::chrono::milliseconds(100));
    // Replaces the response that mirror.file published, while the hash in the manifest still fits
    // the 64 bytes sent in two halves.
    mirror.publish("/m/tokens.txt", chunked);
    publishManifest({tokens});
    ProgressLog log;
    stage(std::nullopt, log.callback()).discard();
    ASSERT_FALSE(log.values.empty());
    EXPECT_TRUE(std::any_of(log.values.begin(), log.values.end(), [](auto v) { return !v.has_value(); }));
    // The last report is a full 1.0 even though earlier ones had no fraction.
    EXPECT_EQ(log.values.back(), std::optional<double>(1.0));
}

TEST_F(DownloaderTest, BadFilesInstallNothing) {
    const QByteArray archive = makeZip({{"bundle/encoder.onnx", QByteArray(500, 'e'), {}}});
    auto model = mirror.file("model", "/m/model.zip", archive, "archive");

    // The manifest entry was made from the good archive, so replacing the response leaves its hash
    // and size unchanged.
    mirror.publish("/m/model.zip", HttpResponse::empty(500));
    publishManifest({model});
    EXPECT_EQ(stageError(), ModelMirrorError::badResponse(500));
    EXPECT_TRUE(leftovers().isEmpty());

    // The HTTP response is complete in itself, merely 10 bytes shorter than promised, so the
    // checksum is what has to catch it.
    mirror.publish("/m/model.zip", archive.left(archive.size() - 10));
    const auto truncated = stageError();
    EXPECT_EQ(truncated.kind(), ModelMirrorError::Case::checksumMismatch);
    // The error carries the hash of the bytes that arrived, not the expected one.
    EXPECT_EQ(truncated.actual(), sha256Hex(archive.left(archive.size() - 10)));
    EXPECT_TRUE(leftovers().isEmpty());

    // A body longer than the manifest says is cut one byte past it, so it never matches.
    mirror.publish("/m/model.zip", archive + QByteArray(1 << 20, 'x'));
    const auto oversized = stageError();
    EXPECT_EQ(oversized.kind(), ModelMirrorError::Case::checksumMismatch);
    // The hash shows where reading stopped: one of the 1,048,576 extra bytes was taken, enough to
    // prove the body too long.
    EXPECT_EQ(oversized.actual(), sha256Hex(archive + QByteArray(1, 'x')));
    EXPECT_TRUE(leftovers().isEmpty());

    // The good archive is back, so the next refusal can come only from the manifest entry.
    mirror.publish("/m/model.zip", archive);
    auto hostile = model;
    // A role becomes a folder name under the staging folder, so one with ".." would lead out of
    // it.
    hostile.role = "../outside";
    publishManifest({hostile});
    EXPECT_EQ(stageError().kind(), ModelMirrorError::Case::manifestUnsupported);
    // A URL ending in a slash gives a plain file no name to be stored under.
    auto nameless = mirror.file("tokens", "/m/dir/", "x", "file");
    publishManifest({nameless});
    EXPECT_EQ(stageError().kind(), ModelMirrorError::Case::manifestUnsupported);

    // The manifest is made from this very zip, so its checksum matches and the entry name is what
    // unpacking must reject.
    const QByteArray slip = makeZip({{"../evil.txt", "evil", {}}});
    publishManifest({mirror.file("model", "/m/slip.zip", slip, "archive")});
    EXPECT_EQ(stageError().kind(), ModelMirrorError::Case::archiveBroken);
    EXPECT_TRUE(leftovers().isEmpty());
    // Looks in the parent, one level above the staging folder, where an entry climbing out of it
    // would land.
    EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/evil.txt")));
}

TEST_F(DownloaderTest, CancellingAStalledTransferRemovesEverything) {
    auto model = mirror.file("model", "/m/model.zip", QByteArray(1000, 'm'), "archive");
    auto stream = std::make_shared<HttpStream>();
    HttpResponse stalled;
    // Promises 1000 bytes and sends 10. The length is set by hand, with the automatic header off,
    // because the body is shorter than what it announces.
    stalled.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1000")));
    stalled.contentLength = false;
    stalled.body.append(HttpResponse::Chunk{QByteArray(10, 'm'), {}});
    stalled.stream = stream;
    mirror.publish("/m/model.zip", stalled);
    publishManifest({model});

    std::stop_source stop;
    ProgressLog log;
    // The task is kept rather than run to its end, so the test can act in the middle. QCoro tasks
    // start at once, so the requests go out before it is awaited.
    auto task = downloader.stage(mirror.url("/m/manifest.json"), "m", std::nullopt, "linux-x64",
                                 parent.path(), log.callback(), stop.get_token());
    // The first request is the manifest and the second the archive, so the transfer has begun once
    // both are in.
    ASSERT_TRUE(mirror.server().waitForRequests(2));
    ASSERT_TRUE(stream->waitUntilAttached());
    // Keeps the event loop running for a moment, so the first 10 bytes can arrive before the stop.
    spin(std::chrono::milliseconds(100));
    stop.request_stop();
    try {
        runTask(std::move(task));
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_TRUE(ModelArchiveDownload::isCancelledError(error)) << error.what();
    }
    // Closed after the check, so the task ended because of the stop and not because the server
    // hung up.
    stream->finish();
    EXPECT_TRUE(leftovers().isEmpty());

    // A token that is already stopped must make staging throw as well, not just one stopped during
    // a transfer.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(stage(std::nullopt, {}, early.get_token()), ForeignError);
}

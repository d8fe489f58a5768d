/*
 * Gives one test a small world of its own: an install tree with the llama-server double linked in,
 * a loopback mirror with a manifest and two small files, and two plain files through which test
 * and double talk. The constructor publishes the paths of those files as environment variables, so
 * a server started later finds them. The double appends JSON lines to the record, which events()
 * parses back, and takes chat answers out of the replies, which reply() writes. environment()
 * binds this state into the settings of a LocalModel; it copies timings at that moment, so change
 * them first, while ports is read at the moment of a draw.
 */
#include "LocalModelFixture.h"

#include "SorvelModelMirror/ModelMirrorPlatform.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/LocalModel/LocalModelEngine.h"
#include "SorvelProto/LocalModel/LocalModelMirror.h"
#include "SorvelProto/LocalModel/VerifiedModelFiles.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

// The kind is part of the bytes, so the two files differ in content and in hash, and both come out
// the same on every run. The filler follows from the position: "GGUFmodel" is 9 bytes long, so the
// first filler byte is 'a' + 9, a 'j'. A size below the prefix leaves the prefix whole.
QByteArray standInModel(const char* kind, int size) {
    QByteArray bytes = QByteArray("GGUF") + kind;
    while (bytes.size() < size)
        bytes += char('a' + bytes.size() % 26);
    return bytes;
}

} // namespace

QString llamaServerDouble() {
    return buildDirectory() + QStringLiteral("/tests/llama-server-double/llama-server");
}

LocalModelTest::LocalModelTest()
    : installTree(home.path() + QStringLiteral("/install"))
    , recordPath(home.path() + QStringLiteral("/llama-record.jsonl"))
    , repliesPath(home.path() + QStringLiteral("/llama-replies.txt"))
    , modelBytes(standInModel("model", 4096))
    , visionBytes(standInModel("vision", 2048)) {
    // QFile::link makes no folders, so the path has to exist first.
    QDir().mkpath(installTree + QStringLiteral("/libexec/sorvel"));
    QFile::link(llamaServerDouble(), installTree + QStringLiteral("/libexec/sorvel/llama-server"));
    variables.set("LLAMA_DOUBLE_RECORD", recordPath.toStdString());
    variables.set("LLAMA_DOUBLE_REPLIES", repliesPath.toStdString());
    // Leaves an empty script, with which the double answers chat requests with its built-in title.
    reply({});
    // Both entries have to be filled before publishManifest(), which puts them in the manifest;
    // their sha256 serves rememberFiles() later.
    modelEntry = mirror.file(QStringLiteral("model"), QStringLiteral("/files/Qwen3.5-2B-Q4_K_M.gguf"),
                             modelBytes, QStringLiteral("file"));
    visionEntry = mirror.file(QStringLiteral("vision"), QStringLiteral("/files/mmproj-F16.gguf"), visionBytes,
                              QStringLiteral("file"));
    publishManifest();
    // The manifest's address as a user (or the test build) would set it.
    UserDefaults::standard()->setValue(QLatin1String(proto::LocalModelMirror::manifestKey),
                                       mirror.url(QStringLiteral("/qwen/manifest.json")).toString());
    timings.probeWait = std::chrono::milliseconds(50);
    timings.probes = 100;
}

// Draws at random and claims the port through a lock file. The lock belongs to the open
// descriptor, so a second draw of the same port fails within this process too, and two
// reservations of one test differ. The kernel drops the lock when the process ends, however it
// ends. It says nothing of programs that don't take these locks.
int LocalModelTest::reservePort() {
    for (int tries = 0; tries < 1000; ++tries) {
        const int port = proto::LocalModel::firstPort +
                         int(QRandomGenerator::global()->bounded(proto::LocalModel::portCount));
        const QByteArray lock =
            QByteArray("/tmp/sorvel-llama-test-port-") + QByteArray::number(port) + ".lock";
        // Without O_CLOEXEC a started server would inherit the descriptor and hold the port's lock
        // past the end of the test.
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Kept open until the destructor: closing it gives the port up.
        m_portLocks.push_back(fd);
        return port;
    }
    // A fatal assertion cannot be used in a function that returns a value, so the test is marked
    // as failed and goes on with a port that is not locked.
    ADD_FAILURE() << "no port of the range is free of other tests";
    return proto::LocalModel::firstPort;
}

LocalModelTest::~LocalModelTest() {
    for (const int fd : m_portLocks)
        ::close(fd);
    if (!HasFailure()) return;
    for (const nlohmann::json& event : events())
        std::fprintf(stderr, "llama-server stand-in: %s\n", event.dump().c_str());
}

void LocalModelTest::publishManifest(const std::vector<LoopbackMirror::File>& files) {
    mirror.publish(QStringLiteral("/qwen/manifest.json"),
                   LoopbackMirror::manifest(QLatin1String(proto::LocalModelMirror::model),
                                            {{QLatin1String(mirror::ModelMirrorPlatform::current), files}}));
}

void LocalModelTest::publishManifest() {
    publishManifest({modelEntry, visionEntry});
}

// Starts from the live settings, so whatever is not set here stays as in the application. The port
// lambda holds this fixture, so a model made from the result must not outlive it.
proto::LocalModel::Environment LocalModelTest::environment() {
    proto::LocalModel::Environment environment = proto::LocalModel::Environment::live();
    environment.clock = manual.clock();
    const QString tree = installTree;
    // The empty last list leaves no PATH folders to search, so a llama-server installed on the
    // machine is not picked up.
    environment.engine = [tree] {
        return proto::LocalModelEngine{tree, tree + QStringLiteral("/share/sorvel"), {}}.find();
    };
    environment.sharedDirectory = sharedFolder();
    environment.home = home.path();
    // With ports = {a, b} the first two draws give a and b, the third a reserved port.
    environment.drawPort = [this] {
        if (ports.empty()) return reservePort();
        const int port = ports.front();
        ports.pop_front();
        return port;
    };
    environment.timings = timings;
    return environment;
}

QString LocalModelTest::sharedFolder() const {
    return home.dataHome() + QStringLiteral("/Sorvel");
}

QList<nlohmann::json> LocalModelTest::events(const std::string& event) const {
    QList<nlohmann::json> found;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // Parsing without exceptions: a line read while it is still being written is discarded and
        // turns up whole at a later call.
        nlohmann::json parsed = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (!parsed.is_discarded() && (event.empty() || parsed.value("event", "") == event))
            found.append(std::move(parsed));
    }
    return found;
}

// Counts from the start of the record, not from this call, so an event written earlier satisfies
// it at once.
bool LocalModelTest::waitForEvents(const std::string& event, int count, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return events(event).size() >= count; }, timeout);
}

void LocalModelTest::reply(const QStringList& lines) const {
    QFile file(repliesPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
}

// One line of the double's script, split there at the first space into status and body. dump()
// escapes line breaks in the content, so the answer stays on one line.
QString LocalModelTest::answer(const QString& content) {
    nlohmann::json choice;
    choice["index"] = 0;
    choice["message"] = {{"role", "assistant"}, {"content", content.toStdString()}};
    nlohmann::json body;
    body["choices"] = nlohmann::json::array({choice});
    return QStringLiteral("200 ") + QString::fromStdString(body.dump());
}

QStringList LocalModelTest::journal() const {
    QFile file(proto::Trace::filePath());
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    // Section 1 onwards drops the time: "time · состояние · своя модель: x" becomes "состояние ·
    // своя модель: x".
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(line.section(QStringLiteral(" · "), 1));
    return lines;
}

QStringList LocalModelTest::journal(const QString& prefix) const {
    QStringList found;
    // The prefix is held against the text after the level, but the line is returned with its
    // level.
    for (const QString& line : journal())
        if (line.section(QStringLiteral(" · "), 1).startsWith(prefix)) found.append(line);
    return found;
}

int LocalModelTest::mirrorRequests(const QString& path) const {
    int count = 0;
    for (const HttpRequest& request : const_cast<LoopbackMirror&>(mirror).server().requests())
        if (request.path() == path.toUtf8()) ++count;
    return count;
}

// Signal 0 sends nothing and asks whether the process exists. Zero and negative numbers are turned
// away first, as kill() takes them for process groups.
bool LocalModelTest::processRuns(qint64 pid) {
    // A zombie has no executable any more; our own children are reaped by QProcess.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0 && QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
           !QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).isEmpty();
}

void LocalModelTest::writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves this function, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

void LocalModelTest::rememberFiles() {
    writeFile(modelPath(), modelBytes);
    writeFile(visionPath(), visionBytes);
    const proto::VerifiedModelFiles verified(modelsFolder());
    verified.remember(modelPath(), modelEntry.sha256);
    verified.remember(visionPath(), visionEntry.sha256);
}

QString LocalModelTest::modelPath() const {
    return modelsFolder() + QLatin1Char('/') + QLatin1String(proto::LocalModel::modelFile);
}

QString LocalModelTest::visionPath() const {
    return modelsFolder() + QLatin1Char('/') + QLatin1String(proto::LocalModel::visionFile);
}

// Has to agree with the double, which exits with 2 unless it gets these 11 arguments in this
// order, or 13 with the projector. The program's name is left out, as in the double's record; the
// port is at index 3.
std::vector<std::string> LocalModelTest::expectedArgv(const QString& model, int port,
                                                      const std::optional<QString>& projector) {
    std::vector<std::string> argv{
        "--model", model.toStdString(), "--port", std::to_string(port), "--host", "127.0.0.1", "--ctx-size",
        "8192",    "--parallel",        "1",      "--log-disable"};
    if (projector) {
        argv.push_back("--mmproj");
        argv.push_back(projector->toStdString());
    }
    return argv;
}

} // namespace sorvel::test

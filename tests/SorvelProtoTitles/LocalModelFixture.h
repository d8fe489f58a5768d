#pragma once

#include "LoopbackMirror.h"
#include "SorvelProto/LocalModel/LocalModel.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <nlohmann/json.hpp>

namespace sorvel::test {

// The built llama-server stand-in.
QString llamaServerDouble();

// A home of its own with an install tree holding the stand-in as libexec/sorvel/llama-server, a
// loopback model mirror serving the manifest and two small model files, a manual clock, and the
// stand-in's record and replies files.
class LocalModelTest : public HomeTest {
protected:
    LocalModelTest();
    // A failed test shows what the stand-ins recorded.
    ~LocalModelTest() override;

    // The model's surroundings in this home: the engine in the install tree, the mirror's manifest.
    [[nodiscard]] proto::LocalModel::Environment environment();
    // The manifest served, with the files given (both by default).
    void publishManifest(const std::vector<LoopbackMirror::File>& files);
    void publishManifest();

    // What the stand-ins recorded, in order; with an event name, only those.
    [[nodiscard]] QList<nlohmann::json> events(const std::string& event = {}) const;
    bool waitForEvents(const std::string& event, int count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The scripted chat answers, one a line.
    void reply(const QStringList& lines) const;
    static QString answer(const QString& content);
    // Journal lines without their time.
    [[nodiscard]] QStringList journal() const;
    [[nodiscard]] QStringList journal(const QString& prefix) const;
    // Requests the mirror answered for these paths.
    [[nodiscard]] int mirrorRequests(const QString& path) const;
    [[nodiscard]] QString sharedFolder() const;
    [[nodiscard]] QString modelsFolder() const { return sharedFolder() + QStringLiteral("/Models"); }
    static bool processRuns(qint64 pid);

    // Writes the bytes to the path, making its folder.
    static void writeFile(const QString& path, const QByteArray& bytes);
    // Both model files in our own folder and proven, so a start needs no mirror.
    void rememberFiles();
    [[nodiscard]] QString modelPath() const;
    [[nodiscard]] QString visionPath() const;
    static std::vector<std::string> argvOf(const nlohmann::json& start) { return start["argv"]; }
    // The command line a server is started with.
    static std::vector<std::string> expectedArgv(const QString& model, int port,
                                                 const std::optional<QString>& projector = std::nullopt);

    ManualClock manual;
    LoopbackMirror mirror;
    ScopedEnvironment variables;
    QString installTree;
    QString recordPath;
    QString repliesPath;
    QByteArray modelBytes;
    QByteArray visionBytes;
    LoopbackMirror::File modelEntry;
    LoopbackMirror::File visionEntry;
    // A port of the range that no other test process uses while this test runs (the tests run in
    // parallel; the port check of the code under test cannot see a port another test is about
    // to take).
    int reservePort();

    // Ports handed out before reserved ones, in order.
    std::deque<int> ports;
    proto::LocalModel::Timings timings;

private:
    std::vector<int> m_portLocks;
};

} // namespace sorvel::test

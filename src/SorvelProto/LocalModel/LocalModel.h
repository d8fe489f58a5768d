#pragma once

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/LocalModel/LocalModelFailure.h"
#include "SorvelProto/LocalModel/LocalModelMirror.h"
#include "SorvelProto/LocalModel/LocalModelPhase.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace sorvel::proto {

// The application's local language model: one llama-server child process serving HTTP on
// 127.0.0.1, started by the first caller of port() and shared by every later one, stopped after
// two idle minutes, at quit, or when a caller needs image input the running server lacks. Its
// model files are found, proven or downloaded first (LocalModelFiles.cpp). Each start gets a key
// of its own, given through the environment (never the command line, which every local process
// can read), and a server that answers without it is not used. Main thread only.
class LocalModel : public QObject {
    Q_OBJECT
    // A model file is being downloaded: the updater holds back meanwhile.
    Q_PROPERTY(bool downloading READ downloading NOTIFY phaseChanged)

public:
    using Phase = LocalModelPhase;
    using Failure = LocalModelFailure;

    struct Timings {
        std::chrono::milliseconds probeWait{500};
        std::chrono::milliseconds probeTimeout{2000};
        int probes = 60;
        std::chrono::milliseconds idleCheck{15000};
        std::chrono::milliseconds idleLimit{120000};
        // From SIGTERM to SIGKILL for a server that does not end.
        std::chrono::milliseconds killGrace{5000};
        // How long quitting waits for servers to end.
        std::chrono::milliseconds quitWait{2000};
    };

    // What the server and its files take from their surroundings, so a test lays its own.
    struct Environment {
        // Idle checks and the kill grace run on it.
        Clock clock;
        std::function<std::optional<QString>()> engine;
        // The folder both flavours share; the model files lie in its "Models".
        QString sharedDirectory;
        // Where LM Studio keeps its copies.
        QString home;
        std::function<QUrl()> manifestURL;
        mirror::ModelMirrorDownloader downloader;
        // A port from 8720 to 8790.
        std::function<int()> drawPort;
        Timings timings;

        static Environment live();
    };

    // The port of a running server, held from port() to the end of the exchange that uses it:
    // while any lease is held the server is neither stopped for idleness nor relaunched for
    // images, and its release counts as the server's last use.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        [[nodiscard]] int port() const { return m_port; }
        // The server's key, for "Authorization: Bearer <key>".
        [[nodiscard]] const QByteArray& key() const { return m_key; }

    private:
        friend class LocalModel;
        Lease(LocalModel* model, int port, QByteArray key);
        void release();

        QPointer<LocalModel> m_model;
        int m_port = 0;
        QByteArray m_key;
    };

    static constexpr int firstPort = 8720;
    static constexpr int portCount = 71;
    static constexpr const char* modelFile = "Qwen3.5-2B-Q4_K_M.gguf";
    static constexpr const char* visionFile = "mmproj-F16.gguf";

    explicit LocalModel(Environment environment = Environment::live(), QObject* parent = nullptr);
    ~LocalModel() override;

    // Made on first use: ends servers an earlier run left behind, and stops its own at quit.
    static LocalModel& shared();

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] bool downloading() const { return m_phase.is(Phase::Case::downloading); }
    // The last launched server was given the vision projector.
    [[nodiscard]] bool seeing() const { return m_seeing; }
    [[nodiscard]] int leases() const { return m_leases; }
    // The server process held now, if any.
    [[nodiscard]] std::optional<qint64> serverProcessID() const;

    // A running server's port, starting one when there is none; with vision, one given the
    // projector. Fails with Failure or with the error of launching the process.
    [[nodiscard]] QCoro::Task<Lease> port(bool vision);
    // Ends the idle watch and the server (SIGTERM now, SIGKILL if it has not ended by the grace).
    void stop();
    // stop(), then waits up to the quit time for every server to end, killing what remains.
    void shutDown();

    // Ends the servers of this user whose marked application no longer runs; journals the count.
    static int sweepOrphans();

    // The three places of each file, in the order they are tried: our own, then LM Studio's two.
    [[nodiscard]] QStringList modelPlaces() const;
    [[nodiscard]] QStringList visionPlaces() const;
    [[nodiscard]] QString modelsFolder() const;

Q_SIGNALS:
    void phaseChanged();

private:
    struct Startup {
        async::Event done;
        int port = 0;
        std::exception_ptr error;
    };
    enum class Launch { ready, notOurs };

    [[nodiscard]] QCoro::Task<> runStartup(std::shared_ptr<Startup> startup, bool vision);
    [[nodiscard]] QCoro::Task<int> start(bool vision);
    [[nodiscard]] QCoro::Task<Launch> launch(QString engine, QStringList arguments, int port);
    [[nodiscard]] QProcess* makeProcess(const QString& engine, const QStringList& arguments,
                                        const QByteArray& key) const;
    // The status a GET of the path without a key gets; none when nothing answers.
    [[nodiscard]] static QCoro::Task<std::optional<int>> statusOf(int port, QString path,
                                                                  std::chrono::milliseconds timeout);
    [[nodiscard]] QCoro::Task<> watchIdle(quint64 generation);
    [[nodiscard]] std::optional<int> freePort() const;
    [[nodiscard]] bool serverRunning() const;
    void retire(QProcess* process);
    void setPhase(Phase phase);
    [[noreturn]] void fail(const QString& reason, Failure failure);
    void endLease();

    // Model files (LocalModelFiles.cpp).
    [[nodiscard]] QCoro::Task<QString> modelReady();
    [[nodiscard]] QCoro::Task<QString> visionReady();
    [[nodiscard]] QCoro::Task<QString> ready(QString role, QStringList places, QString target);
    [[nodiscard]] QCoro::Task<QString> download(QString role, QString target, QString sha256);
    void failFiles(const QString& reason);

    Environment m_environment;
    Phase m_phase;
    QProcess* m_server = nullptr;
    // The key m_server was started with.
    QByteArray m_key;
    std::shared_ptr<Startup> m_startup;
    bool m_seeing = false;
    QDateTime m_lastUse;
    quint64 m_idleGeneration = 0;
    int m_leases = 0;
    // Set whenever the last lease ends; vision requests wait on it.
    async::Event m_drained;
    // Stopped servers that have not ended yet.
    QList<QProcess*> m_retiring;
    LocalModelMirror m_mirror;
};

} // namespace sorvel::proto

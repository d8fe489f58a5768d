/*
 * Turns a request for a port into a lease on a running llama-server. port() hands out the running
 * server or joins the one shared Startup; runStartup() drives start(), which gets the files and
 * draws ports, and launch(), which runs the process and probes it over HTTP. The object can be
 * gone, or the server replaced, after a co_await, so the member coroutines look again at a
 * QPointer to themselves and launch() also at m_server. Leases count the exchanges in progress,
 * and watchIdle() stops the server only at a count of zero. stop() passes the process to retire(),
 * which does not block; shutDown() does.
 */
#include "SorvelProto/LocalModel/LocalModel.h"

#include "Platform/Process/ChildStarts.h"
#include "SorvelAPI/NetworkReplyExchange.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/LocalModel/LlamaServerOwner.h"
#include "SorvelProto/LocalModel/LocalModelEngine.h"
#include "SorvelProto/LocalModel/LoopbackPort.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <array>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace sorvel::proto {
namespace {

constexpr const char* host = "127.0.0.1";
// A port is drawn again when the drawn one is taken, this often at most.
constexpr int portDraws = 16;

// 192 random bits in hexadecimal.
QByteArray newKey() {
    // Six words of 32 bits are 24 bytes, so the key is 48 hexadecimal characters. Being plain
    // ASCII, it passes through fromLatin1() in makeProcess() unchanged.
    std::array<quint32, 6> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), qsizetype(bits.size()));
    return QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(sizeof bits)).toHex();
}

QString journalText(const char* text) {
    return QStringLiteral("своя модель: ") + QString::fromUtf8(text);
}

// Ends a stopped server that is still there after the grace. Holds nothing of its owner.
QCoro::Task<> killAfter(QPointer<QProcess> process, Clock clock, std::chrono::milliseconds grace) {
    auto pause = clock.sleep(grace);
    co_await pause;
    // The pointer is null once the process object was deleted after finishing; the state check
    // covers one that has finished but still awaits its deletion.
    if (process && process->state() != QProcess::NotRunning) process->kill();
}

} // namespace

// ---- Lease ----

LocalModel::Lease::Lease(LocalModel* model, int port, QByteArray key)
    : m_model(model)
    , m_port(port)
    , m_key(std::move(key)) {
    // Only this constructor raises the count. Moves carry the count along with the pointer, so one
    // call of port() stays one lease.
    ++model->m_leases;
}

// The source is left without a model, so its destructor does not lower the count a second time.
LocalModel::Lease::Lease(Lease&& other) noexcept
    : m_model(std::exchange(other.m_model, nullptr))
    , m_port(other.m_port)
    , m_key(std::move(other.m_key)) {}

LocalModel::Lease& LocalModel::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The lease held so far must end first, or its count would never come down and the server
        // would never be idle. The self-check above keeps a self-move from ending the lease it
        // should keep.
        release();
        m_model = std::exchange(other.m_model, nullptr);
        m_port = other.m_port;
        m_key = std::move(other.m_key);
    }
    return *this;
}

LocalModel::Lease::~Lease() {
    release();
}

void LocalModel::Lease::release() {
    // Taking the pointer out first makes a second release do nothing. It is also null when the
    // model was destroyed before the lease.
    if (LocalModel* model = std::exchange(m_model, nullptr)) model->endLease();
}

void LocalModel::endLease() {
    m_lastUse = m_environment.clock.now();
    // With two leases held, the first release takes the count to 1 and only renews the last use;
    // the second takes it to 0 and wakes the waiting vision requests.
    if (--m_leases == 0) m_drained.set();
}

// ---- The object ----

LocalModel::Environment LocalModel::Environment::live() {
    Environment environment;
    environment.clock = Clock::monotonic();
    // A function and not a stored path: start() asks it each time, so an engine installed while
    // the application runs is found by the next start.
    environment.engine = [] { return LocalModelEngine::installed().find(); };
    environment.sharedDirectory = storage::SorvelStorage::sharedDirectory();
    environment.home = QDir::homePath();
    environment.manifestURL = [] { return LocalModelMirror::manifestURL(); };
    environment.downloader = mirror::ModelMirrorDownloader::live(std::chrono::seconds(12));
    // bounded() excludes its limit: 71 gives 0 to 70, so the ports are 8720 to 8790.
    environment.drawPort = [] { return firstPort + int(QRandomGenerator::system()->bounded(portCount)); };
    return environment;
}

LocalModel::LocalModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_lastUse(m_environment.clock.now()) {}

LocalModel::~LocalModel() {
    // Comes before QObject deletes the child QProcess objects, whose destructors would kill a
    // running server without a SIGTERM.
    shutDown();
}

LocalModel& LocalModel::shared() {
    // Never destroyed: quitting has ended its servers by then.
    static LocalModel* const instance = [] {
        auto* model = new LocalModel();
        // The application object must exist by the first call, since the connection takes it as
        // the sender.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, model, [model] { model->shutDown(); });
        sweepOrphans();
        return model;
    }();
    return *instance;
}

std::optional<qint64> LocalModel::serverProcessID() const {
    if (!m_server || m_server->processId() <= 0) return std::nullopt;
    return m_server->processId();
}

bool LocalModel::serverRunning() const {
    // A server that ends by itself leaves m_server set and the phase at ready, so port() and
    // watchIdle() test the phase and this together.
    return m_server && m_server->state() == QProcess::Running;
}

void LocalModel::setPhase(Phase phase) {
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void LocalModel::fail(const QString& reason, Failure failure) {
    // The phase changes before the throw, so listeners already see the reason when the exception
    // reaches the callers of port() through Startup::error.
    setPhase(Phase::failed(reason));
    throw failure;
}

QStringList LocalModel::modelPlaces() const {
    const QString lmStudio = QStringLiteral("/unsloth/Qwen3.5-2B-GGUF/") + QLatin1String(modelFile);
    return {modelsFolder() + QLatin1Char('/') + QLatin1String(modelFile),
            m_environment.home + QStringLiteral("/.lmstudio/models") + lmStudio,
            m_environment.home + QStringLiteral("/.cache/lm-studio/models") + lmStudio};
}

QStringList LocalModel::visionPlaces() const {
    const QString lmStudio = QStringLiteral("/unsloth/Qwen3.5-2B-GGUF/") + QLatin1String(visionFile);
    return {modelsFolder() + QLatin1Char('/') + QLatin1String(visionFile),
            m_environment.home + QStringLiteral("/.lmstudio/models") + lmStudio,
            m_environment.home + QStringLiteral("/.cache/lm-studio/models") + lmStudio};
}

QString LocalModel::modelsFolder() const {
    return m_environment.sharedDirectory + QStringLiteral("/Models");
}

// ---- Serving a port ----

QCoro::Task<LocalModel::Lease> LocalModel::port(bool vision) {
    QPointer<LocalModel> self(this);
    // A server without the projector gives way, but only once no exchange runs on it.
    while (vision && !m_seeing && m_phase.is(Phase::Case::ready) && serverRunning()) {
        if (m_leases == 0) {
            // Leaves the phase idle, so the ready check below fails and a new startup with the
            // projector follows.
            stop();
            break;
        }
        // The event may still be set from an earlier drain, and the wait would then end at once.
        // After waking, the loop tests everything again, because another caller may have taken a
        // lease or stopped the server meanwhile.
        m_drained.reset();
        co_await m_drained;
        if (!self) throw Failure::silent();
    }
    m_lastUse = m_environment.clock.now();
    if (m_phase.is(Phase::Case::ready) && serverRunning()) co_return Lease(this, m_phase.port, m_key);
    // Callers that arrive during a start share one Startup, so two at once launch one process. The
    // local copy keeps the result readable after runStartup() has cleared m_startup.
    std::shared_ptr<Startup> startup = m_startup;
    if (!startup) {
        startup = std::make_shared<Startup>();
        m_startup = startup;
        async::detach(runStartup(startup, vision), journalText("запуск движка"), this);
    }
    co_await startup->done;
    if (!self) throw Failure::silent();
    if (startup->error) std::rethrow_exception(startup->error);
    co_return Lease(this, startup->port, m_key);
}

QCoro::Task<> LocalModel::runStartup(std::shared_ptr<Startup> startup, bool vision) {
    QPointer<LocalModel> self(this);
    try {
        auto starting = start(vision);
        startup->port = co_await starting;
    } catch (...) {
        // Kept for the callers waiting in port(), each of which rethrows it; this coroutine runs
        // detached and has no caller of its own to throw to.
        startup->error = std::current_exception();
    }
    // Cleared before done is set: a caller that wakes and asks again must begin a new startup, not
    // join the finished one.
    if (self && m_startup == startup) m_startup.reset();
    startup->done.set();
}

QCoro::Task<int> LocalModel::start(bool vision) {
    QPointer<LocalModel> self(this);
    const std::optional<QString> engine = m_environment.engine();
    // Checked before the files, so no model is downloaded for an engine that is not there.
    if (!engine) fail(QStringLiteral("движка нет в сборке"), Failure::noEngine());
    auto model = modelReady();
    const QString modelPath = co_await model;
    if (!self) throw Failure::silent();
    std::optional<QString> projector;
    if (vision) {
        auto projecting = visionReady();
        projector = co_await projecting;
        if (!self) throw Failure::silent();
    }
    setPhase(Phase::starting());
    // A port that answers for another program counts as no start: one more port is drawn.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<int> port = freePort();
        if (!port) break;
        QStringList arguments{QStringLiteral("--model"),      modelPath,
                              QStringLiteral("--port"),       QString::number(*port),
                              QStringLiteral("--host"),       QLatin1String(host),
                              QStringLiteral("--ctx-size"),   QStringLiteral("8192"),
                              QStringLiteral("--parallel"),   QStringLiteral("1"),
                              QStringLiteral("--log-disable")};
        if (projector) arguments << QStringLiteral("--mmproj") << *projector;
        m_seeing = projector.has_value();
        auto launching = launch(*engine, arguments, *port);
        const Launch outcome = co_await launching;
        if (!self) throw Failure::silent();
        if (outcome == Launch::ready) {
            setPhase(Phase::ready(*port));
            Trace::write(Trace::Kind::state, journalText("движок поднят на порту ") + QString::number(*port));
            // The raised number belongs to this watch alone. An older one that wakes later sees
            // the difference and returns, so two never judge the same server.
            async::detach(watchIdle(++m_idleGeneration), journalText("простой"), this);
            co_return *port;
        }
    }
    // Reached when no free port was drawn or both attempts met another program. Other failures
    // leave launch() as exceptions and are not tried again.
    stop();
    fail(QStringLiteral("движок не запустился"), Failure::silent());
}

std::optional<int> LocalModel::freePort() const {
    for (int draw = 0; draw < portDraws; ++draw) {
        const int port = m_environment.drawPort();
        if (LoopbackPort::isFree(quint16(port))) return port;
    }
    return std::nullopt;
}

QProcess* LocalModel::makeProcess(const QString& engine, const QStringList& arguments, const QByteArray& key) const {
    auto* process = new QProcess(const_cast<LocalModel*>(this));
    process->setProgram(engine);
    process->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    LlamaServerOwner::markInto(environment);
    // A process's environment is for this user's eyes, its command line for everyone's.
    environment.insert(QStringLiteral("LLAMA_API_KEY"), QString::fromLatin1(key));
    // The slots endpoint shows what each slot holds, a transcript among it. A build with the
    // switch takes "0" for off; an older one, whose endpoint is off unless asked for, ignores it.
    environment.insert(QStringLiteral("LLAMA_ARG_ENDPOINT_SLOTS"), QStringLiteral("0"));
    process->setProcessEnvironment(environment);
    // Nothing here reads the server's output; on pipes, QProcess would gather it in memory for as
    // long as the server runs.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The server ends with us, even when we are killed. The check after the request catches a
    // parent that ended before it was made.
    process->setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Runs in the child between fork and exec, so it keeps to plain system calls; _exit()
        // skips the exit handlers copied from the parent.
        if (::getppid() != parent) ::_exit(127);
        // Nothing runs from an install tree being exchanged.
        if (platform::ChildStarts::blocked()) ::_exit(127);
    });
    return process;
}

QCoro::Task<LocalModel::Launch> LocalModel::launch(QString engine, QStringList arguments, int port) {
    QPointer<LocalModel> self(this);
    const QByteArray key = newKey();
    QProcess* process = makeProcess(engine, arguments, key);
    // Settled once the program runs or could not be run.
    async::Event settled;
    // The event is the context of both connections, so they end with it, and a later error, such
    // as one from a kill, does not reach a destroyed local.
    connect(process, &QProcess::started, &settled, [&settled] { settled.set(); });
    connect(process, &QProcess::errorOccurred, &settled, [&settled] { settled.set(); });
    process->start();
    // A start that failed at once has already left Starting, and there is nothing to wait for.
    if (process->state() == QProcess::Starting) co_await settled;
    if (!self) throw Failure::silent();
    if (process->state() != QProcess::Running) {
        const ForeignError error(QStringLiteral("QProcess"), int(process->error()), process->errorString());
        process->deleteLater();
        // Set directly because fail() throws only a Failure, and here the launch error itself goes
        // to the caller.
        setPhase(Phase::failed(QStringLiteral("движок не запустился")));
        Trace::write(Trace::Kind::failure, journalText("движок не запустился - ") + error.userText());
        throw error;
    }
    if (m_server && m_server != process) retire(std::exchange(m_server, nullptr));
    // From here stop() can reach this process, and the loop below learns of that when m_server no
    // longer matches. m_key changes along with it, so a lease gets the key of the server it names.
    m_server = process;
    m_key = key;
    const QPointer<QProcess> held(process);
    const Timings& timings = m_environment.timings;
    // With the default timings, 60 waits of 500 ms give the engine at least 30 s to load, plus the
    // time the requests take.
    for (int probe = 0; probe < timings.probes; ++probe) {
        auto pause = QCoro::sleepFor(timings.probeWait);
        co_await pause;
        if (!self || m_server != process) throw Failure::silent();
        auto probing = statusOf(port, QStringLiteral("/health"), timings.probeTimeout);
        const bool answered = co_await probing == 200;
        if (!self || !held || m_server != process) throw Failure::silent();
        if (answered) {
            // A 200 proves only that something answers on the port. It counts as our server when
            // the process still runs and the listening socket is its own.
            if (process->state() == QProcess::Running &&
                LoopbackPort::isServedBy(pid_t(process->processId()), quint16(port))) {
                // A build that does not take the key from the environment serves anyone.
                auto guarding = statusOf(port, QStringLiteral("/props"), timings.probeTimeout);
                // The request carries no key, so 401 is the wanted answer. A 200 fails the test,
                // and so does no answer at all, since an empty optional does not equal 401.
                const bool guarded = co_await guarding == 401;
                if (!self || !held || m_server != process) throw Failure::silent();
                if (guarded) co_return Launch::ready;
                Trace::write(Trace::Kind::failure, journalText("движок отвечает без ключа - остановлен"));
                stop();
                fail(QStringLiteral("движок не берёт ключ"), Failure::silent());
            }
            Trace::write(Trace::Kind::state, journalText("на порту ") + QString::number(port) +
                                                 QStringLiteral(" отвечает чужая программа"));
            // The phase is still starting, and stop() resets only ready, so listeners see no idle
            // moment before start() draws the next port.
            stop();
            co_return Launch::notOurs;
        }
        if (process->state() != QProcess::Running) {
            // Another program took the port between our look and the server's bind (the other
            // flavour starting its own, say): that is no failure of the engine.
            if (!LoopbackPort::listeners(quint16(port)).isEmpty()) {
                stop();
                co_return Launch::notOurs;
            }
            // The engine ended by itself with nobody on the port, so the remaining probes would be
            // wasted.
            break;
        }
    }
    stop();
    fail(QStringLiteral("движок не запустился"), Failure::silent());
}

// The path is taken by value: callers pass a temporary that is gone before they await the task.
QCoro::Task<std::optional<int>> LocalModel::statusOf(int port, QString path, std::chrono::milliseconds timeout) {
    api::APIRequest request;
    request.url = QUrl(QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(port) + path);
    request.method = "GET";
    request.timeoutInterval = double(timeout.count()) / 1000.0;
    api::NetworkReplyExchange exchange(request);
    // A reply that has already finished does not emit the signal again, and waiting for it would
    // never end.
    if (!exchange.reply()->isFinished()) {
        auto finished = qCoro(exchange.reply(), &QNetworkReply::finished);
        co_await finished;
    }
    const std::optional<int> status = exchange.failedBelowHTTP() ? std::nullopt : exchange.statusCode();
    co_return status;
}

// ---- Idle watch and stop ----

QCoro::Task<> LocalModel::watchIdle(quint64 generation) {
    QPointer<LocalModel> self(this);
    const Clock clock = m_environment.clock;
    const Timings timings = m_environment.timings;
    while (true) {
        auto pause = clock.sleep(timings.idleCheck);
        co_await pause;
        if (!self || m_idleGeneration != generation) co_return;
        if (!m_phase.is(Phase::Case::ready) || !serverRunning()) co_return;
        // Looking every 15 s with a limit of 120 s, the watch stops an unused server roughly 120
        // to 135 s after its last use.
        if (m_leases == 0 && m_lastUse.msecsTo(clock.now()) > timings.idleLimit.count()) {
            Trace::write(Trace::Kind::state, journalText("простаивает 120 с, освобождаю память"));
            stop();
            co_return;
        }
    }
}

void LocalModel::stop() {
    // Raised even when there is no server, so a sleeping watch always ends at its next look.
    ++m_idleGeneration;
    if (!m_server) return;
    // m_server is emptied before the phase changes, so a slot on phaseChanged no longer finds the
    // old server.
    retire(std::exchange(m_server, nullptr));
    if (m_phase.is(Phase::Case::ready)) setPhase(Phase::idle());
    Trace::write(Trace::Kind::state, journalText("движок остановлен"));
}

void LocalModel::retire(QProcess* process) {
    // A process that has already ended will not emit finished again, so the connection below would
    // never delete it.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    m_retiring.append(process);
    connect(process, &QProcess::finished, this, [this, process] {
        m_retiring.removeOne(process);
        process->deleteLater();
    });
    process->terminate();
    async::detach(
        killAfter(QPointer<QProcess>(process), m_environment.clock, m_environment.timings.killGrace),
        journalText("остановка движка"), this);
}

void LocalModel::shutDown() {
    stop();
    // One deadline covers all servers: if the first takes 1.5 s of the 2 s, the next has 0.5 s
    // left before it is killed.
    QDeadlineTimer deadline(m_environment.timings.quitWait);
    // Walks a copy, because waitForFinished() emits finished, whose handler removes the process
    // from m_retiring. That handler uses deleteLater(), so the pointers here stay valid.
    for (QProcess* process : QList<QProcess*>(m_retiring)) {
        if (!process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

int LocalModel::sweepOrphans() {
    const int ended = LlamaServerOwner::sweep();
    // The count is of signals sent; the processes may still be ending.
    if (ended > 0)
        Trace::write(Trace::Kind::action,
                     journalText("прибрал брошенных движков - ") + QString::number(ended));
    return ended;
}

} // namespace sorvel::proto

#include "PulseAudioFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <sndfile.h>
#include <stdexcept>

namespace sorvel::test {
namespace {

// Unix socket paths are limited to 108 bytes: keep the folder short whatever TMPDIR is.
QString shortTemplate() {
    QString base = QDir::tempPath();
    if (base.size() > 60) base = QStringLiteral("/tmp");
    return base + QStringLiteral("/sorvel-pa-XXXXXX");
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString deviceProperties(const QString& description, const QString& more) {
    QString properties = QStringLiteral("device.description=") + quoted(description);
    if (!more.isEmpty()) properties += QLatin1Char(' ') + more;
    return QLatin1Char('\'') + properties + QLatin1Char('\'');
}

QString nullSinkArguments(const PulseAudioFixture::NullSink& sink) {
    return QStringLiteral("sink_name=%1 channels=%2 rate=%3 sink_properties=%4")
        .arg(sink.name)
        .arg(sink.channels)
        .arg(sink.rate)
        .arg(deviceProperties(sink.description, sink.properties));
}

} // namespace

namespace {

// PipeWire's own configuration: the stock modules less realtime, the portal and X11, and the
// access check open to the session manager and the PulseAudio server (a container's /proc can
// fail PipeWire's sandbox check, which would hold them back for good).
constexpr char kPipeWireConfig[] =
    R"(context.properties = { link.max-buffers = 16 core.daemon = true core.name = pipewire-0 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { access.allowed = [ /usr/bin/wireplumber /usr/bin/pipewire-pulse ] } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver
                                           node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Freewheel-Driver
                                           priority.driver = 19000 node.group = pipewire.freewheel
                                           node.freewheel = true } }
]
)";

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        throw std::runtime_error("PulseAudio fixture: cannot write " + path.toStdString());
}

template <typename Step>
void retry(Step step) {
    QDeadlineTimer deadline(std::chrono::seconds(5));
    for (;;) {
        try {
            return step();
        } catch (const std::exception&) {
            if (deadline.hasExpired()) throw;
        }
        QThread::msleep(50);
    }
}

bool waitForFile(const QString& path) {
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(10);
    return QFile::exists(path);
}

} // namespace

PulseAudioFixture::PulseAudioFixture()
    : PulseAudioFixture(Options{}) {}

PulseAudioFixture::PulseAudioFixture(Options options)
    : m_options(std::move(options))
    , m_dir(shortTemplate()) {
    if (!m_dir.isValid()) throw std::runtime_error("PulseAudio fixture: cannot make a temporary folder");
    for (const char* sub : {"runtime", "state", "config/pulse"})
        QDir(folder()).mkpath(QString::fromLatin1(sub));
    QFile clientConfig(folder() + QStringLiteral("/client.conf"));
    if (!clientConfig.open(QIODevice::WriteOnly) || clientConfig.write("autospawn = no\n") < 0)
        throw std::runtime_error("PulseAudio fixture: cannot write client.conf");
    clientConfig.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder() + QStringLiteral("/state"));
    // The daemon must not reach (or autolaunch) any D-Bus, private test buses included.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("PULSE_SERVER"));

    ChildProcess::locate(QStringLiteral("pactl"));
    if (m_options.server == Server::pipewire)
        startPipeWire(environment);
    else
        startPulseAudio(environment);

    m_environment.set("PULSE_SERVER", serverAddress().toStdString());
    m_environment.set("PULSE_RUNTIME_PATH", (folder() + QStringLiteral("/runtime")).toStdString());
    m_environment.set("PULSE_STATE_PATH", (folder() + QStringLiteral("/state")).toStdString());
    m_environment.set("PULSE_CLIENTCONFIG", (folder() + QStringLiteral("/client.conf")).toStdString());
    m_environment.set("PULSE_COOKIE", (folder() + QStringLiteral("/config/pulse/cookie")).toStdString());
    m_environment.unset("PULSE_SINK");
    m_environment.unset("PULSE_SOURCE");
    m_environment.unset("PULSE_PROP");
    waitUntilReady();
    if (m_options.server == Server::pipewire) {
        // pipewire-pulse takes the script's commands one by one; a module's arguments stay one
        // string, quotes and all.
        for (const QString& line : setupLines()) {
            const QString command = line.section(QLatin1Char(' '), 0, 0);
            if (command == QLatin1String("load-module"))
                pactl({command, line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2)});
            else
                // The session manager keeps the defaults: it may not have seen a new device yet.
                retry([&] { pactl({command, line.section(QLatin1Char(' '), 1)}); });
        }
    }
}

void PulseAudioFixture::startPulseAudio(const QProcessEnvironment& environment) {
    // As root, a per-user daemon only warns ("not intended to be run as root"); it needs no
    // --disallow-exit. Realtime, nice levels and the CPU limit stay off so a busy machine
    // running many test daemons never gets one killed by SIGXCPU.
    auto daemon = std::make_unique<ChildProcess>(
        QStringLiteral("pulseaudio"),
        QStringList{QStringLiteral("-n"), QStringLiteral("-F"), writeScript(),
                    QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--realtime=no"),
                    QStringLiteral("--high-priority=no"), QStringLiteral("--no-cpu-limit"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=no"),
                    QStringLiteral("--log-level=notice"),
                    QStringLiteral("--log-target=newfile:") + folder() + QStringLiteral("/pulse.log")},
        environment);
    daemon->process().setStandardOutputFile(QProcess::nullDevice());
    daemon->process().setStandardErrorFile(folder() + QStringLiteral("/pulse.stderr"));
    daemon->start();
    m_daemons.push_back(std::move(daemon));
}

// PipeWire, its session manager (which links streams to devices and keeps the defaults) and its
// PulseAudio server on a socket of their own under the folder, with a session bus of their own
// (the session manager ends without one); no realtime.
void PulseAudioFixture::startPipeWire(QProcessEnvironment environment) {
    writeFile(folder() + QStringLiteral("/pipewire.conf"), kPipeWireConfig);
    writeFile(folder() + QStringLiteral("/config/pipewire/pipewire-pulse.conf.d/sorvel.conf"),
              "pulse.properties = { server.address = [ \"" + serverAddress().toUtf8() + "\" ] }\n");
    writeFile(folder() + QStringLiteral("/config/wireplumber/bluetooth.lua.d/51-sorvel.lua"),
              "bluez_monitor.enabled = false\n");
    const QString bus = folder() + QStringLiteral("/bus");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), folder() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder() + QStringLiteral("/state"));
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    struct Step {
        QString program;
        QStringList arguments;
        // What shows it is up, for the next one.
        QString ready;
    };
    const std::vector<Step> steps{
        {QStringLiteral("dbus-daemon"),
         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
          QStringLiteral("--address=unix:path=") + bus},
         bus},
        {QStringLiteral("pipewire"),
         {QStringLiteral("-c"), folder() + QStringLiteral("/pipewire.conf")},
         folder() + QStringLiteral("/runtime/pipewire-0")},
        {QStringLiteral("wireplumber"), {}, {}},
        {QStringLiteral("pipewire-pulse"), {}, {}},
    };
    for (const Step& step : steps) {
        auto daemon = std::make_unique<ChildProcess>(step.program, step.arguments, environment);
        daemon->process().setStandardOutputFile(QProcess::nullDevice());
        daemon->process().setStandardErrorFile(folder() + QLatin1Char('/') + step.program +
                                               QStringLiteral(".stderr"));
        daemon->start();
        m_daemons.push_back(std::move(daemon));
        if (!step.ready.isEmpty() && !waitForFile(step.ready))
            throw std::runtime_error(step.program.toStdString() + " did not start:\n" + log().toStdString());
    }
}

PulseAudioFixture::~PulseAudioFixture() {
    stop();
}

void PulseAudioFixture::stop() {
    m_feeder.reset();
    freeze(false);
    for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it)
        (*it)->stop();
}

void PulseAudioFixture::freeze(bool frozen) {
    // pulseaudio alone, or pipewire-pulse, the last of PipeWire's.
    if (m_daemons.empty() || !m_daemons.back()->isRunning()) return;
    const qint64 pid = m_daemons.back()->pid();
    ::kill(pid_t(pid), frozen ? SIGSTOP : SIGCONT);
    // The signal takes effect a little later: wait until the kernel shows the process stopped
    // (state T) or running again.
    auto stopped = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "T";
    };
    QDeadlineTimer deadline(std::chrono::seconds(5));
    while (stopped() != frozen && !deadline.hasExpired())
        QThread::msleep(1);
}

std::vector<qint64> PulseAudioFixture::daemonPids() const {
    std::vector<qint64> pids;
    for (const auto& daemon : m_daemons)
        if (daemon->process().program().section(QLatin1Char('/'), -1) != QLatin1String("dbus-daemon"))
            pids.push_back(daemon->pid());
    return pids;
}

QString PulseAudioFixture::serverAddress() const {
    return QStringLiteral("unix:") + folder() + QStringLiteral("/native");
}

QString PulseAudioFixture::pipePath() const {
    return folder() + QStringLiteral("/mic.fifo");
}

QString PulseAudioFixture::log() const {
    QString text;
    for (const char* name : {"/pulse.log", "/pulse.stderr", "/dbus-daemon.stderr", "/pipewire.stderr",
                             "/wireplumber.stderr", "/pipewire-pulse.stderr"}) {
        QFile file(folder() + QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QStringList PulseAudioFixture::setupLines() const {
    QStringList lines;
    for (const NullSink& sink : m_options.sinks)
        lines << QStringLiteral("load-module module-null-sink ") + nullSinkArguments(sink);
    if (const auto& source = m_options.nullSource) {
        // pipewire-pulse has no module-null-source: its null sink made a source does the same.
        if (m_options.server == Server::pipewire)
            lines << QStringLiteral("load-module module-null-sink sink_name=%1 channels=%2 rate=%3 "
                                    "media.class=Audio/Source/Virtual sink_properties=%4")
                         .arg(source->name)
                         .arg(source->channels)
                         .arg(source->rate)
                         .arg(deviceProperties(source->description, {}));
        else
            lines << QStringLiteral("load-module module-null-source source_name=%1 channels=%2 rate=%3 "
                                    "description=%4")
                         .arg(source->name)
                         .arg(source->channels)
                         .arg(source->rate)
                         .arg(quoted(source->description));
    }
    if (const auto& pipe = m_options.pipeSource)
        lines << QStringLiteral("load-module module-pipe-source source_name=%1 file=%2 format=s16le rate=%3 "
                                "channels=%4 source_properties=%5")
                     .arg(pipe->name, pipePath())
                     .arg(pipe->rate)
                     .arg(pipe->channels)
                     .arg(deviceProperties(pipe->description, pipe->properties));
    QString sink = m_options.defaultSink;
    if (sink.isEmpty() && !m_options.sinks.empty()) sink = m_options.sinks.front().name;
    QString source = m_options.defaultSource;
    if (source.isEmpty())
        source = m_options.pipeSource ? m_options.pipeSource->name
                                      : (m_options.nullSource ? m_options.nullSource->name : QString());
    if (!sink.isEmpty()) lines << QStringLiteral("set-default-sink ") + sink;
    if (!source.isEmpty()) lines << QStringLiteral("set-default-source ") + source;
    return lines;
}

QString PulseAudioFixture::writeScript() const {
    const QStringList lines =
        QStringList{QStringLiteral(".fail"),
                    QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=") +
                        folder() + QStringLiteral("/native")} +
        setupLines();
    const QString path = folder() + QStringLiteral("/test.pa");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        throw std::runtime_error("PulseAudio fixture: cannot write its script");
    return path;
}

void PulseAudioFixture::waitUntilReady() {
    QDeadlineTimer deadline(std::chrono::seconds(15));
    QString lastError;
    while (!deadline.hasExpired()) {
        for (const auto& daemon : m_daemons)
            if (!daemon->isRunning())
                throw std::runtime_error("the sound server ended while starting:\n" + log().toStdString());
        if (QFile::exists(folder() + QStringLiteral("/native"))) {
            try {
                pactl({QStringLiteral("info")});
                return;
            } catch (const std::exception& error) {
                lastError = QString::fromUtf8(error.what());
            }
        }
        QThread::msleep(10);
    }
    throw std::runtime_error("the sound server did not answer in time (" + lastError.toStdString() + "):\n" +
                             log().toStdString());
}

QByteArray PulseAudioFixture::pactl(const QStringList& arguments) const {
    return ChildProcess::run(QStringLiteral("pactl"),
                             QStringList{QStringLiteral("--server=") + serverAddress()} + arguments);
}

int PulseAudioFixture::loadModule(const QString& name, const QString& arguments) {
    QStringList words{QStringLiteral("load-module"), name};
    if (!arguments.isEmpty()) words << arguments;
    bool ok = false;
    const int index = pactl(words).trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("pactl load-module " + name.toStdString() + " gave no module index");
    return index;
}

void PulseAudioFixture::unloadModule(int index) {
    pactl({QStringLiteral("unload-module"), QString::number(index)});
}

int PulseAudioFixture::loadNullSink(const NullSink& sink) {
    return loadModule(QStringLiteral("module-null-sink"), nullSinkArguments(sink));
}

void PulseAudioFixture::setDefaultSink(const QString& name) {
    pactl({QStringLiteral("set-default-sink"), name});
}

void PulseAudioFixture::setDefaultSource(const QString& name) {
    pactl({QStringLiteral("set-default-source"), name});
}

std::unique_ptr<ChildProcess> PulseAudioFixture::play(const QString& file, const QString& sink,
                                                      const QStringList& properties) const {
    QStringList arguments{QStringLiteral("--server=") + serverAddress()};
    if (!sink.isEmpty()) arguments << QStringLiteral("--device=") + sink;
    for (const QString& property : properties)
        arguments << QStringLiteral("--property=") + property;
    arguments << file;
    // The player is another program: it must not take this process's name in the mixer, which
    // the playback layer puts in the environment once it plays.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PULSE_PROP_OVERRIDE"));
    auto player = std::make_unique<ChildProcess>(QStringLiteral("paplay"), arguments, environment);
    player->process().setStandardOutputFile(QProcess::nullDevice());
    player->start();
    return player;
}

std::chrono::steady_clock::time_point PulseAudioFixture::feedPipe(QByteArray pcm16, bool loop,
                                                                  std::chrono::milliseconds piece) {
    if (!m_options.pipeSource) throw std::logic_error("PulseAudio fixture: no pipe source was asked for");
    m_feeder.reset();
    const int bytesPerSecond = m_options.pipeSource->rate * m_options.pipeSource->channels * 2;
    m_feeder = std::make_unique<PipeFeeder>(pipePath(), std::move(pcm16), bytesPerSecond, loop, piece);
    return m_feeder->startedAt();
}

void PulseAudioFixture::feedTone(const Tone& tone, bool loop) {
    Tone matching = tone;
    matching.sampleRate = m_options.pipeSource ? m_options.pipeSource->rate : tone.sampleRate;
    matching.channels = m_options.pipeSource ? m_options.pipeSource->channels : tone.channels;
    feedPipe(matching.pcm16(), loop);
}

void PulseAudioFixture::feedFile(const QString& path, bool loop, std::chrono::milliseconds piece) {
    if (!m_options.pipeSource) throw std::logic_error("PulseAudio fixture: no pipe source was asked for");
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path.toStdString() + ": " + sf_strerror(nullptr));
    if (info.samplerate != m_options.pipeSource->rate || info.channels != m_options.pipeSource->channels) {
        sf_close(file);
        throw std::runtime_error(path.toStdString() + " does not have the pipe source's rate and channels");
    }
    std::vector<qint16> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t frames = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    QByteArray pcm(qsizetype(frames * info.channels * 2), Qt::Uninitialized);
    for (size_t i = 0; i < size_t(frames * info.channels); ++i)
        qToLittleEndian(samples[i], reinterpret_cast<uchar*>(pcm.data()) + i * 2);
    feedPipe(std::move(pcm), loop, piece);
}

void PulseAudioFixture::stopFeeding() {
    m_feeder.reset();
}

} // namespace sorvel::test

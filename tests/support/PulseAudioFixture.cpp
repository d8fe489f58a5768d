#include "PulseAudioFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtEndian>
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
                pactl({command, line.section(QLatin1Char(' '), 1)});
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

// PipeWire, its session manager (which links streams to devices) and its PulseAudio server,
// on a socket of their own under the folder; no realtime, no D-Bus.
void PulseAudioFixture::startPipeWire(QProcessEnvironment environment) {
    const QString drop = folder() + QStringLiteral("/config/pipewire/pipewire-pulse.conf.d");
    QDir().mkpath(drop);
    QFile conf(drop + QStringLiteral("/sorvel.conf"));
    const QByteArray text =
        "pulse.properties = { server.address = [ \"" + serverAddress().toUtf8() + "\" ] }\n";
    if (!conf.open(QIODevice::WriteOnly) || conf.write(text) < 0)
        throw std::runtime_error("PulseAudio fixture: cannot write pipewire-pulse.conf");
    conf.close();
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), folder() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder() + QStringLiteral("/state"));
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        const QString name = QString::fromLatin1(program);
        auto daemon = std::make_unique<ChildProcess>(name, QStringList{}, environment);
        daemon->process().setStandardOutputFile(QProcess::nullDevice());
        daemon->process().setStandardErrorFile(folder() + QLatin1Char('/') + name +
                                               QStringLiteral(".stderr"));
        daemon->start();
        // Each needs the one before it: pipewire's socket first.
        if (name == QLatin1String("pipewire")) {
            QDeadlineTimer deadline(std::chrono::seconds(10));
            while (!QFile::exists(folder() + QStringLiteral("/runtime/pipewire-0")) && !deadline.hasExpired())
                QThread::msleep(10);
        }
        m_daemons.push_back(std::move(daemon));
    }
}

PulseAudioFixture::~PulseAudioFixture() {
    stop();
}

void PulseAudioFixture::stop() {
    m_feeder.reset();
    for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it)
        (*it)->stop();
}

QString PulseAudioFixture::serverAddress() const {
    return QStringLiteral("unix:") + folder() + QStringLiteral("/native");
}

QString PulseAudioFixture::pipePath() const {
    return folder() + QStringLiteral("/mic.fifo");
}

QString PulseAudioFixture::log() const {
    QString text;
    for (const char* name : {"/pulse.log", "/pulse.stderr", "/pipewire.stderr", "/wireplumber.stderr",
                             "/pipewire-pulse.stderr"}) {
        QFile file(folder() + QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QStringList PulseAudioFixture::setupLines() const {
    QStringList lines;
    for (const NullSink& sink : m_options.sinks)
        lines << QStringLiteral("load-module module-null-sink ") + nullSinkArguments(sink);
    if (const auto& source = m_options.nullSource)
        lines << QStringLiteral("load-module module-null-source source_name=%1 channels=%2 rate=%3 "
                                "description=%4")
                     .arg(source->name)
                     .arg(source->channels)
                     .arg(source->rate)
                     .arg(quoted(source->description));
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
    auto player = std::make_unique<ChildProcess>(QStringLiteral("paplay"), arguments);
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

#pragma once

#include "ChildProcess.h"
#include "PipeFeeder.h"
#include "ScopedEnvironment.h"
#include "Tone.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::test {

// A private sound server for one test: its own folder, socket and modules, reached by this
// process and its children through PULSE_SERVER (set here, restored afterwards). Throws with the
// daemon's log when it cannot start.
class PulseAudioFixture {
public:
    struct NullSink {
        QString name;
        QString description;
        int channels = 2;
        int rate = 48000;
        // More sink properties, in PulseAudio's "key=value key2=\"a b\"" form.
        QString properties = {};
    };
    struct NullSource {
        QString name;
        QString description;
        int channels = 2;
        int rate = 48000;
    };
    // A source whose sound the test writes into a FIFO as signed 16-bit little-endian PCM.
    struct PipeSource {
        QString name = QStringLiteral("sorvel_test_mic");
        QString description = QStringLiteral("Sorvel Test Mic");
        int channels = 1;
        int rate = 48000;
        QString properties = QStringLiteral("device.form_factor=internal");
    };
    // The program that serves PulseAudio clients: PulseAudio itself, or PipeWire with
    // pipewire-pulse and wireplumber (what most current desktops run).
    enum class Server { pulseaudio, pipewire };

    struct Options {
        Server server = Server::pulseaudio;
        std::vector<NullSink> sinks = {
            {QStringLiteral("sorvel_test_sink"), QStringLiteral("Sorvel Test Sink")}};
        std::optional<NullSource> nullSource;
        std::optional<PipeSource> pipeSource = PipeSource{};
        // Empty: the first sink, and the pipe source (else the null source).
        QString defaultSink;
        QString defaultSource;
    };

    // For parameterised tests: both servers, and a name for each.
    static constexpr Server servers[] = {Server::pulseaudio, Server::pipewire};
    static std::string nameOf(Server server) {
        return server == Server::pipewire ? "PipeWire" : "PulseAudio";
    }
    static Options on(Server server) {
        Options options;
        options.server = server;
        return options;
    }

    PulseAudioFixture();
    explicit PulseAudioFixture(Options options);
    ~PulseAudioFixture();
    PulseAudioFixture(const PulseAudioFixture&) = delete;
    PulseAudioFixture& operator=(const PulseAudioFixture&) = delete;

    // "unix:<socket>", the value of PULSE_SERVER.
    [[nodiscard]] QString serverAddress() const;
    [[nodiscard]] QString folder() const { return m_dir.path(); }
    [[nodiscard]] QString pipePath() const;
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] QString log() const;

    // Runs pactl against this daemon; throws with its error output when it fails.
    QByteArray pactl(const QStringList& arguments) const;
    // Returns the module's index.
    int loadModule(const QString& name, const QString& arguments = {});
    void unloadModule(int index);
    int loadNullSink(const NullSink& sink);
    void setDefaultSink(const QString& name);
    void setDefaultSource(const QString& name);

    // paplay of a sound file into a sink (empty: the default), with extra stream properties
    // ("application.id=..."); the process ends when the returned object goes away.
    std::unique_ptr<ChildProcess> play(const QString& file, const QString& sink = {},
                                       const QStringList& properties = {}) const;
    // Starts writing PCM into the pipe source at its own pace, replacing an earlier feed; returns
    // when its first sample entered the pipe.
    std::chrono::steady_clock::time_point
    feedPipe(QByteArray pcm16, bool loop = false,
             std::chrono::milliseconds piece = std::chrono::milliseconds(10));
    void feedTone(const Tone& tone, bool loop = true);
    // A sound file (WAV, FLAC, ...) with the pipe source's rate and channel count, handed over in
    // pieces of the given length (a capture device's period).
    void feedFile(const QString& path, bool loop = false,
                  std::chrono::milliseconds piece = std::chrono::milliseconds(10));
    void stopFeeding();
    // Processor time of the current feed's thread.
    [[nodiscard]] double feederCpuSeconds() const { return m_feeder ? m_feeder->cpuSeconds() : 0; }

    // Ends the daemon now (a lost server); the destructor does the same.
    void stop();
    // Stops (SIGSTOP) or continues the process that serves PulseAudio clients: a server that
    // keeps its connections and answers nothing.
    void freeze(bool frozen);
    // The server's processes (for their CPU time and wake-ups).
    [[nodiscard]] std::vector<qint64> daemonPids() const;

private:
    [[nodiscard]] QStringList setupLines() const;
    QString writeScript() const;
    void startPulseAudio(const QProcessEnvironment& environment);
    void startPipeWire(QProcessEnvironment environment);
    void waitUntilReady();

    Options m_options;
    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
    // The server's processes, in start order.
    std::vector<std::unique_ptr<ChildProcess>> m_daemons;
    std::unique_ptr<PipeFeeder> m_feeder;
};

} // namespace sorvel::test

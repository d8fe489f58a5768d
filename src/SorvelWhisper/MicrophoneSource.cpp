// The default microphone through the sound server: the source behind dictation and live captions.
#include "AudioProcessor.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"

#include <mutex>

namespace sorvel::whisper {
namespace {

using platform::PulseContext;
using platform::PulseError;
using platform::PulseRecordStream;

// A stream the server accepted, connected and waiting for start().
struct Opened {
    std::shared_ptr<PulseContext> pulse;
    std::unique_ptr<PulseRecordStream> stream;
};

// Blocking: the server's answers take up to its time-out.
Opened open(const QString& name) {
    Opened opened;
    opened.pulse = PulseContext::shared();
    const std::optional<platform::PulseDevice> source = opened.pulse->defaultMicrophone();
    if (!source)
        throw ForeignError(QStringLiteral("pulseaudio"), 0, QStringLiteral("В системе нет микрофона."));
    // The server resamples the device to the recognizer's rate; pieces of about one buffer.
    opened.stream = std::make_unique<PulseRecordStream>(
        *opened.pulse, PulseRecordStream::Options{.name = name,
                                                  .rate = uint32_t(AudioProcessor::sampleRate),
                                                  .channels = 1,
                                                  .fragmentFrames = uint32_t(AudioProcessor::bufferLength)});
    opened.stream->connectAndWait(source->name);
    return opened;
}

class MicrophoneSource final : public AudioProcessor::Source {
    // Shared with a request in flight, which may outlive the source.
    struct State {
        std::mutex lock;
        quint64 request = 0;
        std::optional<Opened> opened;
        std::exception_ptr failure;
    };

public:
    explicit MicrophoneSource(QString name)
        : m_name(std::move(name)) {}
    ~MicrophoneSource() override { stop(); }

    QCoro::Task<bool> requestAccess() override {
        const std::shared_ptr<State> state = m_state;
        quint64 request = 0;
        std::optional<Opened> dropped;
        {
            const std::lock_guard lock(state->lock);
            request = ++state->request;
            dropped = std::exchange(state->opened, std::nullopt);
            state->failure = nullptr;
        }
        dropped.reset();
        std::optional<Opened> opened;
        std::exception_ptr failure;
        bool refused = false;
        try {
            auto opening = async::offThread([name = m_name] { return open(name); });
            opened = co_await opening;
        } catch (const PulseError& error) {
            refused = error.isAccessDenied();
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(state->lock);
        // A later request, or a stop, replaced this one: what it opened is dropped here.
        if (request != state->request) co_return !refused;
        state->opened = std::move(opened);
        state->failure = refused ? nullptr : failure;
        co_return !refused;
    }

    void start(std::function<void(const float*, std::size_t)> deliver) override {
        const std::lock_guard lock(m_state->lock);
        if (m_state->failure) std::rethrow_exception(std::exchange(m_state->failure, nullptr));
        if (!m_state->opened)
            throw ForeignError(QStringLiteral("pulseaudio"), 0, QStringLiteral("Микрофон не открыт."));
        m_state->opened->stream->setDataHandler(
            [deliver = std::move(deliver)](const float* samples, int64_t frames, std::optional<double>) {
                deliver(samples, std::size_t(frames));
            });
    }

    void stop() override {
        std::optional<Opened> dropped;
        {
            const std::lock_guard lock(m_state->lock);
            ++m_state->request;
            dropped = std::exchange(m_state->opened, std::nullopt);
            m_state->failure = nullptr;
        }
        // Disconnected outside the lock; once it is gone no handler runs again.
        dropped.reset();
    }

private:
    QString m_name;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

std::unique_ptr<AudioProcessor::Source> AudioProcessor::microphone(const QString& streamName) {
    return std::make_unique<MicrophoneSource>(streamName);
}

} // namespace sorvel::whisper

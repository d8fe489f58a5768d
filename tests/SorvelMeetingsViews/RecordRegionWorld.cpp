/*
 * Puts a recording store on top of a SessionRecorder and a PulseAudio server, with the speech
 * model's readiness steered by the test. restart builds the store with closures that read
 * m_modelReady and open m_channel; preparation then pushes values into that channel, so it has an
 * effect only after the store has asked for a preparation. The helper and the idle client are
 * child processes, and the methods that start them poll the server's listings before returning.
 * Setting up the icon is static and independent of any instance.
 */
#include "RecordRegionWorld.h"

#include "SorvelMeetings/Recording/MeetingRecordingPreview.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "support/EventLoop.h"
#include "support/Tone.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

namespace sorvel::meetings {

namespace {

using whisper::WhisperRuntimeState;

// Starts from the ready runtime and swaps the state alone, so the other fields keep the values of
// a ready one.
whisper::WhisperRuntimeReadiness readinessOf(WhisperRuntimeState::Value value) {
    whisper::WhisperRuntimeReadiness readiness = MeetingRecordingPreview::readyRuntime();
    readiness.state = WhisperRuntimeState{std::move(value)};
    return readiness;
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, so a truncated desktop entry or theme index stops the
    // test here.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

void RecordRegionWorld::installHelperIcon(const QString& dataFolder) {
    // The file name is the application id that playHelper gives its stream, and the Icon entry
    // matches the name of the PNG saved below. Change either on one side and the lookup no longer
    // connects them.
    writeFile(dataFolder + QStringLiteral("/applications/") + QLatin1String(helperID) + QStringLiteral(".desktop"),
              "[Desktop Entry]\nType=Application\nName=Test Tone\nExec=sorvel-test-tone %U\nIcon=sorvel-test-tone\n");
    // The index declares a single directory of fixed size 48, so the icon has to be 48 by 48 and
    // lie in 48x48/apps.
    writeFile(dataFolder + QStringLiteral("/icons/hicolor/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(QColor(0x2a, 0x7a, 0xe2));
    QDir().mkpath(dataFolder + QStringLiteral("/icons/hicolor/48x48/apps"));
    icon.save(dataFolder + QStringLiteral("/icons/hicolor/48x48/apps/sorvel-test-tone.png"));
    // Replaces the earlier value for the whole process and for children started later. The test
    // folder comes first, so its entries win over those in /usr/share.
    qputenv("XDG_DATA_DIRS", (dataFolder + QStringLiteral(":/usr/share")).toUtf8());
    // The offscreen platform names no icon theme; a desktop's would be found the same way.
    QIcon::setThemeSearchPaths({dataFolder + QStringLiteral("/icons")});
    // A theme that is already named is kept; hicolor is the fallback.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
}

RecordRegionWorld::RecordRegionWorld(test::PulseAudioFixture& pulse)
    : m_pulse(pulse) {
    m_tone = m_folder.filePath(QStringLiteral("tone.wav"));
    // Two minutes of sound, so the helper's stream does not run out in the middle of a shorter
    // test.
    test::Tone{.seconds = 120, .channels = 2}.writeWav(m_tone);
    // The recorder's microphone hears something, as a real one would.
    m_pulse.feedTone(test::Tone{.frequency = 300, .seconds = 2}, true);
    restart(true);
}

RecordRegionWorld::~RecordRegionWorld() {
    // The store goes before the helper and the microphone feed, so it does not outlive the sound
    // it may be recording.
    m_object.reset();
    m_store.reset();
    m_helper.reset();
    m_pulse.stopFeeding();
}

// Leaves the helper and the idle client running and keeps the sessions folder, so only the store,
// the channel and the model flag start afresh.
void RecordRegionWorld::restart(bool modelReady) {
    m_object.reset();
    m_store.reset();
    m_modelReady = modelReady;
    // Without a channel, preparation does nothing until the new store asks for one.
    m_channel.reset();
    auto recorder = std::make_shared<recorder::SessionRecorder>(
        recorder::RecordingFileRegistry(m_folder.filePath(QStringLiteral("sessions"))),
        diagnostics::DiagnosticsClient::noop(), nullptr);
    MeetingRecordingFeature feature = MeetingRecordingPreview::feature(MeetingNativeRecorderClient(recorder));
    feature.applications = recorder::RecordableApplicationsClient::live();
    // The closure reads m_modelReady at each call, so a readiness load after a finished
    // preparation reports ready without a restart.
    feature.transcriptionRuntime = MeetingTranscriptionRuntimeClient(
        [this]() -> QCoro::Task<whisper::WhisperRuntimeReadiness> {
            if (m_modelReady) co_return MeetingRecordingPreview::readyRuntime();
            co_return readinessOf(WhisperRuntimeState::ModelMissing{QStringLiteral("large"), QStringLiteral("/models/large")});
        },
        [this]() {
            // Each preparation gets its own channel, shared between the stream and this object.
            // preparation writes to the latest one.
            m_channel = std::make_shared<whisper::WhisperRuntimePreparationStream::Channel>();
            return whisper::WhisperRuntimePreparationStream(m_channel);
        });
    m_store = std::make_unique<MeetingRecordingStore>(std::move(feature), MeetingRecordingFeature::State{});
    m_object = std::make_unique<MeetingRecordingStoreObject>(m_store.get());
    Q_EMIT restarted();
}

void RecordRegionWorld::playHelper() {
    // The name is Cyrillic and must be decoded as UTF-8; the id is plain ASCII, so Latin-1 is
    // enough.
    m_helper = m_pulse.play(m_tone, {},
                            {QStringLiteral("application.id=") + QLatin1String(helperID),
                             QStringLiteral("application.name=") + QString::fromUtf8(helperName)});
    // Playing means a sink input of the helper on the server, not just a started process.
    const bool playing = test::waitUntil([&] {
        return m_pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).contains(helperID);
    });
    // Throws when the wait runs out, so a test does not go on without the stream it relies on.
    if (!playing) throw std::runtime_error("the helper never played into the sink");
}

void RecordRegionWorld::connectIdleClient() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PulseAudio lets this variable override a client's own properties. Left in place, it could
    // change the process binary name that the count below searches for.
    environment.remove(QStringLiteral("PULSE_PROP_OVERRIDE"));
    m_idleClient = std::make_unique<test::ChildProcess>(
        QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + m_pulse.serverAddress(), QStringLiteral("subscribe")},
        environment);
    // The subscribe command prints events for as long as it runs and nobody reads them here.
    // QProcess needs the redirection before the start.
    m_idleClient->process().setStandardOutputFile(QProcess::nullDevice());
    m_idleClient->start();
    // The listing is a pactl client too: the waiting one makes a second.
    const bool listed = test::waitUntil([&] {
        return m_pulse.pactl({QStringLiteral("list"), QStringLiteral("clients")})
                   .count("application.process.binary = \"pactl\"") >= 2;
    });
    if (!listed) throw std::runtime_error("the idle client never connected");
}

// The identifier is returned for every scope, but it names an application only when the scope is
// "application".
QVariantMap RecordRegionWorld::audioSources() const {
    const recorder::RecordingAudioSources& sources = m_store->state().audioSources;
    using Kind = recorder::RecordingAudioSources::SystemAudioScope::Kind;
    const QString scope = sources.systemAudio.kind == Kind::none         ? QStringLiteral("none")
                          : sources.systemAudio.kind == Kind::everything ? QStringLiteral("everything")
                                                                         : QStringLiteral("application");
    return {{QStringLiteral("includesMicrophone"), sources.includesMicrophone},
            {QStringLiteral("systemAudio"), scope},
            {QStringLiteral("bundleIdentifier"), sources.systemAudio.bundleIdentifier}};
}

QString RecordRegionWorld::status() const {
    return MeetingRecordingStatuses::rawValue(m_store->state().status);
}

void RecordRegionWorld::pause() {
    m_store->send(MeetingRecordingActions::Pause{});
}

void RecordRegionWorld::preparation(const QString& state, double fraction) {
    // Before a preparation has begun, even "ready" is dropped and m_modelReady keeps its value.
    if (!m_channel) return;
    // A negative fraction, the default, stands for unknown progress, while 0 is a real fraction:
    // -1 gives nullopt and 0 gives 0.0.
    const std::optional<double> progress = fraction < 0 ? std::nullopt : std::optional<double>(fraction);
    const QString model = QStringLiteral("large");
    if (state == QLatin1String("downloading"))
        m_channel->values.push_back(readinessOf(WhisperRuntimeState::Downloading{model, progress}));
    else if (state == QLatin1String("loading"))
        m_channel->values.push_back(readinessOf(WhisperRuntimeState::Loading{model, progress}));
    else {
        // Any word other than the two above lands here. The flag is set along with the last value,
        // so a later readiness load agrees with the stream.
        m_modelReady = true;
        m_channel->values.push_back(MeetingRecordingPreview::readyRuntime());
        m_channel->finished = true;
    }
    // Signalled after the value and the finished mark are in place, so a reader woken by it finds
    // both.
    m_channel->changed.set();
}

} // namespace sorvel::meetings

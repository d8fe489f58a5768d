#pragma once

#include "LoopbackMirror.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::test {

// The random-weight speaker models of tests/fixtures/models/speaker (tools/speaker-fixture):
// segmentation.onnx marks one speaker wherever the audio is loud; embedding.onnx (192 values)
// sends pieces of one test voice nearly one way and the two test voices of TwoVoiceRecording
// opposite ways.
QString speakerFixtureDirectory();
QByteArray speakerFixtureFile(const QString& name);
// The development models make run serves (tools/speaker-fixture --features): segmentation.onnx
// hears speech by its energy and tells a window's male voices from its female ones, embedding.onnx
// computes signal features of the voice, so two voices point apart and one voice points one way
// in every recording.
QString speakerFeaturesDirectory();

// Copies the models (from the fixture's folder, or another) into a folder with the record of
// verified digests, as an install leaves them. Names map to the bytes to write instead of the
// fixture's own (a damaged model).
void installSpeakerModels(const QString& folder, const QStringList& names,
                          const std::map<QString, QByteArray>& replaced = {},
                          const QString& from = speakerFixtureDirectory());

// The model's metadata replaced (every entry of the map, in that order), keeping its graph.
QByteArray withOnnxMetadata(const QByteArray& model, const std::vector<std::pair<QString, QString>>& entries);
// The metadata of a fixture model as the generator wrote it.
std::vector<std::pair<QString, QString>> fixtureMetadata(const QString& name);

// Two espeak-ng voices taking four turns of four phrases (about 12 s each) with pauses, made once
// per machine and cached below the temporary folder: voice 0 is "ru+m3" at pitch 30, voice 1
// "ru+f3" at pitch 75.
struct TwoVoiceRecording {
    struct Turn {
        int voice = 0;
        double start = 0;
        double end = 0;
    };
    // 16 kHz mono 16-bit WAV.
    QString path;
    double duration = 0;
    std::vector<Turn> turns;

    static const TwoVoiceRecording& get();
    // The same two voices in another recording, three turns of other phrases (voice 1 first).
    static const TwoVoiceRecording& another();
    // The same two voices in a conversation of about that many seconds, each phrase a turn: turns
    // of one to three phrases of both scripts, mostly taken in turn, now and then one voice again
    // after a long pause, with pauses from 0.3 to 3 s.
    static const TwoVoiceRecording& conversation(int seconds);
    // A copy made by ffmpeg with the given arguments (e.g. {"-ar", "48000", "-ac", "2"}) of that
    // recording (get()'s by default), cached under the name.
    static QString converted(const QString& name, const QStringList& arguments, const QString& from = {});

    // The first turns of a recording as a call: voice 0 (the user) on the microphone's side,
    // 48 kHz mono, and voice 1 on the call's side, 48 kHz stereo, each silent while the other
    // speaks; both as long as the last of those turns lasts, and 0.8 s more.
    struct Call {
        QString microphone;
        QString system;
        double seconds = 0;
    };
    // The first two turns of get().
    static Call call();
    // Files named after name.
    static Call call(const TwoVoiceRecording& recording, std::size_t turns, const QString& name);
};

// The speaker models on a loopback mirror: "diarization-pyannote" with a model archive holding
// segmentation.onnx and embedding.onnx, "campplus-coreml" with one holding embedding.onnx, each
// under "linux-x64".
class SpeakerMirror {
public:
    SpeakerMirror();

    // The archive of a model; entries are fixture file names (of the random models, or of
    // another folder), or replaced bytes.
    static QByteArray archive(const QStringList& names, const std::map<QString, QByteArray>& replaced = {},
                              const QString& top = QStringLiteral("model"),
                              const QString& from = speakerFixtureDirectory());
    // Publishes an archive and a manifest listing it under the platform for the model.
    void publish(const QString& model, const QByteArray& archive,
                 const QString& platform = QStringLiteral("linux-x64"),
                 const QString& role = QStringLiteral("model"),
                 const std::optional<QString>& digest = std::nullopt);

    // The same with a digest in the manifest that the archive does not have.
    void publishWithWrongDigest(const QString& model, const QByteArray& archive);

    [[nodiscard]] QUrl manifestURL(const QString& model) const;
    [[nodiscard]] LoopbackMirror& mirror() { return m_mirror; }
    // Requests the mirror has seen.
    [[nodiscard]] int requestCount();

private:
    LoopbackMirror m_mirror;
};


inline const QString diarizationModel = QStringLiteral("diarization-pyannote");
inline const QString voiceModel = QStringLiteral("campplus-coreml");

} // namespace sorvel::test

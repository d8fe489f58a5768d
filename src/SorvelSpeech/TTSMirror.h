#pragma once

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelModelMirror/ModelMirrorError.h"
#include "SpeechModelDelivery.h"
#include "SpeechRuntimeConfiguration.h"

#include <QString>
#include <chrono>
#include <optional>
#include <variant>

namespace sorvel::speech {

// What the engine loads: the Piper voice's files and the settings it is made with.
struct PiperVoiceConfig {
    QString model;
    QString tokens;
    QString dataDirectory;
    float noiseScale = 0.667f;
    float noiseScaleW = 0.8f;
    float lengthScale = 1.0f;
    int threads = 2;
    // One sentence per engine call, so each sentence reaches the callback as its own chunk.
    int sentencesPerChunk = 1;
    // The engine shortens no pauses: the silence trimmer does.
    float silenceScale = 1.0f;
    int speaker = 0;

    friend bool operator==(const PiperVoiceConfig&, const PiperVoiceConfig&) = default;
};

// The read-aloud voice on the product's model mirror: a sherpa-onnx Piper VITS Russian voice.
// Role "model" brings model.onnx and tokens.txt, role "tokenizer" espeak-ng-data/, and both go
// into the repository folder <download base>/<modelRepo>/, replaced as one folder.
namespace TTSMirror {

inline constexpr const char* model = "speech-qwen3-tts";
inline constexpr const char* manifestOverrideKey = "sorvel.speech.qwen3tts.manifest";
inline constexpr auto manifestTimeout = std::chrono::seconds(12);
inline constexpr const char* modelFile = "model.onnx";
inline constexpr const char* tokensFile = "tokens.txt";
inline constexpr const char* dataFolder = "espeak-ng-data";
// What espeak-ng needs of its data to speak Russian, below espeak-ng-data/.
inline constexpr const char* dataFiles[] = {"phontab", "phonindex", "phondata", "intonations", "ru_dict"};
// The voice the mirror serves, as the read-aloud button tells it: model.onnx of a Piper medium
// voice (63 MB) and espeak-ng's Russian data (3 MB).
inline constexpr int voiceMegabytes = 65;

// The delivery's own failures. The user text is the error's; traceDescription is the journal's.
class MirrorError final : public SorvelError {
public:
    enum class Case { incompleteModel, mirror, notReady, incompleteTokenizer };

    static MirrorError incompleteModel(QString file) { return MirrorError(Case::incompleteModel, std::move(file)); }
    static MirrorError mirror(mirror::ModelMirrorError error) { return MirrorError(std::move(error)); }
    static MirrorError notReady() { return MirrorError(Case::notReady, {}); }
    static MirrorError incompleteTokenizer() { return MirrorError(Case::incompleteTokenizer, {}); }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& file() const { return m_file; }
    [[nodiscard]] const std::optional<mirror::ModelMirrorError>& mirrorError() const { return m_mirror; }
    [[nodiscard]] QString traceDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelSpeech.TTSMirror.MirrorError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString traceText() const override { return traceDescription(); }

private:
    MirrorError(Case kind, QString file)
        : m_case(kind)
        , m_file(std::move(file)) {}
    explicit MirrorError(mirror::ModelMirrorError error)
        : m_case(Case::mirror)
        , m_mirror(std::move(error)) {}

    Case m_case;
    QString m_file;
    std::optional<mirror::ModelMirrorError> m_mirror;
};

// The configuration's download base, or the data folder's "Models", which holds the other models
// too: a user's documents folder gets nothing the user did not ask for.
QString downloadBase(const SpeechRuntimeConfiguration& configuration);
// download base / modelRepo.
QString repositoryFolder(const SpeechRuntimeConfiguration& configuration);
// Where earlier builds put the voice of the default download base: the documents folder's
// "huggingface/models/<modelRepo>". None for a configured download base.
std::optional<QString> earlierRepositoryFolder(const SpeechRuntimeConfiguration& configuration);
// A complete voice where earlier builds put it, and none in the repository folder: the voice is
// moved into the repository folder (a rename: one on another file system stays and is downloaded
// anew) and the folders the download made in the documents folder go when nothing else is in
// them. Whether the voice was moved.
bool adoptEarlierInstall(const SpeechRuntimeConfiguration& configuration);

// The first file a complete voice lacks in the folder (its path below the folder), if any: the
// model, the tokens, and the phoneme tables and Russian dictionary of espeak-ng-data.
std::optional<QString> missingFile(const QString& folder);
// The voice is on disk: nothing is missing in the repository folder.
bool isOnDisk(const SpeechRuntimeConfiguration& configuration);

// The engine's configuration of the voice installed in the folder.
PiperVoiceConfig libraryConfig(const QString& repositoryFolder);

// Installs the voice from the mirror into the repository folder: staged in a hidden folder beside
// it, checked, and swapped in whole for what was there, which only then goes. Throws MirrorError,
// or what the mirror client threw that is not a mirror error. Nothing installed changes on a
// failure.
QCoro::Task<> install(QString repositoryFolder, QString downloadBase, mirror::ModelMirrorDownloader downloader,
                      SpeechModelDelivery::Progress progress);

} // namespace TTSMirror
} // namespace sorvel::speech

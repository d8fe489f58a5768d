#pragma once

#include "ParakeetRecognizer.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::whisper {

// The dictation model's engine: fetches the model into its folder when the folder is not
// complete, loads it once per run and recognises on a thread of its own. Loads are single-flight:
// whoever asks while one runs waits for the same one. Lives on the main thread.
class ParakeetEngine : public QObject {
    Q_OBJECT
public:
    struct Stage {
        enum class Kind { downloading, loading };
        Kind kind = Kind::loading;
        std::optional<double> progress;

        friend bool operator==(const Stage&, const Stage&) = default;
    };
    // Called from any thread.
    using StageHandler = std::function<void(Stage)>;

    ParakeetEngine(QString root, mirror::ModelMirrorDownloader downloader, int threads = 2,
                   QObject* parent = nullptr);
    ~ParakeetEngine() override;

    // $XDG_DATA_HOME/SorvelSpeech/Models/parakeet-tdt-0.6b-v3: the speech engine's own folder,
    // shared by both flavours.
    static QString defaultRoot();

    [[nodiscard]] const QString& root() const { return m_root; }
    [[nodiscard]] bool isLoaded() const { return bool(m_manager); }

    // Throws ParakeetMirror::MirrorError, ParakeetMissingFilesError or the engine's ForeignError.
    QCoro::Task<> prepare(StageHandler stage = {});
    // Prepares first when needed; the recognizer's errors pass on.
    QCoro::Task<DictationSpeechResult> transcribe(std::vector<float> samples);

private:
    struct Load {
        async::Event done;
        std::exception_ptr error;
    };

    QCoro::Task<> load(std::shared_ptr<Load> load, StageHandler stage);

    QString m_root;
    mirror::ModelMirrorDownloader m_downloader;
    int m_threads;
    std::shared_ptr<ParakeetRecognizer> m_manager;
    std::shared_ptr<Load> m_loading;
    QThread m_thread;
};

} // namespace sorvel::whisper

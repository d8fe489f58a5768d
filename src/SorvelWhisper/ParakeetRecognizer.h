#pragma once

#include "SorvelStorage/SorvelError.h"
#include "WhisperDictationRecorder.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct SherpaOnnxOfflineRecognizer;

namespace sorvel::whisper {

// The model folder lacks a file, or one is empty or no ONNX model: found before the engine sees the folder, since
// the engine ends the process on a file it cannot open.
class ParakeetMissingFilesError final : public SorvelError {
public:
    explicit ParakeetMissingFilesError(QString file, bool damaged = false)
        : m_file(std::move(file))
        , m_damaged(damaged) {}

    [[nodiscard]] const QString& file() const { return m_file; }
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelWhisper.ParakeetMissingFilesError"); }
    [[nodiscard]] QString traceText() const override {
        return (m_damaged ? QStringLiteral("файл модели повреждён: ") : QStringLiteral("нет файла модели ")) + m_file;
    }

private:
    QString m_file;
    bool m_damaged;
};

// The dictation model (Parakeet TDT) as a sherpa-onnx offline NeMo transducer: encoder, decoder
// and joiner with their tokens, greedy search at 16 kHz. Decodes one recording at a time.
class ParakeetRecognizer {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int featureDim = 128;
    static constexpr const char* files[] = {"encoder.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt"};
    // The folder is complete once it is there; the archive writes it last.
    static constexpr const char* completeMark = "config.json";

    ~ParakeetRecognizer();
    ParakeetRecognizer(const ParakeetRecognizer&) = delete;
    ParakeetRecognizer& operator=(const ParakeetRecognizer&) = delete;

    // The path of the first of the four files that is missing or empty.
    static std::optional<QString> missingFile(const QString& folder);
    // Blocking. ParakeetMissingFilesError, or a ForeignError when the engine refuses the model.
    static std::unique_ptr<ParakeetRecognizer> create(const QString& folder, int threads);

    // Blocking; trimmed text, and the mean token probability as confidence (0 for no text).
    [[nodiscard]] DictationSpeechResult transcribe(const std::vector<float>& samples) const;

private:
    explicit ParakeetRecognizer(const SherpaOnnxOfflineRecognizer* handle)
        : m_handle(handle) {}

    const SherpaOnnxOfflineRecognizer* m_handle;
    mutable std::mutex m_mutex;
};

} // namespace sorvel::whisper

/*
 * Loads a transducer model from a folder and turns samples into text with a confidence. Creation
 * checks the files, the ONNX metadata and the token list before handing any path to the engine,
 * because bad input there can end the process instead of returning an error. The resulting object
 * owns the engine handle, and each transcription uses a fresh stream under a mutex. Engine results
 * are copied into Qt types before being released.
 */
#include "ParakeetRecognizer.h"

#include "OnnxMetadata.h"
#include "OnnxSessionTuning.h"
#include "SherpaOnnxApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

ForeignError parakeetEngineError(const QString& description) {
    return ForeignError(QStringLiteral("sherpa-onnx"), 1, description);
}

// What the NeMo transducer loader reads from the encoder; a missing key ends the process there.
std::optional<QString> metadataProblem(const QString& encoder) {
    // Dereferenced below without a test, because create() has already read this file successfully.
    const auto meta = OnnxMetadata::read(encoder);
    for (const char* key : {"vocab_size", "subsampling_factor", "pred_rnn_layers", "pred_hidden"}) {
        const auto it = meta->find(QLatin1String(key));
        bool ok = false;
        // toInt() gives 0 on text that is no number, so \"abc\", \"0\" and \"-1\" are all refused,
        // as is an absent key.
        if (it == meta->end() || it->second.trimmed().toInt(&ok) <= 0 || !ok)
            return QStringLiteral("The encoder has no usable '%1' metadata.").arg(QLatin1String(key));
    }
    return std::nullopt;
}

// The engine ends the process unless "<blk>" is the last of vocab_size + 1 lines.
std::optional<QString> tokensProblem(const QString& tokens, const QString& encoder) {
    QFile file(tokens);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The tokens file cannot be read.");
    // Trimming first keeps a final newline from counting as one more, empty line.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Relies on metadataProblem() having passed, since at() throws on an absent key. A vocab_size
    // of 1000 calls for 1001 lines.
    const int vocab = OnnxMetadata::read(encoder)->at(QStringLiteral("vocab_size")).toInt() + 1;
    if (lines.size() != vocab) return QStringLiteral("The tokens file does not match the model's vocabulary.");
    if (!lines.last().trimmed().startsWith("<blk> ")) return QStringLiteral("The tokens file does not end with <blk>.");
    return std::nullopt;
}

} // namespace

ParakeetRecognizer::~ParakeetRecognizer() {
    SherpaOnnxDestroyOfflineRecognizer(m_handle);
}

std::optional<QString> ParakeetRecognizer::missingFile(const QString& folder) {
    for (const char* name : files) {
        const QFileInfo info(QDir(folder).filePath(QLatin1String(name)));
        // An empty file counts as missing, and the order of files decides which path is reported.
        if (!info.isFile() || info.size() == 0) return info.filePath();
    }
    return std::nullopt;
}

std::unique_ptr<ParakeetRecognizer> ParakeetRecognizer::create(const QString& folder, int threads) {
    if (auto missing = missingFile(folder)) throw ParakeetMissingFilesError(*missing);
    const QDir dir(folder);
    const QString encoderPath = dir.filePath(QStringLiteral("encoder.onnx"));
    for (const char* name : {"encoder.onnx", "decoder.onnx", "joiner.onnx"}) {
        const QString path = dir.filePath(QLatin1String(name));
        // The file exists and has content by now, so failing to parse marks it as damaged, not
        // missing.
        if (!OnnxMetadata::read(path)) throw ParakeetMissingFilesError(path, true);
    }
    if (auto problem = metadataProblem(encoderPath)) throw parakeetEngineError(*problem);
    if (auto problem = tokensProblem(dir.filePath(QStringLiteral("tokens.txt")), encoderPath))
        throw parakeetEngineError(*problem);
    // These arrays own the bytes that the config's raw pointers refer to, so they must outlive the
    // create call. Passing encodeName() temporaries directly would leave dangling pointers.
    const QByteArray encoder = QFile::encodeName(encoderPath);
    const QByteArray decoder = QFile::encodeName(dir.filePath(QStringLiteral("decoder.onnx")));
    const QByteArray joiner = QFile::encodeName(dir.filePath(QStringLiteral("joiner.onnx")));
    const QByteArray tokens = QFile::encodeName(dir.filePath(QStringLiteral("tokens.txt")));

    // Zero initialisation leaves the settings of the unused model families null or 0.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = sampleRate;
    config.feat_config.feature_dim = featureDim;
    config.model_config.transducer.encoder = encoder.constData();
    config.model_config.transducer.decoder = decoder.constData();
    config.model_config.transducer.joiner = joiner.constData();
    config.model_config.tokens = tokens.constData();
    // A thread count of zero or less is raised to one.
    config.model_config.num_threads = std::max(threads, 1);
    config.model_config.provider = "cpu";
    config.model_config.model_type = "nemo_transducer";
    config.decoding_method = "greedy_search";
    OnnxSessionTuning::install();
    const SherpaOnnxOfflineRecognizer* handle = SherpaOnnxCreateOfflineRecognizer(&config);
    if (!handle) throw parakeetEngineError(QStringLiteral("The sherpa-onnx transducer did not load."));
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ParakeetRecognizer>(new ParakeetRecognizer(handle));
}

DictationSpeechResult ParakeetRecognizer::transcribe(const std::vector<float>& samples) const {
    DictationSpeechResult speech;
    if (samples.empty()) return speech;
    std::lock_guard lock(m_mutex);
    const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(m_handle);
    SherpaOnnxAcceptWaveformOffline(stream, sampleRate, samples.data(),
                                    int32_t(std::min<std::size_t>(samples.size(), INT32_MAX)));
    SherpaOnnxDecodeOfflineStream(m_handle, stream);
    if (const SherpaOnnxOfflineRecognizerResult* result = SherpaOnnxGetOfflineStreamResult(stream)) {
        speech.text = QString::fromUtf8(result->text ? result->text : "").trimmed();
        if (!speech.text.isEmpty()) {
            double sum = 0;
            int counted = 0;
            // Log probabilities of 0 and -0.693 become 1.0 and 0.5, for a mean of 0.75. A null
            // array skips the loop, and the confidence is then 1.0.
            for (int32_t i = 0; result->ys_log_probs && i < result->count; ++i, ++counted)
                sum += std::exp(double(result->ys_log_probs[i]));
            speech.confidence = counted > 0 ? sum / counted : 1.0;
        }
        // Comes after the last use of text and ys_log_probs, which point into the result.
        SherpaOnnxDestroyOfflineRecognizerResult(result);
    }
    SherpaOnnxDestroyOfflineStream(stream);
    return speech;
}

} // namespace sorvel::whisper

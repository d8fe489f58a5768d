/*
 * Checks a Whisper model folder, builds one or more sherpa-onnx engines over it and decodes audio
 * pieces on them. The folder is checked before an engine sees it, and the first problem found
 * becomes the error. Each engine is a lane, and decode holds one lane for the length of a call,
 * waiting when all are busy, so several threads may decode at once. Where the model has a usable
 * step form, a step decoder works beside the engines, and its probabilities, or its whole decode
 * when the engine's cap cut the text short, replace the engine's. The mutex guards the lane flags
 * and the counters.
 */
#include "WhisperRecognizer.h"

#include "OnnxMetadata.h"
#include "OnnxSessionTuning.h"
#include "SherpaOnnxApi.h"
#include "SorvelStorage/SorvelError.h"
#include "WhisperDecodingOptions.h"
#include "WhisperRuntimeVerifier.h"
#include "WhisperStepDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace sorvel::whisper {
namespace {

// Each key must hold at least one non-negative integer. They are checked before the at() call on
// 'is_multilingual', which would throw on an absent key.
const char* const requiredIntegers[] = {
    "n_mels",   "n_text_layer", "n_text_ctx", "n_text_state",    "n_vocab",       "sot",      "eot",
    "blank_id", "translate",    "transcribe", "is_multilingual", "no_timestamps", "no_speech"};

ForeignError engineError(const QString& description) {
    return ForeignError(QStringLiteral("sherpa-onnx"), 1, description);
}

// Returns the first problem as text, or nullopt when the value passes. With a minimum of 3, "1,2"
// is too short and "1,x,3" is not a list of integers. An empty value splits into one empty part,
// which then fails to parse.
std::optional<QString> checkIntegers(const std::map<QString, QString>& meta, const QString& key,
                                     int minimumCount) {
    const auto it = meta.find(key);
    if (it == meta.end()) return QStringLiteral("The encoder has no '%1' metadata.").arg(key);
    const QStringList parts = it->second.split(QLatin1Char(','));
    if (parts.size() < minimumCount)
        return QStringLiteral("The encoder's '%1' metadata is too short.").arg(key);
    for (const QString& part : parts) {
        bool ok = false;
        // The order of the two tests matters: the conversion on the left sets ok, and the right
        // side reads it afterwards.
        if (part.trimmed().toLongLong(&ok) < 0 || !ok)
            return QStringLiteral("The encoder's '%1' metadata is not a list of non-negative integers.")
                .arg(key);
    }
    return std::nullopt;
}

std::optional<QString> checkMetadata(const QString& encoder, const QString& language) {
    const auto meta = OnnxMetadata::read(encoder);
    if (!meta) return QStringLiteral("The encoder is not a readable ONNX model.");
    for (const char* key : requiredIntegers)
        if (auto problem = checkIntegers(*meta, QLatin1String(key), 1)) return problem;
    // Segment timestamps read the language from the start sequence, which only multilingual
    // models carry.
    if (meta->at(QStringLiteral("is_multilingual")).trimmed() != QLatin1String("1"))
        return QStringLiteral("The model is not multilingual.");
    if (auto problem = checkIntegers(*meta, QStringLiteral("sot_sequence"), 3)) return problem;
    if (auto problem = checkIntegers(*meta, QStringLiteral("all_language_tokens"), 1)) return problem;
    const auto codes = meta->find(QStringLiteral("all_language_codes"));
    if (codes == meta->end()) return QStringLiteral("The encoder has no 'all_language_codes' metadata.");
    const QStringList languages = codes->second.split(QLatin1Char(','));
    // at() cannot throw here, since the check of 'all_language_tokens' above has already found the
    // key.
    if (languages.size() != meta->at(QStringLiteral("all_language_tokens")).split(QLatin1Char(',')).size())
        return QStringLiteral("The encoder's language codes and tokens differ in number.");
    // Empty: the engine detects the language among the model's own.
    if (!language.isEmpty() && !languages.contains(language))
        return QStringLiteral("The model does not know the language '%1'.").arg(language);
    return std::nullopt;
}

// Weights kept beside a model must be there in full, inside its folder: the engine aborts the
// process on a missing or short file.
std::optional<QString> checkExternalData(const QString& model, const QString& role) {
    const auto weights = OnnxMetadata::externalData(model);
    if (!weights) return QStringLiteral("The %1 is not a readable ONNX model.").arg(role);
    const QDir folder = QFileInfo(model).dir();
    for (const auto& data : *weights) {
        // cleanPath folds inner steps first, so "a/../../b" becomes "../b" and the test on the
        // start of the path below catches it.
        const QString location = QDir::cleanPath(data.location);
        const QFileInfo file(folder.filePath(location));
        const bool inside = !location.isEmpty() && QDir::isRelativePath(location) &&
                            location != QLatin1String("..") && !location.startsWith(QLatin1String("../"));
        // The file must reach the end of the data: offset 4096 with length 1000 needs 5096 bytes.
        // Without a length only the offset can be checked.
        if (!inside || !file.isFile() || quint64(file.size()) < data.offset + data.length.value_or(0))
            return QStringLiteral("The %1's weights file '%2' is missing or incomplete.")
                .arg(role, data.location);
    }
    return std::nullopt;
}

// Every symbol must be base64, as the engine decodes them.
std::optional<QString> checkTokens(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The tokens table cannot be read.");
    static const QRegularExpression symbol(QStringLiteral("^[A-Za-z0-9+/=]*$"));
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Blank lines are allowed but still counted, so the reported number matches the file. Past
        // this point the line has at least one field, which last() needs.
        if (line.isEmpty()) continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        fields.last().toInt(&ok);
        // "SGk= 17" passes, and so does a bare "17", whose symbol is empty. "Hi! 17" fails on the
        // symbol and "SGk= x" on the id.
        if (fields.size() > 2 || !ok || (fields.size() == 2 && !symbol.match(fields.first()).hasMatch()))
            return QStringLiteral("Line %1 of the tokens table is not '<base64> <id>'.").arg(lineNumber);
    }
    return std::nullopt;
}

// The text of each token, by id, for our decode loop's judgement of what it wrote.
std::vector<QByteArray> tokenTexts(const QString& path) {
    std::vector<QByteArray> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return texts;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool ok = false;
        const int id = fields.last().toInt(&ok);
        // Lines that do not fit are skipped rather than reported, and a bare id simply gets no
        // text. The upper bound on the id limits how far one line can grow the vector.
        if (fields.size() != 2 || !ok || id < 0 || id > 1'000'000) continue;
        // The vector grows to the highest id seen, and ids without a line keep an empty text.
        // "SGk= 17" makes it 18 long and stores "Hi" at 17; a later line with the same id replaces
        // the text.
        if (std::size_t(id) >= texts.size()) texts.resize(std::size_t(id) + 1);
        texts[std::size_t(id)] = QByteArray::fromBase64(fields.first());
    }
    return texts;
}

} // namespace

WhisperRecognizer::WhisperRecognizer(std::vector<const SherpaOnnxOfflineRecognizer*> handles, QString language,
                                     int textContext, int threads, int tailPadding,
                                     std::unique_ptr<WhisperStepDecoder> steps)
    : m_handles(std::move(handles))
    , m_language(std::move(language))
    , m_textContext(textContext)
    , m_threads(threads)
    , m_tailPadding(tailPadding)
    , m_busy(m_handles.size(), false)
    , m_fallback(WhisperDecodeLoop::Fallback::of(WhisperDecodingOptions{}))
    , m_steps(std::move(steps)) {}

WhisperRecognizer::~WhisperRecognizer() {
    // The answering first: a session freed while its runs are still answered could come back at the
    // same address for another engine.
    m_steps.reset();
    for (const SherpaOnnxOfflineRecognizer* handle : m_handles)
        SherpaOnnxDestroyOfflineRecognizer(handle);
}

std::size_t WhisperRecognizer::stepCalls() const {
    // Without a step form there is no step decoder, and the count is 0.
    return m_steps ? m_steps->calls() : 0;
}

std::size_t WhisperRecognizer::fallbacks() const {
    // Decodes on other lanes may be raising this counter at the same time, so it is read under the
    // same mutex.
    const std::lock_guard lock(m_mutex);
    return m_fallbacks;
}

std::size_t WhisperRecognizer::casedAgain() const {
    const std::lock_guard lock(m_mutex);
    return m_casedAgain;
}

// Returns the first problem, or nullopt when the folder can be used. The three file names are
// tested first because the later checks open those files.
std::optional<QString> WhisperRecognizer::check(const QString& modelDirectoryPath, const QString& language) {
    const auto files = WhisperRuntimeVerifier::modelFiles(modelDirectoryPath);
    if (files.encoder.isEmpty() || files.decoder.isEmpty() || files.tokens.isEmpty())
        return QStringLiteral("The model folder lacks the encoder, decoder or tokens file.");
    if (auto problem = checkMetadata(files.encoder, language)) return problem;
    if (auto problem = checkExternalData(files.encoder, QStringLiteral("encoder"))) return problem;
    if (auto problem = checkExternalData(files.decoder, QStringLiteral("decoder"))) return problem;
    return checkTokens(files.tokens);
}

// Throws when the folder fails its check or an engine cannot be made. The engines with the step
// form are tried first, and the ordinary decoder is used when that attempt yields none.
std::unique_ptr<WhisperRecognizer> WhisperRecognizer::create(const QString& modelDirectoryPath,
                                                             const QString& language, int threads,
                                                             int tailPadding, int lanes) {
    if (auto problem = check(modelDirectoryPath, language)) throw engineError(*problem);
    const auto files = WhisperRuntimeVerifier::modelFiles(modelDirectoryPath);
    // The config holds bare pointers into these byte arrays, so they must stay alive and unchanged
    // until the last engine has been created.
    const QByteArray encoder = QFile::encodeName(files.encoder);
    const QByteArray tokens = QFile::encodeName(files.tokens);
    const QByteArray languageBytes = language.toUtf8();

    // The braces zero the fields that are not set below.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = sampleRate;
    config.feat_config.feature_dim = 80;
    config.model_config.whisper.encoder = encoder.constData();
    config.model_config.whisper.language = languageBytes.constData();
    config.model_config.whisper.task = "transcribe";
    config.model_config.whisper.enable_token_timestamps = 1;
    config.model_config.whisper.enable_segment_timestamps = 1;
    // The engine reads 0 as its own 1000.
    tailPadding = std::clamp(tailPadding, 1, 3000);
    config.model_config.whisper.tail_paddings = tailPadding;
    config.model_config.tokens = tokens.constData();
    // At least one thread is needed for the clamp of lanes too, whose upper bound may not lie
    // below its lower one. With 4 threads, 6 lanes become 4.
    threads = std::max(threads, 1);
    // Engines beside the first cost their weights again unless they share its sessions.
    if (!OnnxSessionTuning::install()) lanes = 1;
    lanes = std::clamp(lanes, 1, threads);
    config.model_config.num_threads = encoderThreadsOf(threads, lanes);
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    // Dereferenced without a test because check has just read the metadata of this same file.
    const std::map<QString, QString> metadata = *OnnxMetadata::read(files.encoder);
    // An absent key or a value that is not an integer gives 0. 'n_text_head' is not among the
    // required keys, so a model may lack it; the step form is then ruled out by the test on heads.
    const auto integer = [&](const char* key) {
        const auto found = metadata.find(QLatin1String(key));
        return found == metadata.end() ? 0 : found->second.toInt();
    };
    const int textContext = integer("n_text_ctx");
    const WhisperStepDecoder::Shape shape{integer("n_text_layer"), integer("n_text_head"), integer("n_text_state"),
                                          textContext};
    // A step form that would not load leaves the engine its own decoder.
    const bool stepForm = !files.steps.isEmpty() && OnnxSessionTuning::install() &&
                          !checkExternalData(files.steps, QStringLiteral("decoder's step form")) && shape.layers > 0 &&
                          shape.heads > 0 && shape.width > 0 && shape.width % shape.heads == 0 && textContext > 0;
    WhisperDecodeLoop::Vocabulary vocabulary;
    vocabulary.eot = integer("eot");
    vocabulary.noTimestamps = integer("no_timestamps");
    vocabulary.noSpeech = integer("no_speech");
    vocabulary.texts = tokenTexts(files.tokens);
    vocabulary.markLowerCaseStarts();
    // Declared outside the lambda so that it spans both attempts at making the engines.
    std::optional<OnnxSessionTuning::OneCallAtATime> encoderTurns;
    if (encoderTakesTurns(integer("n_audio_state"), lanes)) encoderTurns.emplace(encoder);

    // The engines with the given decoder file; with the step form, nothing when it would not load.
    std::unique_ptr<WhisperStepDecoder> steps;
    // Makes one engine per lane and returns them, or an empty list when the step form gave no
    // usable session. An engine that cannot be made throws in either form and does not lead to the
    // second attempt.
    const auto engines = [&](const QString& decoderFile, bool inSteps) {
        const QByteArray decoder = QFile::encodeName(decoderFile);
        // This pointer is good only during the call, as the byte array is local to the lambda; the
        // second attempt sets its own before making engines.
        config.model_config.whisper.decoder = decoder.constData();
        const OnnxSessionTuning::ThreadsFor decoderOnTheCaller(decoder, decoderThreads);
        std::optional<OnnxSessionTuning::CompanionOf> companion;
        if (inSteps) companion.emplace(decoder, QFile::encodeName(files.steps), stepThreadsOf(threads, lanes));
        const OnnxSessionTuning::SharedSessions sharedWeights;
        std::vector<const SherpaOnnxOfflineRecognizer*> handles;
        const auto destroy = [&] {
            for (const SherpaOnnxOfflineRecognizer* made : handles)
                SherpaOnnxDestroyOfflineRecognizer(made);
            handles.clear();
        };
        for (int lane = 0; lane < lanes; ++lane) {
            const SherpaOnnxOfflineRecognizer* handle = SherpaOnnxCreateOfflineRecognizer(&config);
            if (!handle) {
                // If the third of three engines fails, the first two are freed here, since nothing
                // else owns them yet.
                destroy();
                throw engineError(QStringLiteral("The sherpa-onnx Whisper recognizer stayed in state 'unloaded'."));
            }
            handles.push_back(handle);
        }
        if (companion) {
            // The session taken here must end up in one place: the step decoder on success, or
            // release below when there are no sessions to go with it.
            OrtSession* step = companion->take();
            if (step && !companion->sessions().empty()) {
                steps = std::make_unique<WhisperStepDecoder>(step, companion->sessions(), shape, lanes, vocabulary);
            } else {
                OnnxSessionTuning::release(step);
                destroy();
            }
        }
        return handles;
    };
    std::vector<const SherpaOnnxOfflineRecognizer*> handles;
    if (stepForm) handles = engines(files.calls, true);
    // An empty list means the step form was not tried or did not load. steps is still null then,
    // so the recognizer runs on the engine's own decoder.
    if (handles.empty()) handles = engines(files.decoder, false);
    std::unique_ptr<WhisperRecognizer> made(
        new WhisperRecognizer(std::move(handles), language, textContext, threads, tailPadding, std::move(steps)));
    made->m_melBands = integer("n_mels");
    return made;
}

// Estimates how many tokens the engine will decode for a piece. 160000 samples give 1000 frames,
// or 10 seconds, and so 60 tokens. 480000 samples give 3000 frames, held to 2950, and so 177. Half
// the text context is the upper limit.
int WhisperRecognizer::tokenCap(std::size_t sampleCount, int textContext) {
    // Whisper features: 25 ms windows every 10 ms, edges padded; the engine keeps at most 2950.
    constexpr std::size_t shift = 160;
    const auto frames = std::min<std::size_t>((sampleCount + shift / 2) / shift, 2950);
    // The engine's own arithmetic, to the same rounding.
    const auto perAudio = int32_t(double(frames) / 100.0 * 6);
    return std::min(perAudio, textContext / 2);
}

// Each segment stands for two timestamp tokens that the output does not list. With a cap of 60 and
// 5 segments, 49 tokens count as 59 and, with the slack, reach it; 48 do not.
bool WhisperRecognizer::reachesTokenCap(const RecognizerOutput& output, int cap) {
    const auto decoded = output.tokens.size() + 2 * output.segments.size();
    // Unseen: an opening timestamp after the last segment, or a token the table lacks; one token
    // of slack keeps such a piece from passing for complete. A piece that said nothing has
    // nothing to lose.
    return !output.tokens.empty() && decoded + 1 >= std::size_t(cap);
}

namespace {

// Our loop's decode as the output, where the engine's cap cut its replay short: the text of all
// its tokens, Whisper's segments (from one timestamp to the next, a text left open ending with the
// piece), and its text tokens with their log probabilities but no times.
void takeTheLoopsDecode(RecognizerOutput& output, const WhisperDecodeLoop::Decoded& decoded,
                        const WhisperDecodeLoop::Vocabulary& vocabulary, double seconds) {
    constexpr double timestampStep = 0.02;
    const int32_t begin = vocabulary.timestampBegin();
    output.tokens.clear();
    output.segments.clear();
    // The timestamp rules open every segment with a timestamp.
    double opened = 0;
    QByteArray text;
    const auto close = [&](double end) {
        // Two timestamps with no text between them make no segment, and an end before the start
        // gives a duration of 0 rather than a negative one.
        if (!text.isEmpty()) output.segments.push_back({opened, std::max(0.0, end - opened), QString::fromUtf8(text)});
        text.clear();
    };
    for (std::size_t i = 0; i < decoded.tokens.size(); ++i) {
        const int32_t token = decoded.tokens[i];
        if (token >= begin) {
            // Timestamp tokens count up from begin in steps of 0.02 s, so begin + 100 stands for
            // 2.00 s.
            const double at = double(token - begin) * timestampStep;
            // A timestamp ends the segment when text has gathered, and starts one otherwise. For
            // 0.00 "Hi" 1.00 1.00 "yo", the first 1.00 closes "Hi" at 0 to 1 s and the second
            // opens "yo", which the end of the piece closes.
            if (!text.isEmpty())
                close(at);
            else
                opened = at;
        } else if (token >= 0 && token < vocabulary.eot && std::size_t(token) < vocabulary.texts.size()) {
            const QByteArray& bytes = vocabulary.texts[std::size_t(token)];
            // Raw bytes are joined and converted only when the segment closes, because a
            // character's UTF-8 bytes may be split between tokens.
            text += bytes;
            output.tokens.push_back({QString::fromUtf8(bytes), std::nullopt, std::nullopt,
                                     i < decoded.logProbabilities.size() ? std::optional<double>(decoded.logProbabilities[i])
                                                                         : std::nullopt});
        }
    }
    // The larger of the two keeps a segment opened beyond the piece's length from ending before it
    // starts.
    close(std::max(seconds, opened));
    // As the engine gives it: without the first word's space.
    output.text = QString::fromUtf8(vocabulary.textOf(decoded.tokens)).trimmed();
    // The cap counts as reached when the loop recorded no probability for an end, replacing the
    // engine's earlier verdict.
    output.reachedTokenCap = !decoded.endLogProbability;
}

} // namespace

// The vocabulary is needed as well as the step decoder, since decode builds the longer output from
// its texts.
bool WhisperRecognizer::decodesPastTheCap() const {
    return m_steps && m_steps->vocabulary();
}

RecognizerOutput WhisperRecognizer::decode(const std::vector<float>& samples, int reach) const {
    RecognizerOutput output;
    output.language = m_language;
    // Too short a piece returns empty before a lane is taken, so it neither waits nor counts as a
    // pass.
    if (samples.size() < minimumSamples) return output;
    std::size_t lane = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto free = [&] { return std::find(m_busy.begin(), m_busy.end(), false) != m_busy.end(); };
        // The wait, the search and the setting of the flag happen under one lock, so two callers
        // cannot take the same lane.
        m_laneFreed.wait(lock, free);
        lane = std::size_t(std::find(m_busy.begin(), m_busy.end(), false) - m_busy.begin());
        m_busy[lane] = true;
        m_mostBusy = std::max(m_mostBusy, int(std::count(m_busy.begin(), m_busy.end(), true)));
        ++m_passes;
    }
    // Gives the lane back on each way out, the throw below included. It is declared before
    // stepping and so destroyed after it, which keeps the lane taken until the step decoder's use
    // of it has ended.
    struct Release {
        const WhisperRecognizer* recognizer;
        std::size_t lane;
        ~Release() {
            {
                const std::lock_guard lock(recognizer->m_mutex);
                recognizer->m_busy[lane] = false;
            }
            recognizer->m_laneFreed.notify_one();
        }
    } const release{this, lane};
    const SherpaOnnxOfflineRecognizer* handle = m_handles[lane];
    const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(handle);
    // Alive until the output is read: its decode is read in place, cross-attention and all.
    std::optional<WhisperStepDecoder::Lane> stepping;
    // The call takes a 32-bit count, so a longer buffer is cut to what that can hold.
    SherpaOnnxAcceptWaveformOffline(stream, sampleRate, samples.data(),
                                    int32_t(std::min<std::size_t>(samples.size(), INT32_MAX)));
    const int engineCap = tokenCap(samples.size());
    // The caller's reach can raise the loop's cap but not lower it: with an engine cap of 60, a
    // reach of 100 gives 100 and a reach of 20 gives 60. Without a vocabulary it has no effect.
    const int loopCap = decodesPastTheCap() ? std::max(engineCap, reach) : engineCap;
    // Must exist before the engine decodes, as its decode is read once that call has returned.
    if (m_steps) stepping.emplace(*m_steps, lane, WhisperStepDecoder::Lane::Decoding{loopCap, m_fallback});
    try {
        SherpaOnnxDecodeOfflineStream(handle, stream);
    } catch (const std::exception& error) {
        // The stream is a plain pointer with no owner, so it has to be destroyed before the error
        // leaves.
        SherpaOnnxDestroyOfflineStream(stream);
        throw engineError(QString::fromUtf8(error.what()));
    }
    const SherpaOnnxOfflineRecognizerResult* result = SherpaOnnxGetOfflineStreamResult(stream);
    if (result) {
        output.text = QString::fromUtf8(result->text ? result->text : "");
        // The language the engine reports replaces the configured one only when it is not empty.
        if (result->lang && *result->lang) output.language = QString::fromUtf8(result->lang);
        for (int32_t i = 0; i < result->count; ++i) {
            RecognizerOutput::Token token{QString::fromUtf8(result->tokens_arr[i]), std::nullopt,
                                          std::nullopt, std::nullopt};
            // The timing and probability arrays may be null, and the matching fields then stay
            // unset. The strings are copied, so the result can be destroyed below.
            if (result->timestamps) token.start = result->timestamps[i];
            if (result->durations) token.duration = result->durations[i];
            if (result->ys_log_probs) token.logProbability = result->ys_log_probs[i];
            output.tokens.push_back(std::move(token));
        }
        // A segment needs its start, duration and text together; when one of the arrays is null,
        // none are read.
        const bool segments =
            result->segment_timestamps && result->segment_durations && result->segment_texts_arr;
        for (int32_t i = 0; segments && i < result->segment_count; ++i)
            output.segments.push_back({result->segment_timestamps[i], result->segment_durations[i],
                                       QString::fromUtf8(result->segment_texts_arr[i])});
        SherpaOnnxDestroyOfflineRecognizerResult(result);
    }
    // Judged against the engine's cap, not the loop's, because the output so far is the engine's.
    output.reachedTokenCap = reachesTokenCap(output, engineCap);
    SherpaOnnxDestroyOfflineStream(stream);
    if (const WhisperDecodeLoop::Decoded* decoded =
            stepping && stepping->decoded() ? &*stepping->decoded() : nullptr) {
        output.noSpeechProbability = decoded->noSpeechProbability;
        output.temperature = decoded->temperature;
        // The engine gives the text tokens of the decode in order, timestamps left out.
        std::vector<float> textProbabilities;
        const int32_t timestamps = m_steps->timestampBegin();
        for (std::size_t i = 0; i < decoded->tokens.size(); ++i)
            if (decoded->tokens[i] < timestamps) textProbabilities.push_back(decoded->logProbabilities[i]);
        // The values are paired by position, which is right only when both lists are equally long;
        // otherwise the engine's own probabilities stay.
        if (textProbabilities.size() == output.tokens.size())
            for (std::size_t i = 0; i < textProbabilities.size(); ++i)
                output.tokens[i].logProbability = textProbabilities[i];
        // The engine's replay stops at its own cap, a decode of that length or longer at it.
        if (loopCap > engineCap && decoded->tokens.size() >= std::size_t(engineCap))
            takeTheLoopsDecode(output, *decoded, *m_steps->vocabulary(), double(samples.size()) / sampleRate);
        if (decoded->attempts > 1 || decoded->casedAgain) {
            const std::lock_guard lock(m_mutex);
            // Adds one for a decode that needed more than one attempt, however many it took.
            if (decoded->attempts > 1) ++m_fallbacks;
            if (decoded->casedAgain) ++m_casedAgain;
        }
    }
    return output;
}

// The highest number of lanes seen taken at the same moment, updated as each lane is claimed.
int WhisperRecognizer::mostDecodingAtOnce() const {
    const std::lock_guard lock(m_mutex);
    return m_mostBusy;
}

// Counted when a lane is claimed, so a decode that then throws is included.
std::size_t WhisperRecognizer::encoderPasses() const {
    const std::lock_guard lock(m_mutex);
    return m_passes;
}

QString WhisperRecognizer::engineVersion() {
    return QString::fromUtf8(SherpaOnnxGetVersionStr());
}

} // namespace sorvel::whisper

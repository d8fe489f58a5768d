/*
 * Turns a model file's ONNX metadata into a yes or no before the engine is given the file. Both
 * checks run the same stages: readVerified yields either the metadata map or an error, an
 * IntegerReader pulls the numeric keys within limits, and rules that span several keys or compare
 * text come last. An empty optional means the file passed. Errors made here are returned as
 * values, not thrown, so the caller decides what to do with them. The functions share no state
 * between calls.
 */
#include "SpeakerModelCheck.h"

#include "OnnxMetadata.h"
#include "SorvelModelMirror/ModelFileRecord.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <variant>

namespace sorvel::whisper {
namespace {

using Metadata = std::map<QString, QString>;
using Refusal = std::optional<ForeignError>;

constexpr int speakerSampleRate = 16000;

ForeignError refuse(SpeakerEngineRefusal reason, const QString& text) {
    return speakerEngineError(reason, text);
}

// Present, covered by the install's record, and an ONNX model whose metadata can be read.
std::variant<Metadata, ForeignError> readVerified(const QString& folder, const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    // A directory of that name counts as missing too.
    if (!QFileInfo(path).isFile())
        return refuse(SpeakerEngineRefusal::missingFile,
                      QStringLiteral("В папке модели нет файла «%1».").arg(fileName));
    // The digest check comes before the metadata is parsed, so a file the record does not cover is
    // refused without being read as a model. Any problem other than unrecorded is reported as
    // changed.
    if (const auto problem = mirror::ModelFileRecord::check(folder, fileName)) {
        if (*problem == mirror::ModelFileRecord::Problem::unrecorded)
            return refuse(SpeakerEngineRefusal::notVerified,
                          QStringLiteral("Файл «%1» не сверен с контрольной суммой зеркала.").arg(fileName));
        return refuse(SpeakerEngineRefusal::changed,
                      QStringLiteral("Файл «%1» изменился после проверки.").arg(fileName));
    }
    auto metadata = OnnxMetadata::read(path);
    if (!metadata)
        return refuse(SpeakerEngineRefusal::notOnnx,
                      QStringLiteral("Файл «%1» — не модель ONNX.").arg(fileName));
    // The dereferenced map is an lvalue, so without the move it would be copied into the variant.
    return std::move(*metadata);
}

// The engine reads integers with atoi and takes what parses; only plain decimal integers in
// the range it can use pass here.
std::variant<int, ForeignError> integer(const Metadata& metadata, const QString& fileName, const char* key,
                                        int least, int most = INT32_MAX) {
    const auto it = metadata.find(QLatin1String(key));
    // A key that is present but empty is treated like an absent one, so it gives missingKey and
    // not badValue.
    if (it == metadata.end() || it->second.isEmpty())
        return refuse(SpeakerEngineRefusal::missingKey,
                      QStringLiteral("В модели «%1» нет ключа «%2».").arg(fileName, QLatin1String(key)));
    bool ok = false;
    // Parsed as 64 bits and compared with the range before it is narrowed: 4294967297 is refused
    // here, where a plain cast to a 32-bit int would turn it into 1. Text such as "12abc", which
    // atoi would read as 12, clears ok.
    const qlonglong value = it->second.toLongLong(&ok);
    if (!ok || value < least || value > most)
        return refuse(SpeakerEngineRefusal::badValue,
                      QStringLiteral("В модели «%1» негодное значение ключа «%2»: «%3».")
                          .arg(fileName, QLatin1String(key), it->second));
    return int(value);
}

// Reads the integer keys in order; the first problem wins.
struct IntegerReader {
    // Both references point at the caller's objects, so the reader must not outlive the metadata
    // or the file name.
    const Metadata& metadata;
    const QString& fileName;
    std::optional<ForeignError> problem;

    // A returned 0 may only stand for a failure, so callers must look at problem before they use
    // any of the numbers.
    int operator()(const char* key, int least, int most = INT32_MAX) {
        // Once a key has failed, later ones are not looked up, which keeps the first error from
        // being overwritten.
        if (problem) return 0;
        auto value = integer(metadata, fileName, key, least, most);
        if (auto* error = std::get_if<ForeignError>(&value)) {
            problem = std::move(*error);
            return 0;
        }
        return std::get<int>(value);
    }
};

} // namespace

std::optional<ForeignError> SpeakerModelCheck::segmentation(const QString& folder, const QString& fileName) {
    auto read = readVerified(folder, fileName);
    if (auto* error = std::get_if<ForeignError>(&read)) return std::move(*error);
    // Refers into the variant, so read has to stay alive and unchanged while the metadata is in
    // use.
    const Metadata& metadata = std::get<Metadata>(read);
    IntegerReader value{metadata, fileName, std::nullopt};
    // Equal lower and upper limits make this an exact match. The calls that drop their result are
    // there for the range check alone.
    value("sample_rate", speakerSampleRate, speakerSampleRate);
    // The engine steps by a tenth of the window: anything shorter than ten samples divides by 0.
    value("window_size", 10);
    value("receptive_field_size", 0);
    value("receptive_field_shift", 1);
    // The upper limit also keeps the pair count below small: 64 speakers give 64 * 63 / 2 = 2016
    // pairs, far from overflowing an int.
    const int speakers = value("num_speakers", 1, 64);
    const int powerset = value("powerset_max_classes", 1, 2);
    const int classes = value("num_classes", 1);
    // Has to come before the class count is compared, since after a failure some of these numbers
    // are just placeholder zeros.
    if (value.problem) return value.problem;
    // The engine fills one row per class of its powerset table; a count that disagrees makes it
    // write past the table.
    const int expected = 1 + speakers + (powerset == 2 ? speakers * (speakers - 1) / 2 : 0);
    // One class for silence, one per speaker and, when two may talk at once, one per pair. Three
    // speakers need 1 + 3 + 3 = 7 classes with a powerset of 2, and 1 + 3 = 4 with a powerset of
    // 1.
    if (classes != expected)
        return refuse(SpeakerEngineRefusal::badValue,
                      QStringLiteral("В модели «%1» %2 классов, а для %3 голосов по %4 нужно %5.")
                          .arg(fileName)
                          .arg(classes)
                          .arg(speakers)
                          .arg(powerset)
                          .arg(expected));
    return std::nullopt;
}

std::optional<ForeignError> SpeakerModelCheck::embedding(const QString& folder, const QString& fileName,
                                                         std::optional<int> dimension) {
    auto read = readVerified(folder, fileName);
    if (auto* error = std::get_if<ForeignError>(&read)) return std::move(*error);
    const Metadata& metadata = std::get<Metadata>(read);
    IntegerReader value{metadata, fileName, std::nullopt};
    const int outputs = value("output_dim", 1, 65536);
    value("sample_rate", speakerSampleRate, speakerSampleRate);
    value("normalize_samples", 0, 1);
    if (value.problem) return value.problem;
    // Only the presence of a language is required; its text is not examined. This loop also
    // guarantees that the at() for the framework below finds its key and cannot throw.
    for (const char* key : {"language", "framework"})
        if (metadata.count(QLatin1String(key)) == 0 || metadata.at(QLatin1String(key)).isEmpty())
            return refuse(SpeakerEngineRefusal::missingKey,
                          QStringLiteral("В модели «%1» нет ключа «%2».").arg(fileName, QLatin1String(key)));
    const QString framework = metadata.at(QStringLiteral("framework"));
    // The comparison is case-sensitive, so "3D-Speaker" is refused.
    if (framework != QLatin1String("wespeaker") && framework != QLatin1String("3d-speaker"))
        return refuse(SpeakerEngineRefusal::wrongFramework,
                      QStringLiteral("Модель «%1» сделана не для wespeaker и не для 3d-speaker: «%2».")
                          .arg(fileName, framework));
    // This key is optional: absent or empty passes, and only a different non-empty value is
    // refused.
    const auto normalisation = metadata.find(QStringLiteral("feature_normalize_type"));
    if (normalisation != metadata.end() && !normalisation->second.isEmpty() &&
        normalisation->second != QLatin1String("global-mean"))
        return refuse(SpeakerEngineRefusal::badValue,
                      QStringLiteral("В модели «%1» негодное значение ключа «feature_normalize_type»: «%2».")
                          .arg(fileName, normalisation->second));
    // Without a requested dimension any output size within the range above is accepted; with 256
    // requested, a model giving 192 is refused.
    if (dimension && outputs != *dimension)
        return refuse(SpeakerEngineRefusal::wrongDimension,
                      QStringLiteral("Модель «%1» даёт векторы из %2 чисел, а нужно %3.")
                          .arg(fileName)
                          .arg(outputs)
                          .arg(*dimension));
    return std::nullopt;
}

} // namespace sorvel::whisper

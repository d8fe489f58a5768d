/*
 * Converts recognition results to and from JSON through pairs of to_json and from_json, which
 * nlohmann json finds by argument type, so converting a result converts its segments, spans and
 * words in turn. Each reader first insists on an object, then fills the value it was given key by
 * key. An error thrown midway leaves that value partly filled, so it should not be used after a
 * failed read.
 */
#include "TranscriptionResult.h"

#include "BatchSessionCoding.h"
#include "SorvelStorage/JsonCodec.h"

#include <cmath>

namespace sorvel::whisper {
namespace {

using BatchSessionCoding::number;
using BatchSessionCoding::optionalNumber;
using nlohmann::json;

// A whole number written in floating form is accepted: 3.0 reads as 3, while 3.5 throws
// dataCorrupted. Everything else, a missing key included, goes to the shared field reader at the
// end.
qint64 integer(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number_float()) {
        const double value = it->get<double>();
        // 2^63 is exact as a double; converting anything outside [-2^63, 2^63) is undefined.
        constexpr double limit = 9223372036854775808.0;
        // The lower bound is included and the upper one is not: -2^63 is a valid qint64, while the
        // largest, 2^63 - 1, has no exact double and would round up to the limit.
        if (!std::isfinite(value) || std::floor(value) != value || value < -limit || value >= limit)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {QLatin1String(key)},
                                QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(value));
        return qint64(value);
    }
    return sorvel::json::field<qint64>(object, key);
}

// Reads an array element by element through from_json of T. A missing key and an explicit null
// count as the same, and give an empty vector when the list is not required.
template <typename T>
std::vector<T> list(const json& object, const char* key, bool required) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        // The value read is discarded; the call is made for the error it raises.
        if (required) sorvel::json::field<json>(object, key);
        return {};
    }
    if (!it->is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected to decode Array."));
    std::vector<T> values;
    // An element that fails to convert throws out of the loop, so a partial list is never
    // returned.
    for (const auto& item : *it)
        values.push_back(item.get<T>());
    return values;
}

void requireObject(const json& j) {
    if (!j.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Dictionary."));
}

} // namespace

void to_json(json& j, const TranscriptionWord& value) {
    // Braces holding only pairs that begin with a string become a JSON object; one element of
    // another shape would turn the whole into an array.
    j = json{{"text", value.text}, {"startTime", value.startTime}, {"endTime", value.endTime}};
}

void from_json(const json& j, TranscriptionWord& value) {
    requireObject(j);
    value.text = sorvel::json::field<QString>(j, "text");
    value.startTime = number(j, "startTime", {});
    value.endTime = number(j, "endTime", {});
}

void to_json(json& j, const TranscriptionSegment& value) {
    j = json{{"id", value.id},
             {"startTime", value.startTime},
             {"endTime", value.endTime},
             {"text", value.text},
             {"words", value.words}};
    sorvel::json::putOptional(j, "averageLogProbability", value.averageLogProbability);
    sorvel::json::putOptional(j, "noSpeechProbability", value.noSpeechProbability);
    sorvel::json::putOptional(j, "compressionRatio", value.compressionRatio);
    sorvel::json::putOptional(j, "track", value.track);
}

void from_json(const json& j, TranscriptionSegment& value) {
    requireObject(j);
    value.id = integer(j, "id");
    value.startTime = number(j, "startTime", {});
    value.endTime = number(j, "endTime", {});
    value.text = sorvel::json::field<QString>(j, "text");
    value.words = list<TranscriptionWord>(j, "words", false);
    value.averageLogProbability = optionalNumber(j, "averageLogProbability", {});
    value.noSpeechProbability = optionalNumber(j, "noSpeechProbability", {});
    value.compressionRatio = optionalNumber(j, "compressionRatio", {});
    value.track = sorvel::json::optionalField<QString>(j, "track");
}

void to_json(json& j, const TranscriptionSpan& value) {
    j = json{{"start", value.start}, {"end", value.end}};
}

void from_json(const json& j, TranscriptionSpan& value) {
    requireObject(j);
    value.start = number(j, "start", {});
    value.end = number(j, "end", {});
}

void to_json(json& j, const TranscriptionResult& value) {
    // An empty emptySpans is still written, as [], though the reader accepts its absence.
    j = json{{"text", value.text}, {"segments", value.segments}, {"emptySpans", value.emptySpans}};
    sorvel::json::putOptional(j, "languageCode", value.languageCode);
}

void from_json(const json& j, TranscriptionResult& value) {
    requireObject(j);
    value.text = sorvel::json::field<QString>(j, "text");
    value.segments = list<TranscriptionSegment>(j, "segments", true);
    value.languageCode = sorvel::json::optionalField<QString>(j, "languageCode");
    value.emptySpans = list<TranscriptionSpan>(j, "emptySpans", false);
}

} // namespace sorvel::whisper

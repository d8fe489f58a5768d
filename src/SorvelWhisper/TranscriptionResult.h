#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace sorvel::whisper {

struct TranscriptionWord {
    QString text;
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const TranscriptionWord&, const TranscriptionWord&) = default;
};

struct TranscriptionSegment {
    qint64 id = 0;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::vector<TranscriptionWord> words;
    std::optional<double> averageLogProbability;
    std::optional<double> noSpeechProbability;
    std::optional<double> compressionRatio;
    // The call's track it was decoded from ("microphone", "system"); none: the file itself.
    std::optional<QString> track;

    friend bool operator==(const TranscriptionSegment&, const TranscriptionSegment&) = default;
};

struct TranscriptionSpan {
    double start = 0;
    double end = 0;

    friend bool operator==(const TranscriptionSpan&, const TranscriptionSpan&) = default;
};

// One recognition's outcome; its JSON form crosses from the worker to the application.
struct TranscriptionResult {
    QString text;
    std::vector<TranscriptionSegment> segments;
    std::optional<QString> languageCode;
    std::vector<TranscriptionSpan> emptySpans;

    friend bool operator==(const TranscriptionResult&, const TranscriptionResult&) = default;
};

// Missing required keys and wrong types throw DecodingError; absent optional values are left out.
void to_json(nlohmann::json& j, const TranscriptionWord& value);
void from_json(const nlohmann::json& j, TranscriptionWord& value);
void to_json(nlohmann::json& j, const TranscriptionSegment& value);
void from_json(const nlohmann::json& j, TranscriptionSegment& value);
void to_json(nlohmann::json& j, const TranscriptionSpan& value);
void from_json(const nlohmann::json& j, TranscriptionSpan& value);
void to_json(nlohmann::json& j, const TranscriptionResult& value);
void from_json(const nlohmann::json& j, TranscriptionResult& value);

} // namespace sorvel::whisper

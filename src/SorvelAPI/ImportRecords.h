#pragma once

#include "APIJSONDecoder.h"
#include "SSEEvent.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::api {

// The import service's records. The server's stage and status words are free-form: they are kept
// as received beside their classification, and an unknown word never fails a reading. Jobs and
// pages read all or nothing; time stamps stay the server's text.

enum class ImportStage { queued, parsing, embedding, extracting, graphifying, done, error };
enum class ImportItemStatus { queued, processing, done, error };
enum class ImportHistoryStatus { done, error, cancelled };

QString rawValue(ImportStage stage);
QString rawValue(ImportItemStatus status);
QString rawValue(ImportHistoryStatus status);
// Strict and case-sensitive: nothing for any other text.
std::optional<ImportStage> importStage(const QString& raw);
std::optional<ImportItemStatus> importItemStatus(const QString& raw);
std::optional<ImportHistoryStatus> importHistoryStatus(const QString& raw);
// As their raw texts; reading any other text fails.
void to_json(nlohmann::json& json, ImportStage stage);
void from_json(const nlohmann::json& json, ImportStage& stage);
void to_json(nlohmann::json& json, ImportItemStatus status);
void from_json(const nlohmann::json& json, ImportItemStatus& status);
void to_json(nlohmann::json& json, ImportHistoryStatus status);
void from_json(const nlohmann::json& json, ImportHistoryStatus& status);

// The classification of the server's words: exact comparison, and a word outside the tables falls
// to parsing, processing or done.
ImportStage mapBackendStage(const QString& word);
ImportItemStatus mapBackendItemStatus(const QString& word);
ImportHistoryStatus mapBackendHistoryStatus(const QString& word);

// A fraction as a whole percent: above 1 is 100, below 0 is 0, halves round away from zero and
// NaN is 0.
int importProgressPercent(double progress);

template <typename Status>
struct ImportJob;
using ImportItem = ImportJob<ImportItemStatus>;
using ImportHistoryItem = ImportJob<ImportHistoryStatus>;

struct ImportJobResponse {
    QString id;
    std::optional<QString> graphID;
    QString kind;
    QString status;
    QString stage;
    double progress = 0;
    QString name;
    qint64 sizeBytes = 0;
    QString mimeType;
    QString url;
    QString textExcerpt;
    std::optional<QString> episodeID;
    qint64 entitiesFound = 0;
    qint64 edgesFound = 0;
    QString errorMessage;
    QString createdAt;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;

    [[nodiscard]] ImportItem item() const;
    [[nodiscard]] ImportHistoryItem historyItem() const;
    friend bool operator==(const ImportJobResponse&, const ImportJobResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportJobResponse& job);

struct ImportPageResponse {
    std::vector<ImportJobResponse> items;
    std::optional<QString> nextCursor;

    friend bool operator==(const ImportPageResponse&, const ImportPageResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportPageResponse& page);

struct ImportProgressEventResponse {
    QString importID;
    QString stage;
    double progress = 0;
    QString message;
    QString emittedAt;

    friend bool operator==(const ImportProgressEventResponse&, const ImportProgressEventResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportProgressEventResponse& event);

// A job as the queue (ImportItemStatus) or the history (ImportHistoryStatus) shows it.
template <typename Status>
struct ImportJob {
    QString id;
    std::optional<QString> graphID;
    QString kind;
    Status status{};
    QString backendStatus;
    ImportStage stage = ImportStage::parsing;
    QString backendStage;
    double progress = 0;
    // The job's own name, else its link (kind "url") or excerpt (kind "text"), else "Импорт".
    QString name;
    qint64 sizeBytes = 0;
    QString mimeType;
    QString url;
    QString textExcerpt;
    std::optional<QString> episodeID;
    qint64 entitiesFound = 0;
    qint64 edgesFound = 0;
    QString errorMessage;
    QString createdAt;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;

    static ImportJob from(const ImportJobResponse& response);
    [[nodiscard]] int progressPercent() const { return importProgressPercent(progress); }
    friend bool operator==(const ImportJob&, const ImportJob&) = default;
};

extern template struct ImportJob<ImportItemStatus>;
extern template struct ImportJob<ImportHistoryStatus>;

struct ImportProgressEvent {
    QString importID;
    ImportStage stage = ImportStage::parsing;
    QString backendStage;
    double progress = 0;
    QString message;
    QString emittedAt;

    static ImportProgressEvent from(const ImportProgressEventResponse& response);
    // Nothing for an event named other than "progress"; APIError::decoding for data that is not
    // UTF-8 or not the event's record.
    static std::optional<ImportProgressEvent> decode(const SSEEvent& event, const APIJSONDecoder& decoder);

    [[nodiscard]] int progressPercent() const { return importProgressPercent(progress); }
    [[nodiscard]] bool isTerminal() const {
        return stage == ImportStage::done || stage == ImportStage::error;
    }
    friend bool operator==(const ImportProgressEvent&, const ImportProgressEvent&) = default;
};

} // namespace sorvel::api

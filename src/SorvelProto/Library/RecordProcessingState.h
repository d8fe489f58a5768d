#pragma once

#include "SorvelProto/Library/JsonReading.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

namespace sorvel::proto {

class JsonWriter;

// What a processing attempt works on: a recording's session folder name, an import job's id, the
// phone's record uuid, or the sync identifier of a record being transcribed again.
struct ProcessingIdentity {
    enum class Kind { recording, importJob, remoteRecord, retranscription };

    Kind kind = Kind::recording;
    QString text;

    static ProcessingIdentity recording(QString name) { return {Kind::recording, std::move(name)}; }
    static ProcessingIdentity importJob(QString id) { return {Kind::importJob, std::move(id)}; }
    static ProcessingIdentity remoteRecord(QString uuid) { return {Kind::remoteRecord, std::move(uuid)}; }
    static ProcessingIdentity retranscription(QString key) { return {Kind::retranscription, std::move(key)}; }

    [[nodiscard]] QString caseName() const;
    // "recording·<text>" and so on: stable, and different for different identities.
    [[nodiscard]] QString describe() const;

    // {"<case>": {"_0": "<text>"}}
    void write(JsonWriter& writer) const;
    static ProcessingIdentity read(JsonReading::Element value);

    friend bool operator==(const ProcessingIdentity&, const ProcessingIdentity&) = default;
};

size_t qHash(const ProcessingIdentity& identity, size_t seed = 0);

enum class ProcessingPhase { pending, transcribing, finalizing, failed };

enum class ProcessingFailure {
    stalledProgress,
    stalledFinalization,
    interrupted,
    cancelled,
    workerUnavailable,
    protocolViolation,
    unsupportedAudio,
    modelUnavailable,
    transcriptionFailed,
    persistenceFailed,
};

namespace ProcessingPhases {
QString rawValue(ProcessingPhase phase);
std::optional<ProcessingPhase> fromRawValue(QStringView raw);
} // namespace ProcessingPhases

namespace ProcessingFailures {
QString rawValue(ProcessingFailure failure);
std::optional<ProcessingFailure> fromRawValue(QStringView raw);
// The failure kind of any error a transcription or the library raised.
ProcessingFailure classify(std::exception_ptr error);
} // namespace ProcessingFailures

// A record's processing status, stored with the record until its processing completes.
struct RecordProcessingState {
    ProcessingIdentity identity;
    std::optional<QUuid> attemptID;
    ProcessingPhase phase = ProcessingPhase::pending;
    // Fraction of the transcription done, 0 to 1.
    std::optional<double> progress;
    std::optional<ProcessingFailure> failure;
    QDateTime updatedAt;
    // The hallucination filter emptied the transcript.
    std::optional<bool> emptiedByFilter;

    // A new attempt for an identity: pending, a fresh attempt id, stamped now.
    static RecordProcessingState fresh(ProcessingIdentity identity, const QDateTime& now);

    void write(JsonWriter& writer) const;
    static RecordProcessingState read(JsonReading::Element value);

    friend bool operator==(const RecordProcessingState&, const RecordProcessingState&) = default;
};

} // namespace sorvel::proto

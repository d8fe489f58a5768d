#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The outcome of one meeting-model preparation in the worker, as the model preparation history
// records it. Only the worker supervisor builds one.
struct ModelPreparationReport {
    enum class Stage { launch, download, load };

    struct Outcome {
        bool ready = false;
        // The kind word of a failure ("worker_unavailable", "stalled", "protocol" …).
        QString failureKind;

        static Outcome readyOutcome() { return {true, {}}; }
        static Outcome failed(QString kind) { return {false, std::move(kind)}; }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    Outcome outcome;
    Stage stage = Stage::launch;
    qint64 seconds = 0;
    std::optional<qint64> loadSeconds;
    bool cold = false;
    bool downloaded = false;
    qint64 limitSeconds = 0;

    static QString stageName(Stage stage);

    // The Russian one-line message of a preparation event ("transcription.preparation_ready",
    // "…_failed", "…slow_preparation", "…preparation_history") from its metadata; none for
    // any other category. Pure.
    static std::optional<QString> summary(const QString& category, const QMap<QString, QString>& metadata);

    // The application's sink: a diagnostics event of the report (main thread), then a request
    // to upload the journal.
    static void live(const ModelPreparationReport& report);
    // Asks the journal upload to run; does nothing until the upload fills it.
    static std::function<void()>& journalUploadRequest();

    friend bool operator==(const ModelPreparationReport&, const ModelPreparationReport&) = default;
};

} // namespace sorvel::proto

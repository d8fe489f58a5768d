#pragma once

#include "SorvelDiagnostics/DiagnosticsLogLevel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::proto {

// One event of the journal upload (JournalUpload::EventDTO): only what may leave the computer.
struct JournalEventDTO {
    // Seconds since 1970, with fraction.
    double timestamp = 0;
    QString level;
    QString category;
    QString message;
    diagnostics::DiagnosticsMetadata metadata;

    friend bool operator==(const JournalEventDTO&, const JournalEventDTO&) = default;
};

void to_json(nlohmann::json& j, const JournalEventDTO& value);

// Reads the new part of the journal upload's three sources from a byte offset and turns each new
// line into a public event: the action journal's time and kind word, the diagnostics log's level,
// category and a few short plain metadata values, the milestones' names and four values. Pure
// functions over files; any thread.
namespace JournalUploadSources {

// The most a first read, or a read after the file shrank, takes from the file's end.
inline constexpr qint64 capBytes = 64'000;
inline constexpr int lineLimit = 200;

struct NewLines {
    QStringList lines;
    // Just after the last line feed read: where the next read begins.
    qint64 offset = 0;

    friend bool operator==(const NewLines&, const NewLines&) = default;
};

// The complete lines between the stored offset and the file's size as measured first; a line
// still being written stays for the next read. A missing file gives no lines and offset 0.
// measured, when given, runs between measuring the size and reading (tests).
NewLines readNew(const QString& path, qint64 offset, const std::function<void()>& measured = {});

// The public form of an action-journal line, "14:03:07.25 · действие", or nothing for a line
// without a time, a kind word and a text.
std::optional<QString> publicJournalLine(const QString& line);
std::optional<JournalEventDTO> action(const QString& line, double now);
// One line of "proto.jsonl"; nothing for a line that fails any check or only starts or succeeds.
std::optional<JournalEventDTO> event(const QString& line, double now);
// One line of "milestones.jsonl".
std::optional<JournalEventDTO> milestone(const QString& line, double now);
// The metadata keys a diagnostics event of the category keeps.
QSet<QString> publicMetadataKeys(const QString& category);

// The one-line summary of a meeting-model preparation event (ModelPreparationReport.summary);
// it answers none until the local-models work fills it.
using PreparationSummary =
    std::function<std::optional<QString>(const QString& category, const diagnostics::DiagnosticsMetadata&)>;
PreparationSummary& preparationSummary();

struct Offsets {
    qint64 actions = 0;
    qint64 jsonl = 0;
    qint64 marks = 0;

    friend bool operator==(const Offsets&, const Offsets&) = default;
};

struct Paths {
    QString actions;
    QString jsonl;
    QString marks;
};

struct Collected {
    QList<JournalEventDTO> events;
    Offsets offsets;
};

// The events of the first 200 new action-journal lines, then of the first 200 new diagnostics
// lines, then of the last 200 new milestones, with each file's new offset.
Collected collect(const Paths& paths, const Offsets& from, double now);

} // namespace JournalUploadSources
} // namespace sorvel::proto

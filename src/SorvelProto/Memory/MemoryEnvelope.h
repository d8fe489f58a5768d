#pragma once

#include "Library/LibraryHooks.h"
#include "Library/Turn.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::proto::MemoryEnvelope {

// One line of the upload: who said it (a reference and how it was attributed when the line is
// bound to a known person), what, and when.
struct Line {
    std::optional<QString> speaker;
    std::optional<QString> ref;
    std::optional<QString> method;
    QString text;
    QString time;
};

// Encoded with absent members left out, never null; the header segment is {"text": card}.
struct Segment {
    std::optional<QString> speaker;
    QString text;
    std::optional<QString> speakerRef;
    std::optional<QString> method;
    std::optional<qint64> startMs;

    friend bool operator==(const Segment&, const Segment&) = default;
};
void to_json(nlohmann::json& json, const Segment& segment);

struct Made {
    QString text;
    QList<Segment> segments;

    friend bool operator==(const Made&, const Made&) = default;
};

// The record's upload from its turns: the user's corrections, people from the directory, the
// participants card on top. Main thread (it reads People, Projects and TranscriptEdit).
Made build(int item, const QList<Turn>& turns);
// "Проект: X. Участники: A - роль; Ты - записал встречу." or nothing without persons.
std::optional<QString> participants(const QList<Person>& persons, const std::optional<QString>& project);
Made compose(const std::optional<QString>& card, const QList<Line>& lines);
// "1:02:03" → 3723000; nothing for no, four or more pieces, a piece that is no integer, or a
// count that leaves 64 bits.
std::optional<qint64> milliseconds(const QString& label);

} // namespace sorvel::proto::MemoryEnvelope

#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QUuid>
#include <optional>

namespace sorvel::proto {

// One transcript line. Its id is new whenever the line is rebuilt, so callers look lines up again
// after an edit.
struct Turn {
    QUuid id;
    Voice voice;
    // The speaker label the line was made with, normally the voice's separation name.
    QString label;
    // The named person the line is attributed to.
    std::optional<QUuid> person;
    QString text;
    // Where the line starts: "MM:SS".
    QString time;

    friend bool operator==(const Turn&, const Turn&) = default;
};

// A random id for a new line or share; cheaper than the system's random source, which these
// ids, made by the ten thousand at load, do not need.
QUuid freshID();

} // namespace sorvel::proto

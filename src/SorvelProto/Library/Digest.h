#pragma once

#include "SorvelProto/Library/JsonReading.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

namespace sorvel::proto {
class JsonWriter;
}

namespace sorvel::proto::SorvelLink {

// The summary of one record, stored in the library and sent to the phone.
struct Digest {
    QString text;
    QStringList points;
    QStringList decisions;
    QStringList tasks;
    QStringList added;
    QStringList done;
    // A date per text: a task's due date keyed by the task's text.
    std::map<QString, QDateTime> due;

    // No text beyond white space and no points, decisions or tasks.
    [[nodiscard]] bool isEmpty() const;
    // A canonical text of every field, for change detection.
    [[nodiscard]] QString shape() const;
    [[nodiscard]] QStringList everyTask() const;
    // The task lines of a Markdown summary's task section.
    static QStringList tasksInMarkdown(const QString& markdown);

    // All seven keys, empty ones included.
    void write(JsonWriter& writer) const;
    // Every key may be missing or null; a present key of the wrong type fails the digest.
    static Digest read(JsonReading::Element value);

    friend bool operator==(const Digest&, const Digest&) = default;
};

} // namespace sorvel::proto::SorvelLink

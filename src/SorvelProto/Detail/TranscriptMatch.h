#pragma once

#include <QString>

namespace sorvel::proto::TranscriptMatch {

// Find and replace over a turn's text. Both sides are compared in their composed (NFC) form, so
// a letter written as base plus combining mark matches its precomposed form; case and marks
// count. An occurrence starts and ends on character boundaries and occurrences do not overlap.

// The search text is long enough to search for: at least two user-perceived characters.
bool searchable(const QString& find);
// Occurrences of find in text, left to right without overlap; 0 when find is not searchable.
int count(const QString& text, const QString& find);
// The text with every occurrence replaced (an empty replacement deletes them), in composed form;
// the text itself when nothing matches or find is not searchable.
QString replaced(const QString& text, const QString& find, const QString& replacement);

} // namespace sorvel::proto::TranscriptMatch

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The find bar's rules, for its QML view. Holds nothing, so any instance will do.
class FindBarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "—" while the search text is too short to search for, else the count.
    Q_INVOKABLE static QString countLabel(const QString& find, int matches);
    // The count in the accent once something matches; the replace-all button filled and active.
    Q_INVOKABLE static bool found(int matches) { return matches > 0; }
};

} // namespace sorvel::proto

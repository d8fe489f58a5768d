/*
 * Overloads that GoogleTest picks up when an expectation fails, so texts and roles print as UTF-8
 * instead of raw bytes or separate characters.
 */
#pragma once

#include "SorvelProto/Library/LibraryHooks.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Readable failures: texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// The separator closes one quote and opens the next: a and b print as ["a", "b"].
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace sorvel::proto {
inline void PrintTo(const PersonRole& role, std::ostream* out) {
    *out << role.title.toStdString() << " / " << role.project.toStdString();
}
} // namespace sorvel::proto


#pragma once

#include <QByteArray>
#include <QString>

namespace sorvel::proto::SorvelLink {

// A new pairing code: six digits from 2 to 9, drawn from the system's secure random source.
QString newCode();
// The pre-shared key for a code: the UTF-8 of the key label, the version, the separator and the
// code's digits (everything else in the code is dropped). 21 bytes for a six-digit code.
QByteArray key(const QString& code);
// Exactly six digits from 2 to 9: anything else is no code (a hand-edited "abcdef" would give a
// key made of public constants alone).
bool isCode(const QString& text);

} // namespace sorvel::proto::SorvelLink

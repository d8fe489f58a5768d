#pragma once

#include "SorvelProto/Link/Envelope.h"
#include "SorvelProto/Library/Snapshot.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <string_view>

namespace sorvel::proto::SorvelLink {

// The link's JSON: compact, dates in whole-second UTC with "Z", absent values left out. Readers
// throw DecodingError for a missing or null required key, a wrong type, or a date in any form but
// whole seconds with "Z" or a "+hh:mm" offset.
QByteArray write(const Envelope& envelope);
QByteArray write(const Receipt& receipt);
QByteArray write(const QList<Record>& records);
QByteArray write(const Snapshot& snapshot);

Envelope readEnvelope(const QByteArray& json);
Receipt readReceipt(const QByteArray& json);
QList<Record> readRecords(const QByteArray& json);
Snapshot readSnapshot(const QByteArray& json);

// "yyyy-MM-ddTHH:mm:ssZ"; a fraction of a second is dropped.
QString dateText(const QDateTime& date);
// Whole seconds with "Z" or a "+hh:mm"/"-hh:mm" offset, as UTC; nothing for any other form.
std::optional<QDateTime> parseDate(std::string_view text);

QString kindText(Kind kind);
std::optional<Kind> kindFromText(std::string_view text);

} // namespace sorvel::proto::SorvelLink

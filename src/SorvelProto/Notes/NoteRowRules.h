#pragma once

#include <QString>

namespace sorvel::proto::NoteRowRules {

// A note lying directly in a folder named exactly "Meetings" or "Imports" came from a meeting's
// summary or an import; a dated folder below them or another spelling does not count.
bool fromMeeting(const QString& url);
// "sparkles" or "doc.text".
QString kindIcon(const QString& url);
// "Из саммари встречи" or "Заметка".
QString kindText(const QString& url);

// A file's size the way a file manager writes it, in Russian, decimal units: "пусто" for nothing,
// "1 байт", "2 байта", "5 байт", then whole КБ, МБ with one decimal and ГБ with two, trailing
// zeros dropped ("1 МБ", "1,5 МБ").
QString sizeText(qint64 bytes);

} // namespace sorvel::proto::NoteRowRules

#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto {

// A document's plain text, its paragraphs on lines of their own, so the intake can keep it as a
// note: Word (DOCX) and OpenDocument text from their XML, RTF by our own reader, Word 97 through
// catdoc, HTML by Qt's document in its declared encoding, plain text only as strict UTF-8 or
// UTF-16 with its mark. Documents are outside input: unpacked XML and catdoc's output are capped.
// Throws ImportFailure with the user's text.
namespace DocumentImport {

// The 9 document extensions, lower case.
const QSet<QString>& extensions();
bool isDocument(const QString& path);
// The open panel's filter patterns, the extensions in alphabetical order.
QStringList patterns();

QCoro::Task<QString> text(QString file);

// The readers, each on bytes already read; they throw ImportFailure.
QString plainText(const QByteArray& bytes);
QString rtfText(const QByteArray& bytes);
// "word/document.xml" of a DOCX, "content.xml" of an ODT.
QString packageText(const QString& file, bool openDocument);
// The text of those members' XML.
QString wordText(const QByteArray& xml);
QString openDocumentText(const QByteArray& xml);
QString htmlText(const QByteArray& bytes);
// BOMs removed, line breaks as "\n", trimmed; empty throws.
QString tidy(QString text);

// The failures' texts.
QString unreadableText();
QString encodingText();
QString emptyText();

// Unpacked XML larger than this is refused.
inline constexpr qint64 unpackedCap = 64LL * 1024 * 1024;
// A text longer than this many characters is refused while it is read, counts a document names
// (a run of spaces) included: a long book is a few million, so this is no real document's.
inline constexpr qint64 textCap = 32LL * 1024 * 1024;

} // namespace DocumentImport
} // namespace sorvel::proto

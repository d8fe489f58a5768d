/*
 * Turns vCard text into plain Card values. read walks a folder, sorts the paths it finds and hands
 * each file's bytes to parse, which undoes the line folding, cuts each line into a Property and
 * fills the card opened by BEGIN until END appends it. Values stay raw bytes until the property is
 * known, because N has to be split at its semicolons before its escapes are undone. No state is
 * kept between calls.
 */
#include "VCardReader.h"

#include "SorvelStorage/FileBounds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace sorvel::platform::VCardReader {
namespace {

// A folded line goes on in the next line that starts with a space or a tab.
QList<QByteArray> unfolded(const QByteArray& text) {
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        // The split at \n leaves the \r of a CRLF ending; it has to go before the join, or it
        // would end up in the middle of a folded value.
        if (line.endsWith('\r')) line.chop(1);
        // Only the one folding character is dropped: "FN:ab" followed by " cd" gives "FN:abcd". An
        // indented first line has nothing to continue and stays a line of its own.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

// Backslash escapes of text values: \n, \, \; \\.
QString unescaped(const QByteArray& value) {
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += (next == 'n' || next == 'N') ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    // Decoded only once the value is whole, since folding may cut a multi-byte character in two.
    return QString::fromUtf8(out);
}

// Components split at unescaped semicolons.
QList<QByteArray> components(const QByteArray& value) {
    // Starts with one empty part, so last() is valid from the first byte and an empty value gives
    // one empty component.
    QList<QByteArray> parts{QByteArray()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            // The escape is copied as it stands, for unescaped to undo later: "a\;b;c" gives
            // "a\;b" and "c".
            parts.last() += value.mid(i, 2);
            ++i;
        } else if (value[i] == ';') {
            parts.append(QByteArray());
        } else {
            parts.last() += value[i];
        }
    }
    return parts;
}

struct Property {
    QByteArray name;
    QList<QByteArray> parameters;
    QByteArray value;
};

// Cuts "item1.photo;encoding=b:AAAA" into the name PHOTO, the parameter ENCODING=B and the value
// AAAA. Names and parameters are upper-cased so that callers can compare them directly; the value
// keeps its case, which base64 depends on. A line without such a colon gives nothing.
std::optional<Property> property(const QByteArray& line) {
    // The value starts after the first colon outside a quoted parameter.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0) return std::nullopt;
    QList<QByteArray> head = line.left(colon).split(';');
    Property parsed;
    parsed.name = head.takeFirst().toUpper();
    // A group prefix ("item1.PHOTO") is not part of the name.
    if (const qsizetype dot = parsed.name.lastIndexOf('.'); dot >= 0) parsed.name = parsed.name.mid(dot + 1);
    for (const QByteArray& parameter : head)
        parsed.parameters.append(parameter.toUpper());
    parsed.value = line.mid(colon + 1);
    return parsed;
}

QByteArray photoBytes(const Property& photo) {
    const QByteArray value = photo.value.trimmed();
    if (value.startsWith("data:") || value.startsWith("DATA:")) {
        const qsizetype comma = value.indexOf(',');
        // A data: URI has to say before its comma that it is base64; otherwise there is no
        // picture.
        if (comma < 0 || !value.left(comma).toLower().contains(";base64")) return {};
        return QByteArray::fromBase64(value.mid(comma + 1));
    }
    // Matches the upper-cased parameters that property made, with or without "ENCODING=".
    const bool base64 = std::any_of(photo.parameters.begin(), photo.parameters.end(), [](const QByteArray& p) {
        return p == "ENCODING=B" || p == "ENCODING=BASE64" || p == "B" || p == "BASE64";
    });
    // Anything else is an address (VALUE=URI), which stays unfetched.
    if (!base64) return {};
    return QByteArray::fromBase64(value);
}

} // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

QList<Card> parse(const QByteArray& text, const QString& source) {
    QList<Card> cards;
    std::optional<Card> card;
    for (const QByteArray& line : unfolded(text)) {
        const std::optional<Property> parsed = property(line);
        if (!parsed) continue;
        // Serves only the BEGIN and END comparisons; the other branches read the value in its own
        // case.
        const QByteArray value = parsed->value.trimmed().toUpper();
        if (parsed->name == "BEGIN" && value == "VCARD") {
            // A BEGIN inside an open card starts afresh, and the unfinished card is dropped.
            card = Card{};
            continue;
        }
        if (!card) continue;
        if (parsed->name == "END" && value == "VCARD") {
            // Counts the cards already finished in this text: the second card of "book/a.vcf"
            // without a UID becomes "book/a.vcf#2".
            if (card->id.isEmpty()) card->id = source + QLatin1Char('#') + QString::number(cards.size() + 1);
            cards.append(*card);
            card.reset();
        } else if (parsed->name == "UID") {
            card->id = unescaped(parsed->value.trimmed());
        } else if (parsed->name == "N") {
            const QList<QByteArray> parts = components(parsed->value);
            // value() gives an empty array for a missing component, so "N:A" sets given to an
            // empty string and does not leave it unset.
            card->family = unescaped(parts.value(0));
            card->given = unescaped(parts.value(1));
        } else if (parsed->name == "FN") {
            card->formatted = unescaped(parsed->value);
        } else if (parsed->name == "PHOTO" && card->photo.isEmpty()) {
            // An address yields no bytes, so a later PHOTO of the same card can still fill the
            // field.
            card->photo = photoBytes(*parsed);
        }
    }
    return cards;
}

Result read(const QString& folder) {
    Result result;
    if (!QFileInfo(folder).isDir()) return result;
    QStringList files;
    QDirIterator walk(folder, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files,
                      QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (walk.hasNext())
        files.append(walk.next());
    // The walk has no promised order; sorting keeps the cards in the same order from one read to
    // the next.
    std::sort(files.begin(), files.end());
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The cards gathered so far are dropped, so a failure never comes with a partial list.
            return {{}, QStringLiteral("файл %1 не открывается").arg(QDir(folder).relativeFilePath(path))};
        }
        // Another program's file, never moved: one too large to be an address book is passed over.
        FileBounds::Read read = FileBounds::read(file, QDir(folder).relativeFilePath(path), FileBounds::Holds::contactCards);
        if (!read.isRead()) continue;
        // The path relative to the folder tells apart files of the same name in different books
        // when it becomes part of an id.
        result.cards += parse(read.bytes, QDir(folder).relativeFilePath(path));
    }
    return result;
}

} // namespace sorvel::platform::VCardReader

/*
 * Turns a document file into plain text. The coroutine text picks a route by the lower-case
 * extension: HTML is read on a worker and parsed on the main thread, DOC goes through the catdoc
 * tool, and the rest are read and parsed on a worker. The three routes meet in tidy, which unifies
 * line breaks and refuses an empty result. The XML and RTF readers collect into BoundedText, so a
 * small file cannot unfold into unbounded text. Bad input ends in an ImportFailure, and the
 * partial text is dropped with it.
 */
#include "Processing/DocumentImport.h"

#include "Processing/ImportFailure.h"
#include "Processing/ToolProcess.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/FileBounds.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>
#include <memory>
#include <vector>

namespace sorvel::proto::DocumentImport {
namespace {

using namespace std::chrono_literals;

// One failure serves a damaged file, an oversized text and an absent catdoc alike, so the user
// reads the same words each time. It is returned, and the caller throws it.
ImportFailure unreadable() {
    return ImportFailure(QStringLiteral("DocumentImport.Failure"), unreadableText(), QStringLiteral("unreadable"));
}

// A document's text as it is read, refused as unreadable once it would pass textCap: a
// document names counts (an ODT's run of spaces) that cost nothing to write and any amount of
// memory to honour, so the bound is checked before each piece is added, never after.
class BoundedText {
public:
    BoundedText& operator+=(QStringView piece) {
        makeRoom(piece.size());
        m_text += piece;
        return *this;
    }
    BoundedText& operator+=(QChar c) {
        makeRoom(1);
        m_text += c;
        return *this;
    }
    void repeat(QChar c, qint64 count) {
        makeRoom(count);
        m_text += QString(qsizetype(count), c);
    }
    // Moves the text out, so it is called once, when reading is done.
    QString take() { return std::move(m_text); }

private:
    void makeRoom(qint64 more) {
        // Subtracting from the cap instead of adding to the size cannot overflow, even for a count
        // near the qint64 limit. The size never passes the cap, so the difference is never
        // negative. With 33,554,430 characters held, 2 more fit exactly and 3 throw.
        if (more > textCap - m_text.size()) throw unreadable();
    }

    QString m_text;
};

// A document read whole, refused unread when it is larger than any real one.
QByteArray readAll(const QString& file) {
    FileBounds::Read read = FileBounds::read(file, FileBounds::Holds::document);
    if (!read.isRead()) throw unreadable();
    return std::move(read.bytes);
}

// One member of a zip package, unpacked up to the cap.
QByteArray member(const QString& file, const char* name) {
    // The deleter frees the reader on each return and throw below. The entry belongs to the reader
    // and is not freed separately.
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
        throw unreadable();
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        // A warning still leaves a usable entry; any other status ends the reading.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) throw unreadable();
        // The whole name must match, case included, and the first match wins. Asking for the next
        // header passes over this entry's data. qstrcmp accepts the null that an entry without a
        // readable name gives.
        if (qstrcmp(archive_entry_pathname(entry), name) != 0) continue;
        QByteArray bytes;
        char buffer[1 << 15];
        while (true) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (read < 0) throw unreadable();
            if (read == 0) break;
            // Counts the bytes really unpacked, not a size the package states, and does so before
            // appending, so a tiny archive that expands enormously stops at 64 MiB.
            if (bytes.size() + read > unpackedCap) throw unreadable();
            bytes.append(buffer, qsizetype(read));
        }
        return bytes;
    }
    throw unreadable();
}

} // namespace

QString wordText(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    BoundedText text;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const QStringView name = reader.name();
        // Drawings and formulas inside a document have t elements of their own in other
        // namespaces; this test keeps them out.
        const bool word = reader.namespaceUri() ==
                          QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
        if (token == QXmlStreamReader::StartElement && word) {
            // Only t gives characters, so deleted text that tracked changes keep as delText stays
            // out. readElementText also consumes the closing tag, and a child element inside t
            // raises the reader's error, which ends in the throw below.
            if (name == QLatin1String("t"))
                text += QStringView(reader.readElementText());
            else if (name == QLatin1String("tab"))
                text += QLatin1Char('\t');
            else if (name == QLatin1String("br") || name == QLatin1String("cr"))
                text += QLatin1Char('\n');
        } else if (token == QXmlStreamReader::EndElement && word && name == QLatin1String("p")) {
            // Added at the paragraph's end, so an empty paragraph still leaves a blank line.
            text += QLatin1Char('\n');
        }
    }
    // The loop ends on an XML error as well as at the end of the document, so this check tells a
    // complete text from a cut one.
    if (reader.hasError()) throw unreadable();
    return text.take();
}

QString openDocumentText(const QByteArray& xml) {
    static const QLatin1String textSpace("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    QXmlStreamReader reader(xml);
    BoundedText text;
    // A depth, not a flag: a text box puts paragraphs inside a paragraph, and the outer one's
    // remaining characters must still count after the inner one closes. Characters at depth 0,
    // such as white space between elements, are left out.
    int inParagraph = 0;
    // The depth of open annotations, whose paragraphs are comments on the document and not its
    // text.
    int skipped = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const bool ours = reader.namespaceUri() == textSpace;
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.namespaceUri() == QLatin1String("urn:oasis:names:tc:opendocument:xmlns:office:1.0") &&
                name == QLatin1String("annotation"))
                ++skipped;
            if (!ours) continue;
            // Counted before the skip test because closing tags lower the depth inside annotations
            // too; the two must stay balanced.
            if (name == QLatin1String("p") || name == QLatin1String("h")) ++inParagraph;
            if (skipped) continue;
            if (name == QLatin1String("s")) {
                // A run of spaces is stored as one s element with a count: 5 gives five spaces,
                // while a missing or unparsable count reads as 0 and is raised to 1.
                const qint64 count = reader.attributes().value(textSpace, QLatin1String("c")).toLongLong();
                text.repeat(QLatin1Char(' '), std::max<qint64>(count, 1));
            } else if (name == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (name == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (reader.namespaceUri() == QLatin1String("urn:oasis:names:tc:opendocument:xmlns:office:1.0") &&
                name == QLatin1String("annotation"))
                --skipped;
            if (ours && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                --inParagraph;
                if (!skipped) text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::Characters && inParagraph > 0 && !skipped) {
            text += reader.text();
        }
    }
    if (reader.hasError()) throw unreadable();
    return text.take();
}

namespace {

// Bytes in a named encoding to text, through iconv; none when iconv does not know the name.
std::optional<QString> decodeNamed(const QByteArray& bytes, const QByteArray& name) {
    iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == iconv_t(-1)) return std::nullopt;
    QByteArray in = bytes;
    // One byte may grow into several: 0x80 in CP1252 becomes the three UTF-8 bytes of the euro
    // sign. Ten input bytes get 44 bytes of room.
    QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
    char* from = in.data();
    size_t left = size_t(in.size());
    char* to = out.data();
    size_t room = size_t(out.size());
    while (left > 0) {
        // iconv moves its pointers past what it converted even when it fails, so the work resumes
        // right behind the bad byte. Success consumes all that is left and failure costs at least
        // one byte, so the loop ends.
        if (iconv(converter, &from, &left, &to, &room) == size_t(-1)) {
            // A byte the page has no character for is skipped.
            ++from;
            --left;
        }
    }
    iconv_close(converter);
    // The buffer starts uninitialised, so the length is taken from how far the output pointer
    // moved.
    return QString::fromUtf8(out.constData(), qsizetype(to - out.data()));
}

// Bytes of an RTF code page to text; a page iconv does not know reads as Windows-1252.
QString decodePage(const QByteArray& bytes, int page) {
    if (bytes.isEmpty()) return {};
    // Page 1251 is looked up as CP1251. Latin-1, the last resort, has a character for every byte,
    // so this function always returns a text.
    if (auto text = decodeNamed(bytes, "CP" + QByteArray::number(page))) return *text;
    if (auto text = decodeNamed(bytes, "CP1252")) return *text;
    return QString::fromLatin1(bytes);
}

// A Word 97 file is an OLE compound document; anything else catdoc would print as it is.
bool isCompoundDocument(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) return false;
    // A file shorter than eight bytes gives a shorter array and compares unequal.
    return input.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// A small RTF reader: groups, destinations we do not show, paragraph and tab words, bytes in the
// document's code page, and Unicode characters with their fallbacks.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& bytes)
        : m_in(bytes) {}

    QString read() {
        if (!m_in.startsWith("{\\rtf")) throw unreadable();
        // A base group lies under the document's own, so m_groups.back() is valid throughout. The
        // closing-brace branch never pops it, even when the braces are unbalanced.
        m_groups.push_back({});
        while (m_at < m_in.size()) {
            const char c = m_in[m_at];
            if (c == '{') {
                flushBytes();
                ++m_at;
                // A group starts with its parent's skip and fallback length, and popping it brings
                // the parent's own back. This keeps everything nested in a skipped destination
                // skipped.
                m_groups.push_back(m_groups.back());
                m_groups.back().first = true;
            } else if (c == '}') {
                flushBytes();
                ++m_at;
                if (m_groups.size() > 1) m_groups.pop_back();
            } else if (c == '\\') {
                ++m_at;
                control();
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source only wrap it. They do not flush, so a multi-byte
                // character may be wrapped between its bytes.
                ++m_at;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                // Raw bytes beyond ASCII are in the document's code page too.
                ++m_at;
                byte(c);
            } else {
                ++m_at;
                plain(c);
            }
        }
        flushBytes();
        return m_text.take();
    }

private:
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;
        // The first control word of a group names its destination.
        bool first = false;
    };

    // Whether a piece of text counts: not in a skipped group and not one the \uN fallback replaces.
    bool takes() {
        // Asking has side effects, so ask once per piece: it uses up one unit of the fallback, and
        // it marks the group as begun, after which no control word in it can name a destination.
        Group& group = m_groups.back();
        group.first = false;
        if (group.skip) return false;
        if (m_fallback > 0) {
            --m_fallback;
            return false;
        }
        return true;
    }
    void emitText(const QString& text) {
        if (takes()) m_text += QStringView(text);
    }
    void plain(char c) {
        flushBytes();
        if (takes()) m_text += QChar::fromLatin1(c);
    }
    void byte(char c) {
        if (takes()) m_bytes.append(c);
    }
    void flushBytes() {
        // Bytes gather until something else arrives, since one character of a multi-byte page can
        // span several. Flush before writing to m_text, or the text comes out of order.
        if (m_bytes.isEmpty()) return;
        m_text += QStringView(decodePage(m_bytes, m_page));
        m_bytes.clear();
    }
    void control() {
        if (m_at >= m_in.size()) return;
        const char c = m_in[m_at];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_at;
            switch (c) {
            case '\'': {
                // With page 1251, \'cf is the byte 0xCF, the letter П. Two characters are passed
                // over even when they are not hex. Near the file's end m_at may go beyond the
                // size, which is why the loops compare with less-than.
                const QByteArray hex = m_in.mid(m_at, 2);
                m_at += 2;
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                if (ok) byte(char(value));
                return;
            }
            case '*':
                // The star marks a destination that a reader may ignore; here the whole group is
                // dropped up to its closing brace.
                m_groups.back().skip = true;
                return;
            case '~':
                flushBytes();
                emitText(QString(QChar(0x00A0)));
                return;
            case '_':
                flushBytes();
                emitText(QStringLiteral("-"));
                return;
            case '-':
                // An optional hyphen shows only where a line is broken there, so it gives no text.
                return;
            case '\r':
            case '\n':
                // A backslash before a line break means \par. Of a CR LF pair the CR gives the
                // break and the main loop passes over the LF.
                flushBytes();
                emitText(QStringLiteral("\n"));
                return;
            default:
                // Escaped braces and backslashes come here and turn into literal characters.
                flushBytes();
                emitText(QString(QChar::fromLatin1(c)));
                return;
            }
        }
        qsizetype end = m_at;
        while (end < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[end])))
            ++end;
        const QByteArray word = m_in.mid(m_at, end - m_at);
        qsizetype numberEnd = end;
        if (numberEnd < m_in.size() && m_in[numberEnd] == '-') ++numberEnd;
        while (numberEnd < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[numberEnd])))
            ++numberEnd;
        const QByteArray digits = m_in.mid(end, numberEnd - end);
        const bool hasNumber = !digits.isEmpty() && digits != "-";
        const int number = hasNumber ? digits.toInt() : 0;
        m_at = numberEnd;
        if (m_at < m_in.size() && m_in[m_at] == ' ') ++m_at;
        word_(word, hasNumber, number);
    }
    void word_(const QByteArray& word, bool hasNumber, int number) {
        static const QSet<QByteArray> destinations{
            "fonttbl",    "colortbl",  "stylesheet", "info",         "pict",          "object",
            "themedata",  "datastore", "latentstyles", "listtable",  "listoverridetable", "rsidtbl",
            "generator",  "xmlnstbl",  "mmathPr",    "header",       "headerl",       "headerr",
            "headerf",    "footer",    "footerl",    "footerr",      "footerf",       "fldinst",
            "filetbl",    "revtbl",    "colorschememapping", "wgrffmtfilter", "pgdsctbl"};
        // Words not handled below, such as \b or \fs24, only clear first, which is how formatting
        // disappears while its text stays.
        Group& group = m_groups.back();
        const bool first = group.first;
        group.first = false;
        if (word == "bin") {
            flushBytes();
            // Raw binary of this length follows and may contain braces or backslashes, so it is
            // jumped over. A negative length counts as 0, since moving m_at back could read the
            // same word forever.
            m_at += std::max(number, 0);
            return;
        }
        // Destinations marked with \* are already skipped by control; this list serves those
        // written without it, so font names, pictures and running headers stay out of the text.
        if (first && destinations.contains(word)) {
            flushBytes();
            group.skip = true;
            return;
        }
        if (word == "ansicpg" && hasNumber) {
            // Bytes still waiting belong to the previous page and are decoded before it changes.
            flushBytes();
            m_page = number;
            return;
        }
        if (word == "uc" && hasNumber) {
            group.unicodeSkip = std::max(number, 0);
            return;
        }
        if (word == "u" && hasNumber) {
            flushBytes();
            if (!group.skip && m_fallback == 0) m_text += QChar(char16_t(number < 0 ? number + 65536 : number));
            m_fallback = group.unicodeSkip;
            return;
        }
        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            flushBytes();
            // A break ends an unfinished fallback; otherwise the break itself would be swallowed
            // as part of it.
            m_fallback = 0;
            emitText(QStringLiteral("\n"));
            return;
        }
        // A table row with cells a, b and c becomes the three letters with a tab after each, then
        // the line break from \row.
        if (word == "tab" || word == "cell") {
            flushBytes();
            emitText(QStringLiteral("\t"));
            return;
        }
        if (word == "emdash" || word == "endash") {
            flushBytes();
            emitText(QString(QChar(word == "emdash" ? 0x2014 : 0x2013)));
            return;
        }
        if (word == "lquote" || word == "rquote" || word == "ldblquote" || word == "rdblquote") {
            flushBytes();
            const char16_t quote = word == "lquote" ? 0x2018 : word == "rquote" ? 0x2019 : word == "ldblquote" ? 0x201C : 0x201D;
            emitText(QString(QChar(quote)));
            return;
        }
    }

    // Held by reference, so the bytes must outlive the reader.
    const QByteArray& m_in;
    qsizetype m_at = 0;
    std::vector<Group> m_groups;
    BoundedText m_text;
    QByteArray m_bytes;
    int m_page = 1252;
    // Characters still to skip after a \u: its fallback.
    int m_fallback = 0;
};

} // namespace

const QSet<QString>& extensions() {
    static const QSet<QString> set{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("rtf"),
                                   QStringLiteral("odt"), QStringLiteral("txt"),  QStringLiteral("md"),
                                   QStringLiteral("markdown"), QStringLiteral("html"), QStringLiteral("htm")};
    return set;
}

bool isDocument(const QString& path) {
    // Only the part after the last dot counts: "plan.v2.DOCX" is a document, and a name without a
    // dot is not.
    return extensions().contains(QFileInfo(path).suffix().toLower());
}

QStringList patterns() {
    // A QSet has no stable order, so the list is sorted to come out the same on each run.
    QStringList sorted(extensions().begin(), extensions().end());
    std::sort(sorted.begin(), sorted.end());
    QStringList list;
    for (const QString& extension : sorted)
        list.append(QStringLiteral("*.") + extension);
    return list;
}

QString unreadableText() {
    return QStringLiteral("Файл не открылся - возможно, он повреждён");
}
QString encodingText() {
    return QStringLiteral("Не понял кодировку - сохрани файл в UTF-8");
}
QString emptyText() {
    return QStringLiteral("В документе нет текста");
}

QString plainText(const QByteArray& bytes) {
    // Either mark selects the Utf16 decoder, which takes the byte order from the mark itself.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    QStringDecoder decoder(utf16 ? QStringConverter::Utf16 : QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    // The conversion runs when the result of decode becomes a QString, so errors can be asked for
    // only after that. Windows-1251 prose normally breaks the rules of UTF-8 and is refused here
    // instead of being shown as garbage.
    if (decoder.hasError())
        throw ImportFailure(QStringLiteral("DocumentImport.Failure"), encodingText(), QStringLiteral("encoding"));
    return text;
}

QString rtfText(const QByteArray& bytes) {
    return RtfReader(bytes).read();
}

QString packageText(const QString& file, bool openDocument) {
    return openDocument ? openDocumentText(member(file, "content.xml")) : wordText(member(file, "word/document.xml"));
}

QString htmlText(const QByteArray& bytes) {
    // The byte-order mark or the meta charset, as a browser reads them; UTF-8 otherwise.
    QString html;
    // Qt returns nothing here when the page declares an encoding its converter lacks, such as
    // windows-1251; the branch below then finds the name itself and hands it to iconv.
    if (const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForHtml(bytes)) {
        html = QStringDecoder(*known).decode(bytes);
    } else {
        static const QRegularExpression meta(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        // Latin-1 maps each byte to one character, so the ASCII tag can be searched before the
        // encoding is known. Only the first 4096 bytes are looked at.
        const QRegularExpressionMatch found = meta.match(QString::fromLatin1(bytes.left(4096)));
        std::optional<QString> decoded;
        if (found.hasMatch()) decoded = decodeNamed(bytes, found.captured(1).toLatin1().toUpper());
        html = decoded ? *decoded : QString::fromUtf8(bytes);
    }
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QString tidy(QString text) {
    // The marks go before trimming, because trimmed does not count them as white space and a
    // leading one would shield the spaces behind it.
    text.remove(QChar(0xFEFF));
    // Pairs go before lone returns; in the other order "a\r\nb" would gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text = text.trimmed();
    if (text.isEmpty()) throw ImportFailure(QStringLiteral("DocumentImport.Failure"), emptyText(), QStringLiteral("empty"));
    return text;
}

QCoro::Task<QString> text(QString file) {
    const QString extension = QFileInfo(file).suffix().toLower();
    QString raw;
    if (extension == QLatin1String("html") || extension == QLatin1String("htm")) {
        auto reading = async::offThread([file] { return readAll(file); });
        const QByteArray bytes = co_await reading;
        // Qt's document belongs to the thread that made it: the main one.
        raw = htmlText(bytes);
    } else if (extension == QLatin1String("doc")) {
        ToolProcess::Options options;
        options.deadline = 30s;
        options.outputCap = 32LL * 1024 * 1024;
        const std::optional<QString> catdoc = ToolProcess::locate({}, QStringLiteral("catdoc"));
        // Both checks come before the tool starts, so a renamed text file is refused instead of
        // passing through catdoc unchanged.
        if (!catdoc || !isCompoundDocument(file)) throw unreadable();
        // The -w option stops catdoc from wrapping lines, so a paragraph stays on one line. The
        // double dash and the absolute path keep a file name that begins with a hyphen from being
        // taken as an option.
        auto reading = ToolProcess::run(*catdoc,
                                        {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-w"),
                                         QStringLiteral("--"), QFileInfo(file).absoluteFilePath()},
                                        std::move(options));
        const ToolProcess::Run ran = co_await reading;
        if (!ran.outcome.succeeded()) throw unreadable();
        QStringDecoder decoder(QStringConverter::Utf8);
        raw = decoder.decode(ran.output);
        if (decoder.hasError()) throw unreadable();
    } else {
        auto reading = async::offThread([file, extension] {
            if (extension == QLatin1String("txt") || extension == QLatin1String("md") ||
                extension == QLatin1String("markdown"))
                return plainText(readAll(file));
            if (extension == QLatin1String("rtf")) return rtfText(readAll(file));
            if (extension == QLatin1String("docx")) return packageText(file, false);
            if (extension == QLatin1String("odt")) return packageText(file, true);
            // An extension outside the handled ones ends here, so a new entry in extensions needs
            // a branch of its own.
            throw unreadable();
        });
        raw = co_await reading;
    }
    // Tidying scans the whole text several times, so it too leaves the main thread, whichever
    // route filled raw.
    auto tidying = async::offThread([raw] { return tidy(raw); });
    co_return co_await tidying;
}

} // namespace sorvel::proto::DocumentImport

#include "Library/SearchText.h"

#include <QTextBoundaryFinder>
#include <cstring>

namespace sorvel::proto::SearchText {

QString key(QStringView text) {
    return text.toString().toCaseFolded().normalized(QString::NormalizationForm_C);
}

QByteArray keyUtf8(QStringView text) {
    return key(text).toUtf8();
}

namespace {

// The bytes of a key's packed form.
qsizetype packedSize(QStringView key) {
    qsizetype size = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (c < 0x80 || (c >= 0x400 && c < 0x460)) {
            size += 1;
        } else if (QChar::isHighSurrogate(c) && i + 1 < key.size() && QChar::isLowSurrogate(key[i + 1].unicode())) {
            size += 6;
            ++i;
        } else {
            size += QChar::isSurrogate(c) ? 1 : 6;
        }
    }
    return size;
}

} // namespace

QByteArray packed(QStringView key) {
    QByteArray result;
    appendPacked(result, key);
    return result;
}

void appendPacked(QByteArray& into, QStringView key) {
    const qsizetype start = into.size();
    into.resize(start + packedSize(key));
    char* at = into.data() + start;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t c = key[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < key.size() && QChar::isLowSurrogate(key[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), key[++i].unicode());
        else if (QChar::isSurrogate(c))
            // As Qt's UTF-8 writes a surrogate without its pair.
            c = u'?';
        if (c < 0x80) {
            *at++ = char(c);
        } else if (c >= 0x400 && c < 0x460) {
            // Cyrillic letters: 0x80 to 0xDF.
            *at++ = char(0x80 + (c - 0x400));
        } else {
            // Any other: a lead byte (0xF0, 0xF1) and five of 0xE0 to 0xEF, all with the top three
            // bits set as no one-byte character has them, always six bytes: a match starts and
            // ends where characters do.
            *at++ = char(0xF0 | (c >> 20));
            for (int shift = 16; shift >= 0; shift -= 4)
                *at++ = char(0xE0 | ((c >> shift) & 0xF));
        }
    }
    Q_ASSERT(at == into.data() + into.size());
}

qsizetype findKey(QByteArrayView text, QByteArrayView key, qsizetype from) {
    if (key.isEmpty() || from < 0 || text.size() - from < key.size()) return -1;
    // glibc's memmem is far quicker than a first-byte scan over Cyrillic, whose lead bytes repeat.
    const void* at = ::memmem(text.data() + from, std::size_t(text.size() - from), key.data(),
                              std::size_t(key.size()));
    return at ? static_cast<const char*>(at) - text.data() : -1;
}

bool containsKey(QByteArrayView text, QByteArrayView key) {
    return findKey(text, key) >= 0;
}

bool contains(QStringView text, QStringView query) {
    if (query.isEmpty()) return false;
    return containsKey(keyUtf8(text), keyUtf8(query));
}

qsizetype graphemes(QStringView text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Space separators and the tab, as a white-space set without line breaks has them.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace sorvel::proto::SearchText

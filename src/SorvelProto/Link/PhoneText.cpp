#include "SorvelProto/Link/PhoneText.h"

#include <unicode/uchar.h>

namespace sorvel::proto::SorvelLink {

namespace {

bool isVariationSelector(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// What a variation sequence may begin with: symbols and emoji, ideographs and the other letters
// of the scripts with standardized variants, and the digits, "#" and "*" of keycaps.
bool mayBeVaried(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Other:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        // The two emoji among the punctuation: ‼ and ⁉.
        return c == U'#' || c == U'*' || c == 0x203C || c == 0x2049;
    }
}

} // namespace

bool isControl(char32_t c, char32_t previous) {
    if (isVariationSelector(c))
        return previous == 0 || isVariationSelector(previous) || isControl(previous) ||
               !mayBeVaried(previous);
    // Blanks to Unicode, drawn as nothing: the Braille pattern blank and the Khitan small script filler.
    if (c == 0x2800 || c == 0x16FE4) return true;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

namespace {

QString replaced(const QString& text, bool keepLines) {
    QString result;
    result.reserve(text.size());
    char32_t previous = 0;
    // By code point, so a format character beyond the first plane is one space, not two halves.
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (isControl(c, previous) && !(keepLines && (c == U'\n' || c == U'\t')))
            result += u' ';
        else
            result += QStringView(text).sliced(i, width);
        previous = c;
        i += width;
    }
    return result;
}

} // namespace

QString plain(const QString& text) {
    return replaced(text, false);
}

QString plainLines(const QString& text) {
    return replaced(text, true);
}

} // namespace sorvel::proto::SorvelLink

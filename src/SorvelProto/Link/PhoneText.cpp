#include "SorvelProto/Link/PhoneText.h"

namespace sorvel::proto::SorvelLink {

bool isControl(char32_t c) {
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

QString plain(const QString& text) {
    QString result;
    result.reserve(text.size());
    // By code point, so a format character beyond the first plane is one space, not two halves.
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (isControl(c))
            result += u' ';
        else
            result += QStringView(text).sliced(i, width);
        i += width;
    }
    return result;
}

} // namespace sorvel::proto::SorvelLink

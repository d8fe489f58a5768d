#include "SorvelProto/Link/PhoneText.h"

namespace sorvel::proto::SorvelLink {

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString plain(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (isControl(c.unicode())) c = u' ';
    return result;
}

} // namespace sorvel::proto::SorvelLink

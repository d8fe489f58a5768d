#include "SorvelProto/Link/PairingCode.h"

#include "SorvelProto/Link/LinkProtocol.h"

#include <cstdint>
#include <cstring>
#include <openssl/rand.h>
#include <stdexcept>

namespace sorvel::proto::SorvelLink {

QString newCode() {
    QString code;
    for (int i = 0; i < 6; ++i) {
        std::uint64_t random = 0;
        unsigned char bytes[sizeof random];
        if (RAND_bytes(bytes, int(sizeof bytes)) != 1) throw std::runtime_error("no secure random source");
        std::memcpy(&random, bytes, sizeof random);
        code.append(QChar(u'0' + int(random >> 61) + 2));
    }
    return code;
}

QByteArray key(const QString& code) {
    QString text = QString::fromLatin1(keyLabel.data(), qsizetype(keyLabel.size()));
    text += QString::number(version);
    text += QLatin1Char(keySeparator);
    for (const QChar c : code)
        if (c >= u'0' && c <= u'9') text += c;
    return text.toUtf8();
}

bool isCode(const QString& text) {
    if (text.size() != 6) return false;
    for (const QChar c : text)
        if (c < u'2' || c > u'9') return false;
    return true;
}

} // namespace sorvel::proto::SorvelLink

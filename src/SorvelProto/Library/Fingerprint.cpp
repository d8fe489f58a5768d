/*
 * Appends each piece as UTF-8 to one buffer and hashes the whole buffer on request, so only the
 * joined bytes count: "ab" then "c" gives the same digest as "a" then "bc".
 */
#include "SorvelProto/Library/Fingerprint.h"

#include "SorvelProto/Library/JsonWriter.h"

#include <QHash>
#include <array>
#include <charconv>

namespace sorvel::proto {

Fingerprint::Fingerprint() {
    m_bytes.reserve(1024);
}

Fingerprint& Fingerprint::operator<<(std::string_view utf8) {
    m_bytes.append(utf8);
    return *this;
}

Fingerprint& Fingerprint::operator<<(QStringView text) {
    // The encoder path is only for well-formed text; a lone surrogate goes through toUtf8, as it
    // does in JsonWriter.
    if (hasLoneSurrogate(text)) {
        const QByteArray utf8 = text.toUtf8();
        return *this << std::string_view(utf8.constData(), std::size_t(utf8.size()));
    }
    // The buffer grows to the encoder's upper bound, then is cut back to where the encoding ended.
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + std::size_t(m_utf8.requiredSpace(text.size())));
    char* const end = m_utf8.appendToBuffer(m_bytes.data() + at, text);
    m_bytes.resize(std::size_t(end - m_bytes.data()));
    return *this;
}

Fingerprint& Fingerprint::operator<<(char c) {
    m_bytes.push_back(c);
    return *this;
}

Fingerprint& Fingerprint::operator<<(int number) {
    // The longest int, -2147483648, takes 11 characters.
    char text[12];
    m_bytes.append(text, std::size_t(std::to_chars(text, text + sizeof text, number).ptr - text));
    return *this;
}

QByteArray Fingerprint::digest() const {
    const std::array<size_t, 2> halves{
        qHashBits(m_bytes.data(), m_bytes.size(), size_t(0x9E3779B97F4A7C15ULL)),
        qHashBits(m_bytes.data(), m_bytes.size(), size_t(0xC2B2AE3D27D4EB4FULL))};
    return QByteArray(reinterpret_cast<const char*>(halves.data()), qsizetype(sizeof halves));
}

} // namespace sorvel::proto

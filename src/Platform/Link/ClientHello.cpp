#include "Platform/Link/ClientHello.h"

#include <QtGlobal>
#include <algorithm>

namespace sorvel::platform {

namespace {

constexpr qsizetype recordHeader = 5;
constexpr qsizetype messageHeader = 4;
constexpr quint32 largestRecord = 1 << 14;
// Version, random, and the shortest session id, suites, compressions and extensions.
constexpr quint32 shortestHello = 2 + 32 + 1 + 2 + 2 + 1 + 1;

// The hello's fields in order, read as far as the bytes go: each either fits or contradicts.
class Fields {
public:
    Fields(QByteArrayView bytes, qsizetype from, qsizetype end, qsizetype helloEnd)
        : m_bytes(bytes)
        , m_at(from)
        , m_end(end)
        , m_helloEnd(helloEnd) {}

    [[nodiscard]] bool here(qsizetype width) const { return m_at + width <= m_end; }
    [[nodiscard]] quint32 number(qsizetype width) const {
        quint32 value = 0;
        for (qsizetype i = 0; i < width; ++i)
            value = value << 8 | quint8(m_bytes[m_at + i]);
        return value;
    }
    // Steps over that many bytes; false when they would run past the hello.
    bool skip(qsizetype width) {
        m_at += width;
        return m_at <= m_helloEnd;
    }
    [[nodiscard]] qsizetype leftInHello() const { return m_helloEnd - m_at; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at;
    qsizetype m_end;
    qsizetype m_helloEnd;
};

// Fields that have not come yet agree with anything.
bool fieldsAgree(Fields fields) {
    if (!fields.here(2)) return true;
    // legacy_version: TLS 1.0 to 1.2 (1.3 names 1.2 here).
    if (const quint32 version = fields.number(2); version < 0x0301 || version > 0x0303) return false;
    if (!fields.skip(2 + 32)) return false;
    if (!fields.here(1)) return true;
    const quint32 session = fields.number(1);
    if (session > 32 || !fields.skip(1 + session)) return false;
    if (!fields.here(2)) return true;
    const quint32 suites = fields.number(2);
    if (suites < 2 || suites % 2 != 0 || !fields.skip(2 + suites)) return false;
    if (!fields.here(1)) return true;
    const quint32 compressions = fields.number(1);
    if (compressions < 1 || !fields.skip(1 + compressions)) return false;
    if (fields.leftInHello() == 0 || !fields.here(2)) return true;
    // The extensions run to the hello's end.
    return fields.number(2) + 2 == quint32(fields.leftInHello());
}

} // namespace

bool beginsClientHello(QByteArrayView bytes) {
    if (bytes.size() < recordHeader + messageHeader) return false;
    const auto byte = [&](qsizetype i) { return quint8(bytes[i]); };
    // A handshake record (22) of record version 3.1 to 3.3, within the largest record.
    if (byte(0) != 22 || byte(1) != 3 || byte(2) < 1 || byte(2) > 3) return false;
    const quint32 recordLength = quint32(byte(3)) << 8 | byte(4);
    if (recordLength < messageHeader || recordLength > largestRecord) return false;
    // A ClientHello (1); a longer one goes on in further records.
    if (byte(5) != 1) return false;
    const quint32 helloLength = quint32(byte(6)) << 16 | quint32(byte(7)) << 8 | byte(8);
    if (helloLength < shortestHello) return false;
    const qsizetype from = recordHeader + messageHeader;
    const qsizetype end = std::min(bytes.size(), recordHeader + qsizetype(recordLength));
    return fieldsAgree(Fields(bytes, from, end, from + qsizetype(helloLength)));
}

} // namespace sorvel::platform

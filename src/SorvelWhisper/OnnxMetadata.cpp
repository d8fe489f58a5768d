#include "OnnxMetadata.h"

#include <QFile>

namespace sorvel::whisper {
namespace {

constexpr quint64 metadataPropsField = 14;

std::optional<quint64> varint(QIODevice& in) {
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        char byte = 0;
        if (!in.getChar(&byte)) return std::nullopt;
        value |= quint64(quint8(byte) & 0x7f) << shift;
        if (!(quint8(byte) & 0x80)) return value;
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> entry(const QByteArray& bytes) {
    const QByteArray& copy = bytes;
    std::pair<QString, QString> result;
    int at = 0;
    auto next = [&]() -> std::optional<quint64> {
        quint64 value = 0;
        for (int shift = 0; shift < 64 && at < copy.size(); shift += 7) {
            const quint8 byte = quint8(copy[at++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
        return std::nullopt;
    };
    while (at < copy.size()) {
        const auto tag = next();
        if (!tag || (*tag & 7) != 2) return std::nullopt;
        const auto length = next();
        if (!length || *length > quint64(copy.size() - at)) return std::nullopt;
        const QString text = QString::fromUtf8(copy.mid(at, int(*length)));
        at += int(*length);
        if ((*tag >> 3) == 1)
            result.first = text;
        else if ((*tag >> 3) == 2)
            result.second = text;
    }
    return result;
}

} // namespace

std::optional<std::map<QString, QString>> OnnxMetadata::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::map<QString, QString> props;
    while (!file.atEnd()) {
        const auto tag = varint(file);
        if (!tag) return std::nullopt;
        switch (*tag & 7) {
        case 0:
            if (!varint(file)) return std::nullopt;
            break;
        case 1:
            if (!file.seek(file.pos() + 8)) return std::nullopt;
            break;
        case 5:
            if (!file.seek(file.pos() + 4)) return std::nullopt;
            break;
        case 2: {
            const auto length = varint(file);
            if (!length || *length > quint64(file.size() - file.pos())) return std::nullopt;
            if ((*tag >> 3) == metadataPropsField) {
                if (*length > (1 << 24)) return std::nullopt;
                const auto pair = entry(file.read(qint64(*length)));
                if (!pair) return std::nullopt;
                props[pair->first] = pair->second;
            } else if (!file.seek(file.pos() + qint64(*length))) {
                return std::nullopt;
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return props;
}

} // namespace sorvel::whisper

#include "WhisperTextCompression.h"

#include <cmath>
#include <vector>
#include <zlib.h>

namespace sorvel::whisper::WhisperTextCompression {

float compressionRatio(const QString& text) {
    return compressionRatio(text, QString());
}

float compressionRatio(const QString& text, const QString& seen) {
    const QByteArray bytes = text.toUtf8();
    // DEFLATE looks back at most 32 KB.
    const QByteArray dictionary = seen.toUtf8().right(32768);
    z_stream stream{};
    if (deflateInit2(&stream, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return INFINITY;
    if (!dictionary.isEmpty() &&
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.constData()), uInt(dictionary.size())) != Z_OK) {
        deflateEnd(&stream);
        return INFINITY;
    }
    std::vector<Bytef> out(deflateBound(&stream, uLong(bytes.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int code = deflate(&stream, Z_FINISH);
    const uLong compressed = stream.total_out;
    deflateEnd(&stream);
    if (code != Z_STREAM_END || compressed == 0) return INFINITY;
    return float(bytes.size()) / float(compressed);
}

float endCompressionRatio(const QString& text) {
    return compressionRatio(text.mid(text.size() / 2));
}

bool repeatsItself(const QString& text, double threshold) {
    return double(compressionRatio(text)) > threshold || double(endCompressionRatio(text)) > threshold;
}

} // namespace sorvel::whisper::WhisperTextCompression

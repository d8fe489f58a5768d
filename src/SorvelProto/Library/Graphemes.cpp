#include "SorvelProto/Library/Graphemes.h"

#include <QTextBoundaryFinder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sorvel::proto::Graphemes {

int count(const QString& text) {
    // Plain ASCII without carriage returns has one character per code unit; most lines of a
    // transcript are Cyrillic, which takes the same shortcut unless it carries combining marks.
    bool simple = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || (u >= 0x0300 && u < 0x0370) || (u >= 0x0483 && u < 0x048A) || u >= 0x0590) {
            simple = false;
            break;
        }
    }
    if (simple) return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int result = 0;
    while (finder.toNextBoundary() > 0)
        ++result;
    return result;
}

int count(std::string_view utf8) {
    // The same shortcut on UTF-8: no carriage return, and only lead bytes of two-byte sequences
    // below U+0480 other than those of the combining marks U+0300 to U+037F (a little wider than
    // the exact ranges: anything else takes the exact count). Then each character is one code
    // point: every byte but the continuation bytes.
    const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = at + utf8.size();
    std::size_t continuations = 0;
    bool suspicious = false;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi8(char(0xD2)), marks = _mm_set1_epi8(char(0xCC)),
                  moreMarks = _mm_set1_epi8(char(0xCD)), carriage = _mm_set1_epi8('\r'),
                  top = _mm_set1_epi8(char(0xC0)), follow = _mm_set1_epi8(char(0x80)),
                  zero = _mm_setzero_si128();
    __m128i odd = zero;
    while (end - at >= 16) {
        // Per byte lane, up to 255 blocks are counted before the lanes are summed.
        __m128i counted = zero;
        for (int block = 0; block < 255 && end - at >= 16; ++block, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            odd = _mm_or_si128(
                odd,
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, high), bytes),
                                          _mm_cmpeq_epi8(bytes, carriage)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, marks), _mm_cmpeq_epi8(bytes, moreMarks))));
            counted = _mm_sub_epi8(counted, _mm_cmpeq_epi8(_mm_and_si128(bytes, top), follow));
        }
        const __m128i sums = _mm_sad_epu8(counted, zero);
        continuations += std::size_t(_mm_cvtsi128_si32(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
    }
    suspicious = _mm_movemask_epi8(odd) != 0;
#endif
    for (; at != end; ++at) {
        suspicious |= *at == '\r' || *at >= 0xD2 || *at == 0xCC || *at == 0xCD;
        continuations += (*at & 0xC0) == 0x80;
    }
    if (!suspicious) return int(utf8.size() - continuations);
    return count(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QList<qsizetype> boundaries(const QString& text) {
    QList<qsizetype> result{0};
    if (text.isEmpty()) return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    while ((at = finder.toNextBoundary()) > 0)
        result.append(at);
    return result;
}

QString prefix(const QString& text, int count) {
    // No text has fewer code units than characters.
    if (text.size() <= count) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        at = next;
    }
    return text.left(at);
}

} // namespace sorvel::proto::Graphemes

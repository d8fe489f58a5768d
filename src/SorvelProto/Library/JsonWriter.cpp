/*
 * Builds JSON in one growing byte buffer and holds the text forms of dates, UUIDs and doubles that
 * go into it. Writers append at m_size, grow enlarges the buffer, and take cuts it to the written
 * length and hands it over. Strings are copied first and escaped only if a scan finds a byte that
 * needs it. Dates are formatted and parsed with integer calendar arithmetic, and Qt formats only
 * those the fast path declines. The paging helpers affect speed, not content.
 */
#include "SorvelProto/Library/JsonWriter.h"

#include "SorvelStorage/SorvelError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sorvel::proto {

namespace {

// True when the text holds a byte JSON must escape: nearly every text of a library needs none.
bool needsJsonEscape(const char* from, const char* to) {
    // Read as unsigned, so that UTF-8 bytes from 0x80 up do not pass for control characters.
    auto at = reinterpret_cast<const unsigned char*>(from);
    const auto end = reinterpret_cast<const unsigned char*>(to);
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(' ');
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Below a space: the unsigned minimum with a space is not the space.
        const __m128i control =
            _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, space), bytes), _mm_set1_epi8(-1));
        // A line feed (0x0A) becomes 0x20 under the maximum, differs from itself and is flagged;
        // 0xD0 stays 0xD0 and passes.
        const __m128i special = _mm_or_si128(
            control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (_mm_movemask_epi8(special)) return true;
    }
#endif
    // Takes the up to 15 bytes left by the blocks above, or the whole text where SSE2 is absent.
    for (; at != end; ++at)
        if (*at < 0x20 || *at == '"' || *at == '\\') return true;
    return false;
}

constexpr qint64 msecsPerDay = 86'400'000;

// Days since 1970-01-01 to the proleptic Gregorian date (H. Hinnant's civil_from_days).
void civilFromDays(qint64 days, int& year, int& month, int& day) {
    // Moves the origin to 0000-03-01. Years that start in March have their leap day last, so month
    // lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day of
    // year 306, which comes out as 1970-01-01.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; ofEra then
    // stays within 0 to 146096.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 ofEra = days - era * 146097;
    const qint64 yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const qint64 dayOfYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February belong to the March-based year before, hence the added 1.
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The inverse of civilFromDays, with the same March-based years: 1970-01-01 is taken as year 1969,
// day 306, and gives 0. The date must already be valid, as nothing is checked here.
qint64 daysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The month must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

// Fills exactly width characters from the right with leading zeros, so 7 in width 2 is "07". The
// value must not be negative, and digits beyond the width would be dropped.
void putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

// yyyy-MM-ddTHH:mm:ssZ of years 1 to 9999, the whole second the moment falls in; false for
// dates outside them, which take Qt's own formatting.
bool formatWholeSecondDate(const QDateTime& date, char (&text)[20]) {
    if (!date.isValid()) return false;
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Rounds down before 1970 as well: -1 ms is day -1, which leaves second 86399, so the text
    // reads 1969-12-31T23:59:59Z. Truncation would give day 0 and a negative time.
    const qint64 days = msecs >= 0 ? msecs / msecsPerDay : -((-msecs + msecsPerDay - 1) / msecsPerDay);
    const qint64 secondOfDay = (msecs - days * msecsPerDay) / 1000;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // Keeps the year within its four digits.
    if (year < 1 || year > 9999) return false;
    putDigits(text, year, 4);
    text[4] = '-';
    putDigits(text + 5, month, 2);
    text[7] = '-';
    putDigits(text + 8, day, 2);
    text[10] = 'T';
    putDigits(text + 11, int(secondOfDay / 3600), 2);
    text[13] = ':';
    putDigits(text + 14, int(secondOfDay / 60 % 60), 2);
    text[16] = ':';
    putDigits(text + 17, int(secondOfDay % 60), 2);
    // The twentieth and last character. No terminating zero follows, so callers pass the length
    // along.
    text[19] = 'Z';
    return true;
}

} // namespace

namespace {

// The whole 2 MB pages inside [data, data + size), where there are any.
std::pair<std::uintptr_t, std::uintptr_t> pagesWithin(const void* data, std::size_t size,
                                                      std::uintptr_t page) {
    // The start rounds up and the end down, so memory shared with neighbouring blocks is left out.
    // With 2 MB pages, a 2 MB block starting at 3 MB gives 4 to 4, an empty range; the maximum
    // below keeps the end from falling before the start.
    const std::uintptr_t from = (std::uintptr_t(data) + page - 1) / page * page;
    const std::uintptr_t to = (std::uintptr_t(data) + size) / page * page;
    return {from, std::max(from, to)};
}

} // namespace

void preferLargePages(const void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // A large block mapped 2 MB at a time takes a few hundred faults instead of tens of thousands.
    const auto [from, to] = pagesWithin(data, size, std::uintptr_t(2) << 20);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void prefault(char* data, qsizetype size) {
#ifdef MADV_POPULATE_WRITE
    // Fresh memory is otherwise mapped a page at a time as it is first written, which for a
    // whole library file costs more than the writing itself. Where the kernel cannot, nothing
    // changes.
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Small blocks are not worth a system call; with 4 KB pages the limit is 256 KB.
    if (size < qsizetype(64 * page)) return;
    // The advice must come before the pages are populated, or they would already be mapped small.
    preferLargePages(data, std::size_t(size));
    const auto [from, to] = pagesWithin(data, std::size_t(size), page);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

JsonWriter::JsonWriter(qsizetype expectedSize) {
    // m_out is sized in full from the start and m_size counts the bytes really written, so
    // m_capacity is the array's size rather than its own capacity.
    m_out.resize(std::max<qsizetype>(expectedSize, 64));
    m_data = m_out.data();
    m_capacity = m_out.size();
    m_counts.reserve(16);
    prefault(m_data, m_capacity);
}

JsonWriter::JsonWriter(qsizetype expectedSize, std::size_t depth)
    : JsonWriter(expectedSize) {
    // Set in the body, because a delegating constructor can have no other member initializers.
    m_depth = depth;
}

// Makes room for n more bytes, at least doubling so that repeated appends stay cheap: with 64
// bytes, 60 of them used and 100 wanted, the new size is 160. The array may move, so earlier
// pointers into it are stale afterwards.
void JsonWriter::grow(qsizetype n) {
    m_out.resize(std::max(m_capacity * 2, m_size + n));
    m_data = m_out.data();
    // Only the added tail is fresh. m_capacity still holds the old size here, so it is updated
    // last.
    prefault(m_data + m_capacity, m_out.size() - m_capacity);
    m_capacity = m_out.size();
}

void JsonWriter::key(const QString& name) {
    // The separator belongs before the name; m_afterKey, set once the name is written, tells the
    // next value that it follows a key.
    beforeValue();
    string(QStringView(name));
    put(':');
    put(' ');
    m_afterKey = true;
}

// Writes the quoted text alone, without beforeValue; callers such as key and date have already
// made that call.
void JsonWriter::string(std::string_view utf8) {
    if (needsJsonEscape(utf8.data(), utf8.data() + utf8.size())) {
        escaped(utf8);
        return;
    }
    // Without escapes the output is the text plus two quotes, so one reservation covers it.
    char* at = room(qsizetype(utf8.size()) + 2);
    *at = '"';
    // An empty view may have no data at all, which memcpy must never be given.
    if (!utf8.empty()) std::memcpy(at + 1, utf8.data(), utf8.size());
    at[utf8.size() + 1] = '"';
    m_size += qsizetype(utf8.size()) + 2;
}

void JsonWriter::string(QStringView text) {
    // Stored texts are QString's own UTF-8, which writes "?" for a lone surrogate.
    if (hasLoneSurrogate(text)) {
        const QByteArray utf8 = text.toUtf8();
        string(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        return;
    }
    // The UTF-8 goes straight into the output; only a text that needs escapes is written again.
    char* at = room(m_utf8.requiredSpace(text.size()) + 2);
    *at = '"';
    char* const end = m_utf8.appendToBuffer(at + 1, text);
    if (needsJsonEscape(at + 1, end)) {
        // m_size has not moved yet, so escaped starts over at the same place. It needs a copy,
        // because it would otherwise overwrite the text it is reading.
        const std::string utf8(at + 1, end);
        escaped(utf8);
        return;
    }
    *end = '"';
    // The encoded length is known only now; the space reserved was an upper bound.
    m_size = end + 1 - m_data;
}

void JsonWriter::escaped(std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    put('"');
    // Start of the bytes not yet written. Clean stretches go out in one piece: for a"b, the a is
    // put when the quote is met and the b after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        put(utf8.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            put("\\\"");
            break;
        case '\\':
            put("\\\\");
            break;
        case '\n':
            put("\\n");
            break;
        case '\r':
            put("\\r");
            break;
        case '\t':
            put("\\t");
            break;
        case '\b':
            put("\\b");
            break;
        case '\f':
            put("\\f");
            break;
        default: {
            const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            put(std::string_view(code, sizeof code));
        }
        }
    }
    put(utf8.substr(run));
    put('"');
}

void JsonWriter::value(qint64 number) {
    beforeValue();
    // The longest qint64 takes 20 characters with its sign.
    char* at = room(24);
    m_size = std::to_chars(at, at + 24, number).ptr - m_data;
}

void JsonWriter::value(double number) {
    // JSON has no form for NaN or infinity. The check comes before beforeValue, so a refused
    // number leaves nothing in the output.
    if (!std::isfinite(number))
        throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 4866,
                           QStringLiteral("Число %1 нельзя записать в JSON.").arg(number));
    beforeValue();
    // Recent numbers keep their text for reuse. They are matched by bits, not by ==, so that 0.0
    // and -0.0 keep separate texts.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    for (const NumberText& known : m_numbers)
        if (known.size > 0 && known.bits == bits) {
            put(std::string_view(known.text, known.size));
            return;
        }
    // Slots are replaced in turn, the oldest first.
    NumberText& fresh = m_numbers[m_nextNumber++ % m_numbers.size()];
    fresh.bits = bits;
    fresh.size =
        std::uint8_t(std::to_chars(fresh.text, fresh.text + sizeof fresh.text, number).ptr - fresh.text);
    put(std::string_view(fresh.text, fresh.size));
}

void JsonWriter::value(bool flag) {
    beforeValue();
    put(flag ? "true" : "false");
}

void JsonWriter::date(const QDateTime& date) {
    char text[20];
    if (formatWholeSecondDate(date, text)) {
        beforeValue();
        string(std::string_view(text, sizeof text));
        return;
    }
    value(wholeSecondDate(date));
}

// True for a high surrogate without a low one right after it, at the end of the text included, and
// for a low one without a high one before it.
bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Steps over the low half, which would otherwise be taken for a lone one.
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString upperCaseUuid(const QUuid& uuid) {
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    // The RFC 4122 byte order, read from the fields: every save writes every record's ids.
    std::array<unsigned char, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = static_cast<unsigned char>(uuid.data1 >> (24 - 8 * i));
    bytes[4] = static_cast<unsigned char>(uuid.data2 >> 8);
    bytes[5] = static_cast<unsigned char>(uuid.data2);
    bytes[6] = static_cast<unsigned char>(uuid.data3 >> 8);
    bytes[7] = static_cast<unsigned char>(uuid.data3);
    for (int i = 0; i < 8; ++i)
        bytes[size_t(8 + i)] = uuid.data4[i];
    // 32 digits and 4 dashes, which fall before bytes 4, 6, 8 and 10 to give groups of 8-4-4-4-12,
    // without braces.
    char16_t text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = u'-';
        const unsigned char byte = bytes[size_t(i)];
        text[at++] = hex[byte >> 4];
        text[at++] = hex[byte & 0xF];
    }
    return QString(reinterpret_cast<const QChar*>(text), 36);
}

void JsonWriter::uuid(const QUuid& uuid) {
    value(upperCaseUuid(uuid));
}

QByteArray JsonWriter::take() {
    // Cuts off the unused tail, which is part of the array's size until now.
    m_out.resize(m_size);
    m_data = nullptr;
    m_size = m_capacity = 0;
    return std::move(m_out);
}

QString shortestDoubleText(double value) {
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Keeps a whole number recognisable as a double: 3 becomes "3.0", while 0.5, 1e+30 and
    // non-finite values stay as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString wholeSecondDate(const QDateTime& date) {
    char text[20];
    if (formatWholeSecondDate(date, text)) return QString::fromLatin1(text, sizeof text);
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseWholeSecondDate(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ, nothing more and nothing less.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // A non-digit gives -1, which each range check below rejects. The month is checked before
    // daysInMonth uses it as an index.
    const auto number = [&](std::size_t from, std::size_t length) -> int {
        int result = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            result = result * 10 + (text[i] - '0');
        }
        return result;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The calendar QDate keeps: proleptic Gregorian, no year 0.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    // The day count is a qint64, so the sum is computed in 64 bits: 1970-01-02T00:00:01Z gives
    // 86401.
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace sorvel::proto

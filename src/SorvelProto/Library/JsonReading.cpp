#include "SorvelProto/Library/JsonReading.h"

#include "SorvelProto/Library/JsonWriter.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvel::proto::JsonReading {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QStringList pathOf(std::string_view key) {
    return key.empty() ? QStringList() : QStringList{keyText(key)};
}

} // namespace

void mismatch(std::string_view key, const char* expected) {
    throw DecodingError(
        DecodingError::Kind::typeMismatch, pathOf(key),
        QStringLiteral("Expected to decode %1 but found another type instead.").arg(QLatin1String(expected)),
        QLatin1String(expected));
}

Object object(Element value, std::string_view key) {
    Object result;
    if (value.get_object().get(result)) mismatch(key, "Dictionary");
    return result;
}

Array array(Element value, std::string_view key) {
    Array result;
    if (value.get_array().get(result)) mismatch(key, "Array");
    return result;
}

std::string_view utf8(Element value, std::string_view key) {
    std::string_view result;
    if (value.get_string().get(result)) mismatch(key, "String");
    return result;
}

QString string(Element value, std::string_view key) {
    const std::string_view text = utf8(value, key);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 integer(Element value, std::string_view key) {
    int64_t result = 0;
    if (value.get_int64().get(result)) mismatch(key, "Int");
    return result;
}

int smallInteger(Element value, std::string_view key) {
    const qint64 result = integer(value, key);
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        throw DecodingError(DecodingError::Kind::dataCorrupted, pathOf(key),
                            QStringLiteral("Parsed JSON number does not fit in Int."));
    return int(result);
}

double number(Element value, std::string_view key) {
    double result = 0;
    if (value.get_double().get(result)) mismatch(key, "Double");
    return result;
}

bool boolean(Element value, std::string_view key) {
    bool result = false;
    if (value.get_bool().get(result)) mismatch(key, "Bool");
    return result;
}

QDateTime date(Element value, std::string_view key) {
    std::string_view text;
    if (value.get_string().get(text)) mismatch(key, "Date");
    const auto result = parseWholeSecondDate(text);
    if (!result)
        throw DecodingError(DecodingError::Kind::dataCorrupted, pathOf(key),
                            QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *result;
}

std::optional<QUuid> uuidFromText(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
}

QUuid uuid(Element value, std::string_view key) {
    std::string_view text;
    if (value.get_string().get(text)) mismatch(key, "UUID");
    const auto result = uuidFromText(text);
    if (!result)
        throw DecodingError(DecodingError::Kind::dataCorrupted, pathOf(key),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return *result;
}

std::optional<int> decimalKey(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    qint64 result = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        result = result * 10 + (text[at] - '0');
        if (result > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    result = negative ? -result : result;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(result);
}

std::optional<Element> optional(Object object, std::string_view key) {
    Element value;
    if (object[key].get(value) || value.is_null()) return std::nullopt;
    return value;
}

Element required(Object object, std::string_view key) {
    Element value;
    if (object[key].get(value))
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key \"%1\".").arg(keyText(key)),
                            keyText(key));
    notNull(value, key);
    return value;
}

void notNull(Element value, std::string_view key) {
    if (value.is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, pathOf(key),
                            QStringLiteral("Expected a value but found null instead."));
}

namespace {

Element parseBytes(simdjson::dom::parser& parser, const char* data, std::size_t size, bool roomBehind) {
    // The parser's index, tape and string blocks are as large as the bytes again and touched
    // once through, so they too are better mapped in large pages: fresh memory taken a small
    // page at a time costs several times the parse itself. The document's blocks are made
    // here, as the parse would make them, so that they are there to be marked.
    if (size >= std::size_t(4) << 20 && !parser.allocate(size) && !parser.doc.allocate(size)) {
        preferLargePages(parser.implementation->structural_indexes.get(), size * sizeof(std::uint32_t));
        preferLargePages(parser.doc.tape.get(), size * sizeof(std::uint64_t));
        preferLargePages(parser.doc.string_buf.get(), size * 5 / 3);
    }
    Element document;
    const auto error = parser.parse(data, size, !roomBehind).get(document);
    if (error)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON (%1).")
                                .arg(QLatin1String(simdjson::error_message(error))));
    return document;
}

} // namespace

Element parse(simdjson::dom::parser& parser, const QByteArray& bytes) {
    // simdjson reads a little past the end: bytes with that much room behind them are read in
    // place, any others through a padded copy the parser keeps.
    const bool roomBehind = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    return parseBytes(parser, bytes.constData(), std::size_t(bytes.size()), roomBehind);
}

Element parse(simdjson::dom::parser& parser, std::string_view bytes) {
    return parseBytes(parser, bytes.data(), bytes.size(), true);
}

namespace {

// Reads [from, to) of the file into data at the same offsets; how far it got.
qint64 readPart(int handle, char* data, qint64 from, qint64 to) {
    qint64 at = from;
    while (at < to) {
        const ssize_t n = ::pread(handle, data + at, std::size_t(to - at), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
    }
    return at;
}

} // namespace

FileBytes::FileBytes(QByteArray read)
    : m_read(std::move(read))
    , m_data(m_read.data())
    , m_size(std::size_t(m_read.size()))
    , m_room(std::size_t(m_read.capacity() - m_read.size())) {}

FileBytes::FileBytes(FileBytes&& other) noexcept {
    *this = std::move(other);
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this == &other) return *this;
    release();
    m_read = std::move(other.m_read);
    m_mapping = std::exchange(other.m_mapping, nullptr);
    m_mapped = std::exchange(other.m_mapped, 0);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_room = std::exchange(other.m_room, 0);
    return *this;
}

FileBytes::~FileBytes() {
    release();
}

void FileBytes::release() {
    if (m_mapping) ::munmap(m_mapping, m_mapped);
    m_mapping = nullptr;
    m_mapped = 0;
    m_read.clear();
    m_data = nullptr;
    m_size = m_room = 0;
}

QByteArray FileBytes::view() const {
    return QByteArray::fromRawData(m_data, qsizetype(m_size));
}

FileBytes FileBytes::mapped(int handle, std::size_t size) {
    FileBytes bytes;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t span = (size + page - 1) / page * page;
    // A page of zeros behind the file's own: the room the parse reads past the end, even when
    // the file fills its last page.
    const std::size_t total = span + page;
    void* region = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return bytes;
    bytes.m_mapping = region;
    bytes.m_mapped = total;
    if (size == 0 ||
        ::mmap(region, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, handle, 0) == MAP_FAILED)
        return {};
#ifdef MADV_POPULATE_READ
    // Every page mapped at once rather than a fault at a time; a file cut meanwhile fails here
    // rather than at a read of a page past its new end.
    if (::madvise(region, span, MADV_POPULATE_READ) != 0 && errno != EINVAL) return {};
#endif
    struct stat status {};
    if (::fstat(handle, &status) != 0 || std::size_t(status.st_size) != size) return {};
    bytes.m_data = static_cast<char*>(region);
    bytes.m_size = size;
    bytes.m_room = total - size;
    return bytes;
}

FileBytes readForParsing(QFile& file) {
    const qint64 expected = std::max<qint64>(file.size(), 0);
    // A large file is mapped: its pages are already in memory, and copying them into fresh
    // memory costs more than the parse. Anything else is read.
    const int handle = file.handle();
    if (handle >= 0 && expected >= (qint64(8) << 20)) {
        FileBytes mapped = FileBytes::mapped(handle, std::size_t(expected));
        if (!mapped.isNull()) return mapped;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(expected) + qsizetype(simdjson::SIMDJSON_PADDING));
    bytes.resize(qsizetype(expected));
    qint64 got = 0;
    // A large file is read in a few parts at once, each thread mapping the memory of its own
    // part: copying from the page cache and the first touch of fresh pages are most of it.
    const std::size_t parts =
        handle >= 0 && expected >= (qint64(8) << 20) ? std::min(4u, std::max(1u, std::thread::hardware_concurrency())) : 1;
    if (parts > 1) {
        preferLargePages(bytes.constData(), std::size_t(expected));
        std::vector<qint64> reached(parts);
        const auto read = [&](std::size_t part) {
            const qint64 from = expected * qint64(part) / qint64(parts);
            const qint64 to = expected * qint64(part + 1) / qint64(parts);
            prefault(bytes.data() + from, to - from);
            reached[part] = readPart(handle, bytes.data(), from, to);
        };
        {
            std::vector<std::jthread> helpers;
            for (std::size_t part = 1; part < parts; ++part)
                helpers.emplace_back(read, part);
            read(0);
        }
        // Up to the first part that came short, which the ordinary read below retries, so that
        // an error is the file's own.
        for (std::size_t part = 0; part < parts; ++part) {
            got = reached[part];
            if (got < expected * qint64(part + 1) / qint64(parts)) break;
        }
        if (!file.seek(got)) got = 0;
    } else {
        prefault(bytes.data(), bytes.size());
    }
    while (got < expected) {
        const qint64 n = file.read(bytes.data() + got, expected - got);
        if (n <= 0) break;
        got += n;
    }
    bytes.resize(qsizetype(got));
    // A file that grew meanwhile: the rest too, read through a padded copy.
    if (got == expected && !file.atEnd()) {
        bytes += file.readAll();
        bytes.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    }
    std::memset(bytes.data() + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
    return FileBytes(std::move(bytes));
}

} // namespace sorvel::proto::JsonReading

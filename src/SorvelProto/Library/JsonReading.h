#pragma once

#include "SorvelStorage/DecodingError.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUuid>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace sorvel::proto::JsonReading {

// Typed reads of one parsed JSON value with the platform decoder's strictness: a whole number is
// never read from a fraction or a boolean, text never from a number, a date only in whole-second
// "Z" form, a UUID only as its 36-character text. A mismatch throws DecodingError naming the key.
using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

[[noreturn]] void mismatch(std::string_view key, const char* expected);

Object object(Element value, std::string_view key = {});
Array array(Element value, std::string_view key = {});
QString string(Element value, std::string_view key = {});
std::string_view utf8(Element value, std::string_view key = {});
qint64 integer(Element value, std::string_view key = {});
int smallInteger(Element value, std::string_view key = {});
double number(Element value, std::string_view key = {});
bool boolean(Element value, std::string_view key = {});
QDateTime date(Element value, std::string_view key = {});
QUuid uuid(Element value, std::string_view key = {});
// A UUID from text, either case; nothing for any other text.
std::optional<QUuid> uuidFromText(std::string_view text);
// A whole decimal number with an optional sign, as map keys carry them; nothing otherwise.
std::optional<int> decimalKey(std::string_view text);

// A key's value, or nothing when the key is absent or null.
std::optional<Element> optional(Object object, std::string_view key);
// A key's value; keyNotFound when absent, valueNotFound when null.
Element required(Object object, std::string_view key);
// For a member met while walking an object: valueNotFound when a required key holds null.
void notNull(Element value, std::string_view key);

// Parses a whole document, nested at most a few hundred levels deep; dataCorrupted otherwise.
Element parse(simdjson::dom::parser& parser, const QByteArray& bytes);
// The same over bytes followed by at least simdjson::SIMDJSON_PADDING readable ones, read in
// place.
Element parse(simdjson::dom::parser& parser, std::string_view bytes);
// A file's bytes, which this process may change in memory without touching the file, with at
// least simdjson::SIMDJSON_PADDING readable bytes behind them, as parse reads them in place.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(QByteArray read);
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // The file's pages as the page cache holds them, changed pages copied: nothing when the file
    // cannot be mapped whole.
    static FileBytes mapped(int handle, std::size_t size);

    [[nodiscard]] bool isNull() const { return !m_data; }
    [[nodiscard]] char* data() { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    // Readable bytes behind the end.
    [[nodiscard]] std::size_t room() const { return m_room; }
    // The bytes without a copy, valid while this lives.
    [[nodiscard]] QByteArray view() const;

private:
    void release();

    QByteArray m_read;
    void* m_mapping = nullptr;
    std::size_t m_mapped = 0;
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_room = 0;
};

// A file's bytes for parse to read in place; the error is the file's.
FileBytes readForParsing(QFile& file);

} // namespace sorvel::proto::JsonReading

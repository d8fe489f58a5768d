#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringEncoder>
#include <QUuid>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvel::proto {

// A pretty-printing JSON writer for the stores this application owns: two-space indentation, "/"
// left as it is, text as UTF-8, dates as whole-second UTC with "Z", UUIDs in upper case. Callers
// write an object's keys in sorted order themselves; nothing is buffered but the output, which
// grows in place and is handed over without a copy.
class JsonWriter {
public:
    // The output's expected size: a whole library file is written without growing it.
    explicit JsonWriter(qsizetype expectedSize = 4096);
    // A writer of one value that will stand that deep inside another writer's output.
    JsonWriter(qsizetype expectedSize, std::size_t depth);

    // A value another writer made at this place's depth, as it wrote it.
    void fragment(const QByteArray& bytes) {
        beforeValue();
        put(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }

    [[gnu::always_inline]] void beginObject() {
        beforeValue();
        put('{');
        m_counts.push_back(0);
    }
    void endObject() { close('}'); }
    [[gnu::always_inline]] void beginArray() {
        beforeValue();
        put('[');
        m_counts.push_back(0);
    }
    void endArray() { close(']'); }
    // The key of the next value inside an object.
    [[gnu::always_inline]] void key(std::string_view name) {
        beforeValue();
        string(name);
        put(':');
        put(' ');
        m_afterKey = true;
    }
    void key(const QString& name);
    template <std::size_t N>
    void key(const char (&name)[N]) {
        key(std::string_view(name, N - 1));
    }

    [[gnu::always_inline]] void value(QStringView text) {
        beforeValue();
        string(text);
    }
    void value(const QString& text) { value(QStringView(text)); }
    [[gnu::always_inline]] void value(std::string_view utf8) {
        beforeValue();
        string(utf8);
    }
    template <std::size_t N>
    void value(const char (&utf8)[N]) {
        value(std::string_view(utf8, N - 1));
    }
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    // Shortest text that reads back to the same double; throws on a value JSON cannot hold.
    void value(double number);
    void value(bool flag);
    void date(const QDateTime& date);
    void uuid(const QUuid& uuid);

    [[nodiscard]] QByteArray take();

private:
    // Room for n more bytes at the end of the output.
    [[gnu::always_inline]] char* room(qsizetype n) {
        if (m_size + n > m_capacity) grow(n);
        return m_data + m_size;
    }
    void grow(qsizetype n);
    [[gnu::always_inline]] void put(char c) {
        *room(1) = c;
        ++m_size;
    }
    [[gnu::always_inline]] void put(std::string_view bytes) {
        std::memcpy(room(qsizetype(bytes.size())), bytes.data(), bytes.size());
        m_size += qsizetype(bytes.size());
    }
    [[gnu::always_inline]] void newline(std::size_t depth) {
        char* at = room(qsizetype(depth * 2 + 1));
        *at = '\n';
        std::memset(at + 1, ' ', depth * 2);
        m_size += qsizetype(depth * 2 + 1);
    }
    [[gnu::always_inline]] void beforeValue() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_counts.empty()) return;
        if (m_counts.back()++ > 0) put(',');
        newline(m_depth + m_counts.size());
    }
    [[gnu::always_inline]] void close(char bracket) {
        const int count = m_counts.back();
        m_counts.pop_back();
        if (count > 0) newline(m_depth + m_counts.size());
        put(bracket);
    }
    void string(std::string_view utf8);
    void string(QStringView text);
    void escaped(std::string_view utf8);

    QByteArray m_out;
    // The output's bytes, as many as are written, and as many as fit.
    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // Per open container: how many members it has so far.
    std::vector<int> m_counts;
    // How deep the containers around this writer's output stand.
    std::size_t m_depth = 0;
    bool m_afterKey = false;
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    // The texts of the last few numbers: a library's lines repeat a handful of shades.
    struct NumberText {
        std::uint64_t bits = 0;
        std::uint8_t size = 0;
        char text[31];
    };
    std::array<NumberText, 4> m_numbers{};
    unsigned m_nextNumber = 0;
};

// A surrogate without its pair: Qt's own UTF-8 of such text differs from a converter's.
bool hasLoneSurrogate(QStringView text);

// Maps the pages of a large buffer about to be filled in one go rather than one fault at a time.
void prefault(char* data, qsizetype size);
// Asks for the block to be mapped in large pages as it is first touched.
void preferLargePages(const void* data, std::size_t size);

// A UUID's standard text in upper case, as the stores write it.
QString upperCaseUuid(const QUuid& uuid);

// The shortest decimal text that reads back to the same double, always with a fraction digit
// (10 gives "10.0"): the form change fingerprints compare.
QString shortestDoubleText(double value);

// Whole-second UTC with "Z" (2026-03-05T09:41:07Z), the only date form the stores read back.
QString wholeSecondDate(const QDateTime& date);
// The date of exactly that form; nothing for any other text (fractions, offsets, bad fields).
std::optional<QDateTime> parseWholeSecondDate(std::string_view text);

} // namespace sorvel::proto

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringEncoder>
#include <QUuid>
#include <array>
#include <cstdint>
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

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(std::string_view name);
    void key(const QString& name);
    void key(const char* name) { key(std::string_view(name)); }

    void value(QStringView text);
    void value(const QString& text) { value(QStringView(text)); }
    void value(std::string_view utf8);
    void value(const char* utf8) { value(std::string_view(utf8)); }
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    // Shortest text that reads back to the same double; throws on a value JSON cannot hold.
    void value(double number);
    void value(bool flag);
    void date(const QDateTime& date);
    void uuid(const QUuid& uuid);

    [[nodiscard]] QByteArray take();

private:
    void beforeValue();
    void newline(std::size_t depth);
    // Room for n more bytes at the end of the output.
    char* room(qsizetype n);
    void put(std::string_view bytes);
    void string(std::string_view utf8);
    void string(QStringView text);
    void escaped(std::string_view utf8);

    QByteArray m_out;
    qsizetype m_size = 0;
    // Per open container: how many members it has so far.
    std::vector<int> m_counts;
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

// The shortest decimal text that reads back to the same double, always with a fraction digit
// (10 gives "10.0"): the form change fingerprints compare.
QString shortestDoubleText(double value);

// Whole-second UTC with "Z" (2026-03-05T09:41:07Z), the only date form the stores read back.
QString wholeSecondDate(const QDateTime& date);
// The date of exactly that form; nothing for any other text (fractions, offsets, bad fields).
std::optional<QDateTime> parseWholeSecondDate(std::string_view text);

} // namespace sorvel::proto

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <string_view>
#include <vector>

namespace sorvel::proto {

// A pretty-printing JSON writer for the stores this application owns: two-space indentation, "/"
// left as it is, text as UTF-8, dates as whole-second UTC with "Z", UUIDs in upper case. Callers
// write an object's keys in sorted order themselves; nothing is buffered but the output.
class JsonWriter {
public:
    JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(std::string_view name);
    void key(const QString& name);
    void key(const char* name) { key(std::string_view(name)); }

    void value(const QString& text);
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
    void string(std::string_view utf8);

    std::string m_out;
    // Per open container: how many members it has so far.
    std::vector<int> m_counts;
    bool m_afterKey = false;
};

// The shortest decimal text that reads back to the same double, always with a fraction digit
// (10 gives "10.0"): the form change fingerprints compare.
QString shortestDoubleText(double value);

// Whole-second UTC with "Z" (2026-03-05T09:41:07Z), the only date form the stores read back.
QString wholeSecondDate(const QDateTime& date);
// The date of exactly that form; nothing for any other text (fractions, offsets, bad fields).
std::optional<QDateTime> parseWholeSecondDate(std::string_view text);

} // namespace sorvel::proto

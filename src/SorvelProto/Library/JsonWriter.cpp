#include "SorvelProto/Library/JsonWriter.h"

#include "SorvelStorage/SorvelError.h"

#include <charconv>
#include <cmath>

namespace sorvel::proto {

JsonWriter::JsonWriter() {
    m_out.reserve(4096);
}

void JsonWriter::newline(std::size_t depth) {
    m_out.push_back('\n');
    m_out.append(depth * 2, ' ');
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_counts.empty()) return;
    if (m_counts.back()++ > 0) m_out.push_back(',');
    newline(m_counts.size());
}

void JsonWriter::beginObject() {
    beforeValue();
    m_out.push_back('{');
    m_counts.push_back(0);
}

void JsonWriter::endObject() {
    const int count = m_counts.back();
    m_counts.pop_back();
    if (count > 0) newline(m_counts.size());
    m_out.push_back('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out.push_back('[');
    m_counts.push_back(0);
}

void JsonWriter::endArray() {
    endObject();
    m_out.back() = ']';
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    string(name);
    m_out.append(": ");
    m_afterKey = true;
}

void JsonWriter::key(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    key(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void JsonWriter::string(std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    m_out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        m_out.append(utf8.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        default:
            m_out.append("\\u00");
            m_out.push_back(hex[c >> 4]);
            m_out.push_back(hex[c & 0xF]);
        }
    }
    m_out.append(utf8.substr(run));
    m_out.push_back('"');
}

void JsonWriter::value(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    value(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void JsonWriter::value(std::string_view utf8) {
    beforeValue();
    string(utf8);
}

void JsonWriter::value(qint64 number) {
    beforeValue();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    m_out.append(buffer, end);
}

void JsonWriter::value(double number) {
    if (!std::isfinite(number))
        throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 4866,
                           QStringLiteral("Число %1 нельзя записать в JSON.").arg(number));
    beforeValue();
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    m_out.append(buffer, end);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    m_out.append(flag ? "true" : "false");
}

void JsonWriter::date(const QDateTime& date) {
    value(wholeSecondDate(date));
}

void JsonWriter::uuid(const QUuid& uuid) {
    value(uuid.toString(QUuid::WithoutBraces).toUpper());
}

QByteArray JsonWriter::take() {
    QByteArray bytes(m_out.data(), qsizetype(m_out.size()));
    m_out.clear();
    return bytes;
}

QString shortestDoubleText(double value) {
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString wholeSecondDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseWholeSecondDate(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ, nothing more and nothing less.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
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
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    const QDate calendarDate(year, month, day);
    const QTime clockTime(hour, minute, second);
    if (!calendarDate.isValid() || !clockTime.isValid()) return std::nullopt;
    return QDateTime(calendarDate, clockTime, Qt::UTC);
}

} // namespace sorvel::proto

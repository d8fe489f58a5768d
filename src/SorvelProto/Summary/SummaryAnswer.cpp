/*
 * Turns the summariser's JSON into a SummaryResult, skipping parts of the wrong type instead of
 * refusing the whole answer. The lookup helpers report a missing or mistyped member as nothing, so
 * read can chain them without checks of its own. The action items are walked twice, once for the
 * tasks and once for their deadlines, and the two results are joined only by the trimmed task
 * text.
 */
#include "SorvelProto/Summary/SummaryAnswer.h"

#include "SorvelAPI/APIJSONDecoder.h"

#include <QRegularExpression>
#include <limits>
#include <nlohmann/json.hpp>

namespace sorvel::proto::SummaryAnswer {
namespace {

using meetings::MeetingImportSummaryActionItem;
using Json = nlohmann::json;

// Points into the given object without copying, so the result holds only while that object lives
// unchanged. A member written as JSON null still gives a pointer, which is why callers test the
// type as well.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The member's text when it is a string; nothing otherwise.
std::optional<QString> memberString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// An object's own text: its "text" string, else its "title" string, else nothing.
QString textOrTitle(const Json& object) {
    // The type decides, not the content: an empty "text" string still wins over a filled "title",
    // and the callers then drop the element as empty.
    if (auto text = memberString(object, "text")) return *text;
    return memberString(object, "title").value_or(QString());
}

// Present only when it holds something after trimming.
std::optional<QString> trimmedOrAbsent(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Separator_Space takes in the no-break space and other Unicode blanks, but not line or paragraph
// separators.
bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Spaces and tabs off both ends; line breaks stay, so a date followed by one does not parse.
QString trimmedHorizontally(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// "yyyy-MM-dd" as the start of that day in the system's time zone.
std::optional<QDateTime> dueDay(const QString& text) {
    // Compiled once and matched against the whole text: "2026-3-5" fits, while "2026-03-05T10:00"
    // does not. The explicit 0-9 ranges keep out other scripts' digits.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}")),
        QRegularExpression::UseUnicodePropertiesOption);
    if (!shape.match(text).hasMatch()) return std::nullopt;
    const QStringList parts = text.split(u'-');
    // The shape has already ensured three numeric parts, so the indexes exist. It does not know
    // month lengths: "2026-02-30" gets this far and is refused by isValid.
    const QDate day(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!day.isValid()) return std::nullopt;
    return day.startOfDay();
}

// A whole number of tokens; a fraction, a text or a truth value says nothing.
std::optional<qint64> tokenCount(const Json& answer) {
    const Json* usage = member(answer, "usage");
    if (!usage || !usage->is_object()) return std::nullopt;
    const Json* total = member(*usage, "total_tokens");
    if (!total) return std::nullopt;
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // values. Without this branch a count above 9223372036854775807 would be converted to qint64
    // with a wrong value instead of giving nothing.
    if (total->is_number_unsigned()) {
        const auto value = total->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    // A number such as 1500.0 is stored as floating point, fails both tests and gives nothing.
    if (total->is_number_integer()) return total->get<qint64>();
    return std::nullopt;
}

} // namespace

QStringList strings(const Json* value) {
    QStringList texts;
    if (!value || !value->is_array()) return texts;
    for (const Json& element : *value) {
        QString text;
        if (element.is_string())
            text = QString::fromStdString(element.get<std::string>());
        else if (element.is_object())
            text = textOrTitle(element);
        else
            continue;
        // Trimming comes after the choice of text, so strings and objects follow the same rule.
        // Order and duplicates are kept.
        text = text.trimmed();
        if (!text.isEmpty()) texts.append(text);
    }
    return texts;
}

std::vector<MeetingImportSummaryActionItem> items(const Json* value) {
    std::vector<MeetingImportSummaryActionItem> actions;
    if (!value || !value->is_array()) return actions;
    for (const Json& element : *value) {
        if (element.is_string()) {
            const QString text = QString::fromStdString(element.get<std::string>()).trimmed();
            // A bare string carries only the task itself; assignee and due stay absent.
            if (!text.isEmpty()) actions.emplace_back(text);
        } else if (element.is_object()) {
            const QString text = textOrTitle(element).trimmed();
            if (text.isEmpty()) continue;
            actions.emplace_back(text, trimmedOrAbsent(memberString(element, "assignee")),
                                 trimmedOrAbsent(memberString(element, "due")));
        }
    }
    return actions;
}

std::map<QString, QDateTime> dates(const Json* value) {
    std::map<QString, QDateTime> due;
    if (!value || !value->is_array()) return due;
    for (const Json& element : *value) {
        if (!element.is_object()) continue;
        const auto written = memberString(element, "due_date");
        if (!written) continue;
        const auto day = dueDay(trimmedHorizontally(*written));
        if (!day) continue;
        const QString text = memberString(element, "text").value_or(QString()).trimmed();
        // The key is trimmed just as items trims the task's text, otherwise a lookup by that text
        // would miss. Assignment through the index replaces an earlier date, where insert would
        // keep it.
        if (!text.isEmpty()) due[text] = *day;
    }
    return due;
}

std::optional<SummaryResult> read(const QByteArray& body) {
    Json answer;
    try {
        // Malformed bytes surface here as an exception and become an empty answer. The lookups
        // after this check a value's type before getting it, so a mistyped member raises nothing.
        answer = api::APIJSONDecoder::parse(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json* result = member(answer, "result");
    if (!result || !result->is_object()) return std::nullopt;

    SummaryResult read;
    read.summary = memberString(*result, "summary").value_or(QString()).trimmed();
    read.title = memberString(*result, "title").value_or(QString()).trimmed();
    read.keyPoints = strings(member(*result, "key_points"));
    read.decisions = strings(member(*result, "decisions"));
    read.actions = items(member(*result, "action_items"));
    // The title is left out of this test on purpose of the rule that it is no result alone:
    // {"result": {"title": "Plan"}} gives nothing. Blank entries were dropped above, so a list of
    // empty strings counts as empty too.
    if (read.summary.isEmpty() && read.keyPoints.isEmpty() && read.decisions.isEmpty() &&
        read.actions.empty())
        return std::nullopt;
    // Usage and model are looked up in the outer answer, beside "result", not inside it.
    read.tokens = tokenCount(answer);
    read.model = memberString(answer, "model").value_or(QString());
    read.dueDates = dates(member(*result, "action_items"));
    return read;
}

} // namespace sorvel::proto::SummaryAnswer

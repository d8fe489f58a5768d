/*
 * Turns a transcript into a summary by pattern matching alone, with no state kept between calls.
 * The text is first cut into lines, each line loses its time and speaker prefix, and the rest is
 * split into sentences that remember their speaker. One pass over these sentences then sorts them
 * into decisions, tasks and key points by the word patterns, and the digest and title are put
 * together from what that pass collected. Deadline phrases found in tasks are turned into dates
 * relative to the day passed in, so a fixed day gives repeatable output.
 */
#include "SummaryRules.h"

#include <QRegularExpression>

namespace sorvel::doubles::SummaryRules {
namespace {

using nlohmann::json;

constexpr qsizetype longestSentence = 240;
constexpr int keyPointCount = 3;
constexpr int decisionCount = 5;
constexpr int taskCount = 8;
constexpr int titleWords = 6;

// The Unicode option is what makes \b and \w work on Cyrillic letters; without it the Russian
// patterns below would find no word boundaries.
QRegularExpression words(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption |
                                                              QRegularExpression::UseUnicodePropertiesOption);
}

// "[00:12] Анна: " before a line of the application's plain text; a line without the time is
// all speech, so "Решили так: …" keeps its first words.
const QRegularExpression& turnPrefix() {
    // Each part is optional, so the pattern matches any line, if only with an empty match, and
    // callers can use its end without a check. The name needs white space after its colon: in
    // "[00:12] 10:30 начало" the "10" is not taken for a speaker.
    static const QRegularExpression prefix = words(R"(^\s*(?:\[[^\]\n]{0,20}\]\s*(?:([^:\n]{1,40}):\s+)?)?)");
    return prefix;
}

// The forms with ё and with е are both listed because the pattern treats them as different
// letters.
const QRegularExpression& decisionWords() {
    static const QRegularExpression pattern =
        words(R"(\b(?:решили|решено|решение|договорились|договорённост\w*|договоренност\w*|согласовали|)"
              R"(утвердили|выбрали)\b)");
    return pattern;
}

// The match includes the preposition, so the phrase kept for a task reads "до пятницы" and not
// "пятницы".
const QRegularExpression& dueWords() {
    static const QRegularExpression pattern =
        words(R"(\b(?:до|к)\s+(?:понедельник\w*|вторник\w*|сред[ыуе]|четверг\w*|пятниц\w*|суббот\w*|)"
              R"(воскресень\w*|завтра(?:шнего дня)?|конц[аеу]\s+(?:дня|недели|месяца))\b)");
    return pattern;
}

const QRegularExpression& taskWords() {
    static const QRegularExpression pattern =
        words(R"(\b(?:нужно|надо|необходимо|сделать|сделаю|сделает|сделаем|сделайте|поручили)\b)");
    return pattern;
}

// The speaker takes the task when the sentence is said in the first person.
const QRegularExpression& firstPerson() {
    static const QRegularExpression pattern = words(R"(^я\b|\b(?:сделаю|возьму|беру)\b)");
    return pattern;
}

qsizetype wordCount(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

// At most longestSentence characters, cut after a whole word.
QString bounded(const QString& sentence) {
    if (sentence.size() <= longestSentence) return sentence;
    // The search runs backwards from index 240, so a sentence of 300 characters whose last space
    // before that is at 236 keeps 236 characters plus the ellipsis. With no usable space the cut
    // falls at 240, one less if that would split a surrogate pair.
    qsizetype cut = sentence.lastIndexOf(u' ', longestSentence);
    if (cut <= 0) {
        cut = longestSentence;
        if (sentence.at(cut - 1).isHighSurrogate()) --cut;
    }
    return sentence.left(cut).trimmed() + QStringLiteral("…");
}

QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

struct Sentence {
    QString text;
    QString speaker;
};

// The look-behind leaves the end mark with its sentence and needs white space after it, so "3.5"
// stays whole. A speaker holds for one line only: a following line without a prefix has an empty
// speaker.
QList<Sentence> spokenSentences(const QString& text) {
    static const QRegularExpression boundary(QStringLiteral("(?<=[.!?…])\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QList<Sentence> found;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch prefix = turnPrefix().match(line);
        const QString speaker = prefix.captured(1).trimmed();
        for (const QString& piece : line.mid(prefix.capturedEnd()).split(boundary, Qt::SkipEmptyParts)) {
            const QString sentence = piece.trimmed();
            if (!sentence.isEmpty()) found.append({bounded(sentence), speaker});
        }
    }
    return found;
}

// The first few words, without the punctuation that ended the sentence.
QString titleFrom(const QString& sentence) {
    QStringList parts = sentence.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() > titleWords) parts.resize(titleWords);
    QString title = parts.join(u' ');
    // A title made of punctuation alone ends up empty here, which result() answers with its own
    // fallback.
    while (!title.isEmpty() && (title.back().isPunct() || title.back() == u'…'))
        title.chop(1);
    return capitalised(title);
}

// The user's own voice, as the application's plain text names it.
const QString ownerSpeaker = QStringLiteral("Ты");

} // namespace

std::optional<QDate> dueDay(const QString& phrase, const QDate& today) {
    const QString lower = phrase.toLower();
    static const char* const weekdays[] = {"понедельник", "вторник", "сред", "четверг", "пятниц", "суббот", "воскресень"};
    for (int day = 1; day <= 7; ++day)
        if (lower.contains(QString::fromUtf8(weekdays[day - 1]))) {
            // Weekdays count from Monday as 1, as in QDate. On a Thursday (4) "до вторника" (2)
            // gives (2 - 4 + 7) % 7 = 5 days ahead; a phrase naming today's weekday gives 0, which
            // becomes 7.
            const int ahead = (day - today.dayOfWeek() + 7) % 7;
            return today.addDays(ahead == 0 ? 7 : ahead);
        }
    // Must come before the test for "дня": "до завтрашнего дня" contains both words and means
    // tomorrow.
    if (lower.contains(QStringLiteral("завтра"))) return today.addDays(1);
    if (lower.contains(QStringLiteral("дня"))) return today;
    // Wednesday (3) gives two days ahead; on Saturday and Sunday the difference is negative and
    // the answer stays today.
    if (lower.contains(QStringLiteral("недели"))) return today.addDays(std::max(0, 5 - today.dayOfWeek()));
    if (lower.contains(QStringLiteral("месяца"))) return QDate(today.year(), today.month(), today.daysInMonth());
    return std::nullopt;
}

QStringList sentences(const QString& text) {
    QStringList texts;
    for (const Sentence& sentence : spokenSentences(text))
        texts.append(sentence.text);
    return texts;
}

json result(const QString& title, const QString& text, const QDate& today) {
    const QList<Sentence> all = spokenSentences(text);
    json points = json::array();
    json decisions = json::array();
    json tasks = json::array();
    QStringList opening;
    for (const Sentence& sentence : all) {
        const bool decided = decisionWords().match(sentence.text).hasMatch();
        const QRegularExpressionMatch due = dueWords().match(sentence.text);
        // A deadline alone is enough to make a task. A sentence can be both decision and task:
        // "Решили сделать отчёт до пятницы." goes into both lists, and for that reason not into
        // the key points.
        const bool task = due.hasMatch() || taskWords().match(sentence.text).hasMatch();
        // Greetings and one-word answers say nothing about the meeting.
        const bool substantial = wordCount(sentence.text) >= 3;
        if (substantial && opening.size() < 2) opening.append(sentence.text);
        if (decided && decisions.size() < decisionCount) decisions.push_back(sentence.text.toStdString());
        if (task && tasks.size() < taskCount) {
            json item{{"text", sentence.text.toStdString()}};
            // "[00:12] Анна: Я сделаю отчёт" is assigned to "Анна", while "Анна: Нужно сделать
            // отчёт" after the same time mark gets no assignee.
            if (!sentence.speaker.isEmpty() && firstPerson().match(sentence.text).hasMatch())
                item["assignee"] = sentence.speaker == ownerSpeaker ? std::string("я") : sentence.speaker.toStdString();
            if (due.hasMatch()) {
                const QString phrase = due.captured(0).toLower();
                item["due"] = phrase.toStdString();
                if (const auto day = dueDay(phrase, today))
                    item["due_date"] = day->toString(Qt::ISODate).toStdString();
            }
            tasks.push_back(std::move(item));
        }
        if (!decided && !task && substantial && points.size() < keyPointCount)
            points.push_back(sentence.text.toStdString());
    }
    // When no sentence has three words, the first one still serves, so any text with a sentence
    // gets a digest.
    if (opening.isEmpty() && !all.isEmpty()) opening.append(all.first().text);

    QString digest = opening.join(u' ');
    if (!decisions.empty()) {
        const QString decision = QString::fromStdString(decisions.front().get<std::string>());
        // The first decision is added only if the opening sentences do not already hold it, so
        // that the digest does not say it twice.
        if (!opening.contains(decision)) digest += QStringLiteral(" ") + decision;
    }
    QString proposed;
    if (!decisions.empty())
        proposed = titleFrom(QString::fromStdString(decisions.front().get<std::string>()));
    else if (!opening.isEmpty())
        proposed = titleFrom(opening.first());
    // Reached for a text without sentences, or one whose chosen sentence was only punctuation.
    if (proposed.isEmpty()) proposed = title.trimmed();

    // The lists are moved out here, so everything that reads decisions has to come before this
    // point.
    return json{{"summary", digest.trimmed().toStdString()},
                {"title", proposed.toStdString()},
                {"key_points", std::move(points)},
                {"decisions", std::move(decisions)},
                {"action_items", std::move(tasks)}};
}

// Time marks and speaker names in the text count as words too; a text of 10 words with a digest of
// 7 gives 17.
int tokens(const QString& text, const json& result) {
    return int(wordCount(text) + wordCount(QString::fromStdString(result.value("summary", std::string()))));
}

} // namespace sorvel::doubles::SummaryRules

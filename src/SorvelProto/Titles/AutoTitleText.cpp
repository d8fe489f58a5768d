// The title's texts: the local model's answer, its cleaning into a title and the file name a
// title gives, without the exchange, so the parsers' library holds them alone.

#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelStorage/JsonCodec.h"

#include <QSet>

namespace sorvel::proto {
namespace {

// Characters trimmed off a word's ends when judging it, and off the title's ends.
const QString edges = QStringLiteral(",:;-— ");
// Characters trimmed off the answer's ends.
const QString wrappers = QStringLiteral("«»\"'.·-— ");

const QSet<QString>& tails() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"и", "а", "но", "в",   "во",  "на",  "с",   "со",  "по", "для", "от", "до", "за", "из",
              "к", "о", "об", "при", "что", "как", "это", "или", "же", "у",   "не", "-",  ":"})
            set.insert(QString::fromUtf8(word));
        return set;
    }();
    return words;
}

QString trimmedOf(const QString& text, const QString& characters) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && characters.contains(text.at(from)))
        ++from;
    while (to > from && characters.contains(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool isTail(const QString& word) {
    const QString lower = word.toLower();
    return tails().contains(lower) || tails().contains(trimmedOf(lower, edges));
}

QString capitalised(const QString& text) {
    if (text.isEmpty()) return text;
    // A letter outside the basic plane is two code units.
    const qsizetype width = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(width).toUpper() + text.mid(width);
}

} // namespace

AutoTitle::Answer AutoTitle::Answer::decode(const QByteArray& bytes) {
    const nlohmann::json document = json::parse(bytes);
    const auto choices = json::field<nlohmann::json>(document, "choices");
    if (!choices.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("choices")},
                            QStringLiteral("Expected an array"));
    Answer answer;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const QStringList at{QStringLiteral("choices"), QString::number(i)};
        const auto message = json::field<nlohmann::json>(choices[i], "message", at);
        answer.contents.append(
            json::field<QString>(message, "content", at + QStringList{QStringLiteral("message")}));
    }
    return answer;
}

QString AutoTitle::clean(const QString& answer) {
    const QStringList pieces = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString text = pieces.isEmpty() ? answer : pieces.first();
    text = capitalised(trimmedOf(text.trimmed(), wrappers));
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 5);
    while (!words.isEmpty() && isTail(words.last()))
        words.removeLast();
    return trimmedOf(words.join(QLatin1Char(' ')), edges);
}

QString AutoTitle::fileName(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'/')
            name += u'-';
        else if (c.category() == QChar::Other_Control)
            name += u' ';
        else
            name += c;
    }
    return name.simplified();
}

} // namespace sorvel::proto

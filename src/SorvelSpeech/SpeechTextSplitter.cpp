/*
 * Breaks a text down and builds it up again within a weight budget. unitsOf splits lines into
 * sentences, fragmentsOf cuts a sentence that is too heavy into clauses and then words, and pieces
 * joins neighbouring fragments greedily in their original order. Each unit carries the separator
 * that stood for its place in the text, so a line break survives when two lines share a piece. The
 * functions share no state.
 */
#include "SpeechTextSplitter.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace sorvel::speech {
namespace {

struct Unit {
    QString text;
    // What joins it to the text before: "" for the very first, "\n" for a new line's first, " ".
    QString separator;
};

struct Fragment {
    QString text;
    QString separator;
};

// The views point into the caller's text, which must outlive them.
std::vector<QStringView> graphemesOf(QStringView text) {
    std::vector<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    // The finder starts at 0 and returns -1 after the last boundary, which ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        out.push_back(text.mid(start, next - start));
        start = next;
    }
    return out;
}

// Joins a surrogate pair into one code point, so that digits beyond the first Unicode plane are
// recognised as numbers too.
char32_t firstCodePoint(QStringView grapheme) {
    if (grapheme.size() >= 2 && grapheme[0].isHighSurrogate() && grapheme[1].isLowSurrogate())
        return QChar::surrogateToUcs4(grapheme[0], grapheme[1]);
    return grapheme.isEmpty() ? 0 : grapheme[0].unicode();
}

// A cluster of several UTF-16 units never matches, so a mark with a combining character attached
// is not treated as punctuation.
bool isOneOf(QStringView grapheme, QStringView set) {
    return grapheme.size() == 1 && set.contains(grapheme[0]);
}

bool isTerminator(QStringView grapheme) {
    return isOneOf(grapheme, u".!?\u2026");
}

bool isClauseBreak(QStringView grapheme) {
    return isOneOf(grapheme, u",;:\u2014\u2013");
}

// Spaces and tabs; a carriage return left by a Windows line break goes with them.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char('\r') || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.mid(from, to - from).toString();
}

void keepTrimmed(QStringList& into, QStringView text) {
    const QString trimmed = trimmedBlanks(text);
    if (!trimmed.isEmpty()) into.append(trimmed);
}

QStringList sentencesOf(QStringView line) {
    QStringList sentences;
    const std::vector<QStringView> characters = graphemesOf(line);
    QString current;
    for (size_t i = 0; i < characters.size(); ++i) {
        current += characters[i];
        const bool last = i + 1 == characters.size();
        // A terminator ends the sentence only before white space or at the end of the line. "3.5"
        // therefore stays whole, and "Да?!" ends after the second mark.
        if (isTerminator(characters[i]) && (last || characters[i + 1][0].isSpace())) {
            keepTrimmed(sentences, current);
            current.clear();
        }
    }
    // Text after the last terminator still counts as a sentence.
    keepTrimmed(sentences, current);
    return sentences;
}

std::vector<Unit> unitsOf(const QString& text) {
    std::vector<Unit> units;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QString trimmed = trimmedBlanks(line);
        if (trimmed.isEmpty()) continue;
        bool firstOfLine = true;
        for (QString& sentence : sentencesOf(trimmed)) {
            // Testing units rather than the line number keeps the first separator empty even when
            // the text opens with blank lines.
            QString separator = firstOfLine ? (units.empty() ? QString() : QStringLiteral("\n")) : QStringLiteral(" ");
            units.push_back({std::move(sentence), std::move(separator)});
            firstOfLine = false;
        }
    }
    return units;
}

// Joins neighbours with a blank while the pair, with its blank, still fits.
QStringList merged(const QStringList& parts, int budget) {
    QStringList out;
    for (const QString& part : parts) {
        if (!out.isEmpty() && SpeechTextSplitter::weight(out.last()) + SpeechTextSplitter::weight(part) + 1 <= budget)
            out.last() += QLatin1Char(' ') + part;
        else
            out.append(part);
    }
    return out;
}

QStringList clausesOf(const QString& sentence) {
    QStringList parts;
    QString current;
    for (const QStringView character : graphemesOf(sentence)) {
        current += character;
        if (isClauseBreak(character)) {
            keepTrimmed(parts, current);
            current.clear();
        }
    }
    keepTrimmed(parts, current);
    return parts;
}

// Tries the coarsest cut first: the whole sentence, then merged clauses, then merged words for a
// clause still too heavy. A single word above the budget is not cut, so a fragment can exceed it.
std::vector<Fragment> fragmentsOf(const Unit& unit, int budget) {
    QStringList texts;
    if (SpeechTextSplitter::weight(unit.text) <= budget) {
        texts.append(unit.text);
    } else {
        for (const QString& part : merged(clausesOf(unit.text), budget)) {
            if (SpeechTextSplitter::weight(part) <= budget)
                texts.append(part);
            else
                texts.append(merged(part.split(QLatin1Char(' '), Qt::SkipEmptyParts), budget));
        }
    }
    std::vector<Fragment> fragments;
    // The first fragment inherits the sentence's separator; later ones continue the same sentence
    // and take a blank.
    for (QString& text : texts)
        fragments.push_back({std::move(text), fragments.empty() ? unit.separator : QStringLiteral(" ")});
    return fragments;
}

} // namespace

int SpeechTextSplitter::weight(QStringView text) {
    int total = 0;
    // "В 12" weighs 1 + 1 + 7 + 7 = 16.
    for (const QStringView character : graphemesOf(text))
        total += QChar::isNumber(firstCodePoint(character)) ? 7 : 1;
    return total;
}

QStringList SpeechTextSplitter::pieces(const QString& text, int budget) {
    QStringList out;
    for (const Unit& unit : unitsOf(text)) {
        // "Привет." weighs 7 and "Как дела?" 9, so together they need 7 + 9 + 1 = 17: a budget of
        // 17 gives one piece, 16 gives two. A fragment that opens a new piece loses its separator.
        for (const Fragment& fragment : fragmentsOf(unit, budget)) {
            // The joining blank or line break counts as one whatever it is.
            if (!out.isEmpty() && weight(out.last()) + weight(fragment.text) + 1 <= budget)
                out.last() += fragment.separator + fragment.text;
            else
                out.append(fragment.text);
        }
    }
    return out;
}

} // namespace sorvel::speech

#include "SorvelProto/Library/Graphemes.h"

#include <QTextBoundaryFinder>

namespace sorvel::proto::Graphemes {

int count(const QString& text) {
    // Plain ASCII without carriage returns has one character per code unit; most lines of a
    // transcript are Cyrillic, which takes the same shortcut unless it carries combining marks.
    bool simple = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || (u >= 0x0300 && u < 0x0370) || (u >= 0x0483 && u < 0x048A) || u >= 0x0590) {
            simple = false;
            break;
        }
    }
    if (simple) return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int result = 0;
    while (finder.toNextBoundary() > 0)
        ++result;
    return result;
}

QList<qsizetype> boundaries(const QString& text) {
    QList<qsizetype> result{0};
    if (text.isEmpty()) return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    while ((at = finder.toNextBoundary()) > 0)
        result.append(at);
    return result;
}

QString prefix(const QString& text, int count) {
    // No text has fewer code units than characters.
    if (text.size() <= count) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        at = next;
    }
    return text.left(at);
}

} // namespace sorvel::proto::Graphemes

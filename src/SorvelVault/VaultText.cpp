/*
 * Measures and moves through text by grapheme boundaries, so a letter and its combining marks
 * count as one and are not cut apart.
 */
#include "VaultText.h"

#include <QTextBoundaryFinder>

namespace sorvel::vault::VaultText {

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype graphemeStep(const QString& text, qsizetype position, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (count < 0) {
        // This first move is not counted: in "xe" plus U+0301, position 2 with count -1 goes to 1,
        // then to 0.
        if (!finder.isAtBoundary() && finder.toPreviousBoundary() < 0) return 0;
        for (; count < 0; ++count)
            if (finder.toPreviousBoundary() < 0) return 0;
    } else {
        if (!finder.isAtBoundary() && finder.toNextBoundary() < 0) return text.size();
        for (; count > 0; --count)
            if (finder.toNextBoundary() < 0) return text.size();
    }
    return finder.position();
}

} // namespace sorvel::vault::VaultText

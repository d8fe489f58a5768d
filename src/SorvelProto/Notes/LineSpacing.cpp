#include "Notes/LineSpacing.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace sorvel::proto {

LineSpacing::LineSpacing(QObject* parent)
    : QObject(parent) {}

void LineSpacing::setDocument(QQuickTextDocument* document) {
    if (m_document == document) return;
    QObject::disconnect(m_watch);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    if (m_text)
        m_watch = connect(m_text, &QTextDocument::contentsChange, this,
                          [this](int from, int, int added) { reapply(from, added); });
    reapply(0, -1);
    Q_EMIT documentChanged();
}

void LineSpacing::setSpacing(qreal spacing) {
    if (qFuzzyCompare(m_spacing, spacing)) return;
    m_spacing = spacing;
    reapply(0, -1);
    Q_EMIT spacingChanged();
}

void LineSpacing::reapply(int from, int length) {
    if (!m_text || m_applying) return;
    m_applying = true;
    apply(*m_text, m_spacing, from, length);
    m_applying = false;
}

void LineSpacing::apply(QTextDocument& document, qreal spacing, int from, int length) {
    const int end = length < 0 ? document.characterCount() : from + length;
    QTextCursor cursor(&document);
    // A fresh text (nothing to undo yet) takes the format outside the undo history.
    const bool fresh = document.isUndoRedoEnabled() && document.availableUndoSteps() == 0;
    if (fresh) document.setUndoRedoEnabled(false);
    bool joined = false;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= end; block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && qFuzzyCompare(format.lineHeight(), spacing))
            continue;
        if (!joined) {
            // Part of the edit that made the block: one undo takes both back.
            if (fresh || document.availableUndoSteps() == 0) cursor.beginEditBlock();
            else cursor.joinPreviousEditBlock();
            joined = true;
        }
        format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (joined) cursor.endEditBlock();
    if (fresh) document.setUndoRedoEnabled(true);
}

} // namespace sorvel::proto

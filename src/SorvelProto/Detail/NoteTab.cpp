#include "NoteTab.h"

#include "RecordNotes.h"

#include "SorvelProto/Journal/Trace.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace sorvel::proto {

NoteTab::NoteTab(QObject* parent)
    : QObject(parent) {}

QString NoteTab::shown(int item) {
    RecordNotes& notes = RecordNotes::shared();
    notes.refresh(item);
    const QString note = notes.note(item);
    Trace::write(Trace::Kind::state, QStringLiteral("вкладка «Заметка»: содержимое построено"));
    Trace::clearBusy();
    return note;
}

void NoteTab::setDocument(QQuickTextDocument* document) {
    if (m_document == document) return;
    if (m_document && m_document->textDocument()) m_document->textDocument()->disconnect(this);
    m_document = document;
    if (QTextDocument* text = document ? document->textDocument() : nullptr) {
        spaceLines(*text);
        connect(text, &QTextDocument::contentsChanged, this, [this, text] {
            if (m_spacing) return;
            m_spacing = true;
            spaceLines(*text);
            m_spacing = false;
        });
    }
    Q_EMIT documentChanged();
}

void NoteTab::spaceLines(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == lineSpacing)
            continue;
        QTextBlockFormat spaced;
        spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(block);
        // Part of the edit that made the block, so an undo does not stop at the spacing.
        cursor.joinPreviousEditBlock();
        cursor.mergeBlockFormat(spaced);
        cursor.endEditBlock();
    }
}

} // namespace sorvel::proto

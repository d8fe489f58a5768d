#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>


namespace sorvel::proto {

// Extra space between the lines of a text item's document, which Qt Quick's TextArea has no
// property for: every block gets a block format with that line distance, including blocks the
// user adds later. The change is folded into the edit that made the block, so undo never stops
// on a bare format step. Main thread.
class LineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // Points added between two lines.
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit LineSpacing(QObject* parent = nullptr);

    [[nodiscard]] QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // Sets the distance on every block from `from` over `length` characters whose format lacks it.
    static void apply(QTextDocument& document, qreal spacing, int from = 0, int length = -1);

Q_SIGNALS:
    void documentChanged();
    void spacingChanged();

private:
    void reapply(int from, int length);

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QMetaObject::Connection m_watch;
    qreal m_spacing = 0;
    bool m_applying = false;
};

} // namespace sorvel::proto

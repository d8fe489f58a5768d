#pragma once

#include <QObject>
#include <QQuickTextDocument>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace sorvel::proto {

// What the record note tab (NoteBody.qml) needs beyond QML: the note as the tab shows it, read
// fresh from the notes folder each time the tab comes on screen, and the editor's line spacing.
class NoteTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The editor's document: every block of it gets 6 px between lines.
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)

public:
    static constexpr double lineSpacing = 6;

    explicit NoteTab(QObject* parent = nullptr);

    // The tab came on screen for the record, or the record changed under it: reads the record's
    // mirrored file back when it changed outside, returns its note ("" when none), writes the
    // journal line "вкладка «Заметка»: содержимое построено" and marks the journal's busy label
    // idle.
    Q_INVOKABLE QString shown(int item);

    [[nodiscard]] QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    // Gives every block of the document the tab's line spacing.
    static void spaceLines(QTextDocument& document);

Q_SIGNALS:
    void documentChanged();

private:
    QPointer<QQuickTextDocument> m_document;
    bool m_spacing = false;
};

} // namespace sorvel::proto

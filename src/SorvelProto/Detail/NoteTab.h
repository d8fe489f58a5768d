#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace sorvel::proto {

// What the record note tab (NoteBody.qml) needs beyond QML: the note as the tab shows it, read
// fresh from the notes folder each time the tab comes on screen and whenever its file changes
// while the tab is on screen, and the editor's line spacing.
class NoteTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The editor's document: every block of it gets 6 px between lines.
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // The record shown.
    Q_PROPERTY(int item READ item WRITE setItem NOTIFY itemChanged)
    // What the conflict bar says while the record's file waits for the person's choice; else empty.
    Q_PROPERTY(QString conflict READ conflict NOTIFY conflictChanged)
    // The tab is on screen: the record's mirrored file is watched, and an outside edit is read
    // back as it lands (taken in while nothing was typed here since, else the choice is raised).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    static constexpr double lineSpacing = 6;

    explicit NoteTab(QObject* parent = nullptr);

    // The bar's words for a conflict over that file.
    static QString conflictText(const QString& file, bool readable);

    // The tab came on screen for the record, or the record changed under it: reads the record's
    // mirrored file back when it changed outside, returns its note ("" when none), writes the
    // journal line "вкладка «Заметка»: содержимое построено" and marks the journal's busy label
    // idle.
    Q_INVOKABLE QString shown(int item);

    [[nodiscard]] QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    [[nodiscard]] int item() const { return m_item; }
    void setItem(int item);
    [[nodiscard]] QString conflict() const;
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    // The conflict bar's two choices for the record shown.
    Q_INVOKABLE void keepTheirs();
    Q_INVOKABLE void keepMine();
    // Gives every block of the document the tab's line spacing.
    static void spaceLines(QTextDocument& document);

Q_SIGNALS:
    void documentChanged();
    void itemChanged();
    void conflictChanged();
    void activeChanged();
    // The store took the record's note from its file: the editor shows it anew.
    void replaced();

private:
    // Watches the record's file and its folder (an editor that saves by a rename replaces the
    // file the watch was on) while the tab is active, and reads the file back once a watch begins.
    void watch();

    QPointer<QQuickTextDocument> m_document;
    QFileSystemWatcher m_watcher;
    // Changes come in bursts (a temporary, a rename): one read-back after them.
    QTimer m_readBack;
    bool m_active = false;
    int m_item = -1;
    bool m_spacing = false;
};

} // namespace sorvel::proto

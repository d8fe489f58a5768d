/*
 * Ties the note editor to the shared note store for one record at a time. While the tab is active,
 * file system events on the note's file and folder start a short timer, whose timeout has the
 * store re-read the file and then renews the watch. The store answers through signals, which are
 * passed on only for the record shown. Apart from that, each change of the attached document
 * triggers a pass that gives new blocks the line spacing.
 */
#include "NoteTab.h"

#include "RecordNotes.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelVault/VaultNode.h"

#include <QFileInfo>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace sorvel::proto {

NoteTab::NoteTab(QObject* parent)
    : QObject(parent) {
    RecordNotes& notes = RecordNotes::shared();
    connect(&notes, &RecordNotes::conflictChanged, this, [this](qint64 item) {
        if (item == m_item) Q_EMIT conflictChanged();
    });
    connect(&notes, &RecordNotes::replacedFromFile, this, [this](qint64 item) {
        if (item == m_item) Q_EMIT replaced();
    });
    // A first mirror gives the record its file: watched from then on.
    connect(&notes, &RecordNotes::fileChanged, this, [this](qint64 item) {
        if (item == m_item) watch();
    });
    // Each event restarts the wait: events at 0, 50 and 120 ms give one read-back, at about 270
    // ms.
    m_readBack.setSingleShot(true);
    m_readBack.setInterval(150);
    connect(&m_readBack, &QTimer::timeout, this, [this] {
        // Deactivating the tab does not stop a timer already running, so a late timeout is dropped
        // here.
        if (!m_active) return;
        RecordNotes::shared().refresh(m_item);
        // A file replaced by a rename drops out of the watcher, so its path is added again here.
        watch();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_readBack, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_readBack, qOverload<>(&QTimer::start));
}

void NoteTab::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    watch();
    Q_EMIT activeChanged();
}

void NoteTab::watch() {
    const auto file = m_active ? RecordNotes::shared().fileOf(m_item) : std::nullopt;
    QStringList wanted;
    if (file) wanted = {*file, QFileInfo(*file).absolutePath()};
    QStringList watched = m_watcher.files() + m_watcher.directories();
    watched.sort();
    QStringList present;
    // A path that does not exist cannot be watched; while the file is gone, its folder still
    // reports its return.
    for (const QString& path : std::as_const(wanted))
        if (QFileInfo::exists(path)) present.append(path);
    present.sort();
    // Both lists are sorted, so order does not matter. Stopping on equality also ends the cycle of
    // read-back, watch and read-back.
    if (watched == present) return;
    if (!watched.isEmpty()) m_watcher.removePaths(watched);
    // A change made before the watch began (the file is another program's the moment it is on
    // disk, before the store is done with it) raises no event: one read-back after it. Not after
    // a watch that failed, which the next read-back would try again, and again.
    if (!present.isEmpty() && m_watcher.addPaths(present).isEmpty()) m_readBack.start();
}

QString NoteTab::conflictText(const QString& file, bool readable) {
    const QString name = QStringLiteral("«") + vault::lastPathComponent(file) + QStringLiteral("»");
    return readable ? QStringLiteral("Заметку изменили в другой программе, а здесь её тоже правили. Файл ") + name +
                          QStringLiteral(" оставлен как есть, пока не решишь, чью версию оставить.")
                    : QStringLiteral("Заметку изменили в другой программе, и файл ") + name +
                          QStringLiteral(" больше не читается как текст. Он оставлен как есть, пока не решишь, чью "
                                         "версию оставить.");
}

void NoteTab::setItem(int item) {
    if (item == m_item) return;
    m_item = item;
    watch();
    Q_EMIT itemChanged();
    Q_EMIT conflictChanged();
}

QString NoteTab::conflict() const {
    const auto waiting = RecordNotes::shared().conflict(m_item);
    return waiting ? conflictText(waiting->file, waiting->readable) : QString();
}

void NoteTab::keepTheirs() {
    RecordNotes::shared().keepTheirs(m_item);
}

void NoteTab::keepMine() {
    RecordNotes::shared().keepMine(m_item);
}

QString NoteTab::shown(int item) {
    RecordNotes& notes = RecordNotes::shared();
    // Comes before the note is read, since it may replace the stored note with the file's text.
    notes.refresh(item);
    const QString note = notes.note(item);
    Trace::write(Trace::Kind::state, QStringLiteral("вкладка «Заметка»: содержимое построено"));
    return note;
}

void NoteTab::setDocument(QQuickTextDocument* document) {
    if (m_document == document) return;
    // Without this the previous document, if it still exists, would go on being spaced on its
    // edits.
    if (m_document && m_document->textDocument()) m_document->textDocument()->disconnect(this);
    m_document = document;
    if (QTextDocument* text = document ? document->textDocument() : nullptr) {
        spaceLines(*text);
        connect(text, &QTextDocument::contentsChanged, this, [this, text] {
            // Setting a block format itself changes the contents, so the flag keeps the pass from
            // re-entering itself.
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
        // Blocks already spaced are left alone, so a pass with nothing to do adds no edit.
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

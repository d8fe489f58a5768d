/*
 * Finds the file and folder lists of a dialog by their object names and overwrites the date and
 * size labels of their rows. follow() marks each list it takes, rewrites the rows already there
 * and repeats this whenever the list's content item gains or loses children. Both passes are put
 * off to the event loop, so a row's own bindings have set its labels by then.
 */
#include "Processing/DialogRows.h"

#include "Processing/OpenPanel.h"

#include <QDateTime>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace sorvel::proto::DialogRows {

namespace {

// Kept as a dynamic property on the list itself, so a second follow() on the same window doesn't
// connect it twice.
constexpr const char* followedMark = "sorvelRowsFollowed";

void collectLists(QQuickItem* from, QList<QQuickItem*>& into) {
    if (!from) return;
    const QString name = from->objectName();
    if (name == QLatin1String("fileDialogListView") || name == QLatin1String("folderDialogListView")) into.append(from);
    for (QQuickItem* child : from->childItems()) collectLists(child, into);
}

// Depth first in child order, a parent before its descendants; rewrite() relies on this order to
// tell the labels apart.
void collectTexts(QQuickItem* from, QList<QQuickItem*>& into) {
    for (QQuickItem* child : from->childItems()) {
        if (child->inherits("QQuickText")) into.append(child);
        collectTexts(child, into);
    }
}

// A row's labels in order: its name, then (for files) the size, and the date at the end.
void rewrite(QQuickItem* row) {
    QList<QQuickItem*> labels;
    collectTexts(row, labels);
    const QString name = row->property("fileName").toString();
    // The name label is known by its text. Once it is out, the last label is the date and the
    // first one left is the size.
    labels.removeIf([&](QQuickItem* label) { return label->property("text").toString() == name; });
    if (labels.isEmpty()) return;
    QQmlProperty::write(labels.takeLast(), QStringLiteral("text"),
                        OpenPanel::dateText(row->property("fileModified").toDateTime()));
    // A single label besides the name is taken as the date, and no size is written.
    if (labels.isEmpty()) return;
    const bool folder = row->property("fileIsDir").toBool();
    QQmlProperty::write(labels.constFirst(), QStringLiteral("text"),
                        folder ? QString() : OpenPanel::sizeText(row->property("fileSize").toLongLong()));
}

void rewriteRows(QQuickItem* rows) {
    for (QQuickItem* row : rows->childItems())
        if (row->property("fileModified").isValid()) rewrite(row);
}

} // namespace

void follow(QQuickWindow* window) {
    if (!window) return;
    QList<QQuickItem*> lists;
    collectLists(window->contentItem(), lists);
    for (QQuickItem* list : lists) {
        if (list->property(followedMark).toBool()) continue;
        list->setProperty(followedMark, true);
        auto* rows = list->property("contentItem").value<QQuickItem*>();
        if (!rows) continue;
        // A new row's labels get their own texts once it is made whole: rewritten just after.
        const auto later = [guard = QPointer<QQuickItem>(rows)] {
            // The content item is also the timer's context, so a pass still waiting is dropped
            // when the list goes away.
            QTimer::singleShot(0, guard, [guard] {
                if (guard) rewriteRows(guard);
            });
        };
        QObject::connect(rows, &QQuickItem::childrenChanged, rows, later);
        later();
    }
}

} // namespace sorvel::proto::DialogRows

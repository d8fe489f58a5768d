#pragma once

#include "Notes/NoteNode.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class NotesState;

// The notes tree column's list: one section per top-level folder in tree order, then the notes
// lying directly in the notes folder, each keyed by its header's URL (the folder's, the notes
// folder's for the last). An open section lists its notes; a closed or empty one holds a single
// row of no height, so that the list still draws its header. Main thread.
class NotesTreeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // Grows on every change of the sections, so bindings over header() are read again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "note" or "spacer"
        SectionRole,
        URLRole,
        NameRole,
        IconRole,
        KindTextRole,
        TimeRole,
        SizeRole,
    };

    explicit NotesTreeModel(QObject* parent = nullptr);
    NotesTreeModel(NotesState& notes, QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int revision() const { return m_revision; }
    // A section's header: {name (in capitals), count, open, target (the folder a drop moves
    // into, empty for the notes folder's own section)}.
    Q_INVOKABLE QVariantMap header(const QString& section) const;
    // The section keys in order.
    Q_INVOKABLE QStringList sections() const;

Q_SIGNALS:
    void revisionChanged();

private:
    struct Section {
        QString key;
        std::optional<NoteNode> folder;
        QList<NoteNode> notes;
    };
    struct Row {
        int section = 0;
        std::optional<NoteNode> note;
    };

    void rebuild();

    QPointer<NotesState> m_notes;
    QList<Section> m_sections;
    QList<Row> m_rows;
    int m_revision = 0;
};

} // namespace sorvel::proto

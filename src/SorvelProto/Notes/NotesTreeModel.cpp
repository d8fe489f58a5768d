#include "Notes/NotesTreeModel.h"

#include "Notes/NoteRowRules.h"
#include "Notes/NotesState.h"

namespace sorvel::proto {

NotesTreeModel::NotesTreeModel(QObject* parent)
    : NotesTreeModel(NotesState::shared(), parent) {}

NotesTreeModel::NotesTreeModel(NotesState& notes, QObject* parent)
    : QAbstractListModel(parent)
    , m_notes(&notes) {
    connect(&notes, &NotesState::notesChanged, this, &NotesTreeModel::rebuild);
    connect(&notes, &NotesState::expandedChanged, this, &NotesTreeModel::rebuild);
    rebuild();
}

void NotesTreeModel::rebuild() {
    if (!m_notes) return;
    QList<Section> sections;
    QList<Row> rows;
    for (const NoteNode& folder : m_notes->folders()) sections.append({folder.url, folder, m_notes->notes(folder)});
    sections.append({m_notes->rootURL(), std::nullopt, m_notes->notes(std::nullopt)});
    for (int at = 0; at < sections.size(); ++at) {
        const Section& section = sections.at(at);
        if (!m_notes->expanded().contains(section.key) || section.notes.isEmpty()) {
            rows.append({at, std::nullopt});
            continue;
        }
        for (const NoteNode& note : section.notes) rows.append({at, note});
    }
    // The same rows in the same places (a save changed a time or a size): the list keeps its
    // scroll position, its rows and their open strips.
    const auto sameShape = [&] {
        if (rows.size() != m_rows.size() || sections.size() != m_sections.size()) return false;
        for (int at = 0; at < sections.size(); ++at)
            if (sections.at(at).key != m_sections.at(at).key) return false;
        for (int at = 0; at < rows.size(); ++at) {
            const Row& now = rows.at(at);
            const Row& was = m_rows.at(at);
            if (now.section != was.section || now.note.has_value() != was.note.has_value()) return false;
            if (now.note && now.note->url != was.note->url) return false;
        }
        return true;
    };
    if (sameShape()) {
        m_sections = std::move(sections);
        m_rows = std::move(rows);
        if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_sections = std::move(sections);
        m_rows = std::move(rows);
        endResetModel();
    }
    ++m_revision;
    Q_EMIT revisionChanged();
}

int NotesTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant NotesTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows.at(index.row());
    const Section& section = m_sections.at(row.section);
    if (role == SectionRole) return section.key;
    if (role == KindRole) return row.note ? QStringLiteral("note") : QStringLiteral("spacer");
    if (!row.note) return QString();
    const NoteNode& note = *row.note;
    switch (role) {
    case URLRole: return note.url;
    case NameRole: return note.name;
    case IconRole: return NoteRowRules::kindIcon(note.url);
    case KindTextRole: return NoteRowRules::kindText(note.url);
    case TimeRole: return note.edited();
    case SizeRole: return NoteRowRules::sizeText(note.bytes);
    default: return {};
    }
}

QHash<int, QByteArray> NotesTreeModel::roleNames() const {
    return {{KindRole, "kind"},   {SectionRole, "section"}, {URLRole, "url"},   {NameRole, "name"},
            {IconRole, "icon"},   {KindTextRole, "kindText"}, {TimeRole, "time"}, {SizeRole, "size"}};
}

QVariantMap NotesTreeModel::header(const QString& key) const {
    for (const Section& section : m_sections) {
        if (section.key != key) continue;
        const QString name = section.folder ? section.folder->name : QStringLiteral("Без папки");
        return {{QStringLiteral("name"), name.toUpper()},
                {QStringLiteral("count"), static_cast<int>(section.notes.size())},
                {QStringLiteral("open"), m_notes && m_notes->expanded().contains(key)},
                {QStringLiteral("target"), section.folder ? section.folder->url : QString()}};
    }
    return {};
}

QStringList NotesTreeModel::sections() const {
    QStringList out;
    for (const Section& section : m_sections) out.append(section.key);
    return out;
}

} // namespace sorvel::proto

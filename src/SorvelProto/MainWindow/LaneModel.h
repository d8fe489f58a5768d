#pragma once

#include "Library/Item.h"
#include "MainWindow/LaneViewRules.h"
#include "Notes/NoteNode.h"
#include "RootState/AppState.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace sorvel::proto {

class Library;
class NotesState;
class RecordingState;
class SmoothScrollTicker;

// The record lane as its QML binds it: which content it shows, the rows of its list under their
// day headers (the favourite notes last, under "Заметки"), the record button's face, and the
// lane's commands. Rows keep their delegates when only the selection or a status changes. Made
// with the lane and gone with it. Main thread only.
class LaneModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // "skeleton", "list", "noResults", "emptyLibrary", "noFilterResults".
    Q_PROPERTY(QString content READ contentName NOTIFY contentChanged)
    // "idle", "starting", "recording", with its title and whether the dot is the accent.
    Q_PROPERTY(QString recordState READ recordState NOTIFY recordChanged)
    Q_PROPERTY(QString recordTitle READ recordTitle NOTIFY recordChanged)
    Q_PROPERTY(bool recordAccentDot READ recordAccentDot NOTIFY recordChanged)
    // The skeleton's rows: {pips, firstBar} each.
    Q_PROPERTY(QVariantList skeleton READ skeletonRows CONSTANT)
    Q_PROPERTY(QString noResultsText READ noResultsText NOTIFY contentChanged)

public:
    enum Role {
        RowKindRole = Qt::UserRole + 1, // "record" or "note"
        SectionRole,
        ItemIDRole,
        KindRole,
        TitleRole,
        SubtitleRole,
        WhenRole,
        DurationRole,
        SymbolRole, // empty when the row draws pips
        SharesRole, // {color, weight}
        ParticipantsRole, // {name, percent, color}
        HintRole,
        MadeGlyphRole,
        SelectedRole,
        NoteURLRole,
        RetryRole, // the status line's "повторить" transcribes the record again
    };

    explicit LaneModel(QObject* parent = nullptr);
    LaneModel(AppState& app, Library& library, NotesState& notes, RecordingState& recorder,
              QObject* parent = nullptr);
    ~LaneModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] LaneViewRules::Content content() const { return m_content; }
    [[nodiscard]] QString contentName() const { return LaneViewRules::caseName(m_content); }
    [[nodiscard]] QString recordState() const;
    [[nodiscard]] QString recordTitle() const { return m_record.title; }
    [[nodiscard]] bool recordAccentDot() const { return m_record.accentDot; }
    [[nodiscard]] QVariantList skeletonRows() const;
    [[nodiscard]] QString noResultsText() const;

    // A record row's click: a selected row does nothing, another opens under the current filter.
    Q_INVOKABLE void open(int row);
    // A favourite note's click: the note opens in its editor on the library screen.
    Q_INVOKABLE void openNote(int row);
    // The row's disclosure was flipped.
    Q_INVOKABLE void disclosed();
    Q_INVOKABLE void requestDelete(int row);
    // A failed record's "повторить": transcribes it again and opens it once that has started.
    Q_INVOKABLE void retranscribe(int row);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void resetFilter();
    Q_INVOKABLE void retry();
    // The list's vertical offset moved: soft scroll clicks.
    Q_INVOKABLE void scrolled(double from, double to);

Q_SIGNALS:
    void contentChanged();
    void recordChanged();

private:
    struct Row {
        bool note = false;
        QString section;
        Item item;
        NoteNode node;
        std::optional<QString> subtitle;
        bool retry = false;
        std::optional<QString> madeGlyph;
        bool selected = false;
        // Rows with the same key are the same delegate.
        [[nodiscard]] QString key() const;
        // The key and section match: follow() would keep this delegate.
        [[nodiscard]] bool sameDelegate(const Row& other) const;
        friend bool operator==(const Row&, const Row&) = default;
    };
    // Brings the rows to these with row inserts, removals and changes: a new record or a step of
    // one redraws its own rows, never the whole list.
    void update(const QList<Row>& rows);
    void rebuild();
    void rebuildRecord();
    [[nodiscard]] const Row* rowAt(int row) const;

    AppState& m_app;
    Library& m_library;
    NotesState& m_notes;
    RecordingState& m_recorder;
    std::unique_ptr<SmoothScrollTicker> m_ticker;
    QList<Row> m_rows;
    LaneViewRules::Content m_content = LaneViewRules::Content::list;
    LaneViewRules::RecordFace m_record;
};

} // namespace sorvel::proto

#pragma once

#include "SorvelProto/Detail/TranscriptRules.h"
#include "SorvelProto/Library/Turn.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class Library;
class Playback;

// The transcript tab's rows, one per turn of the record, with what each row shows: speaker,
// role, important chip, text, time, spoken span. Rows keep their place: while the record plays
// only the rows that stop or start being spoken signal, and a rebuild over the same turns signals
// only the rows that changed, so delegates (and a naming popover open on one) survive. Main thread.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemID READ itemID WRITE setItemID NOTIFY itemIDChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The row being spoken, -1 for none.
    Q_PROPERTY(int speaking READ speaking NOTIFY speakingChanged)
    // Turn clicks and time buttons act: the player holds this record.
    Q_PROPERTY(bool playerHolds READ playerHolds NOTIFY playerChanged)
    Q_PROPERTY(bool playerReady READ playerReady NOTIFY playerChanged)
    // Why a record without turns has none: symbol, title, sentence.
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY droppedChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY droppedChanged)
    Q_PROPERTY(QString emptySentence READ emptySentence NOTIFY droppedChanged)
    // The two blocks of dropped fragments: {label, content, struck, start, clock} each.
    Q_PROPERTY(QVariantList invented READ inventedRows NOTIFY droppedChanged)
    Q_PROPERTY(QVariantList withoutText READ withoutTextRows NOTIFY droppedChanged)
    // Rises whenever a row's text, span or screenshots may have changed, so views asking
    // wordAt(), highlightedText() or shotsOf() ask again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role {
        TurnIDRole = Qt::UserRole + 1,
        VoiceIDRole,
        VoiceNameRole,
        VoiceColorRole,
        VoiceRole,
        TextRole,
        TimeRole,
        StartRole,
        EndRole,
        ImportantRole,
        ImportantAtRole,
        RoleCaptionRole,
        PlayingRole,
        // The id of the person bound to the turn's voice, "" for none.
        PersonRole,
    };

    explicit TranscriptModel(QObject* parent = nullptr);
    TranscriptModel(Library& library, Playback& playback, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int itemID() const { return m_itemID; }
    void setItemID(int id);
    [[nodiscard]] int count() const { return int(m_turns.size()); }
    [[nodiscard]] int speaking() const { return m_prepared.speaking.value_or(-1); }
    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] bool playerHolds() const;
    [[nodiscard]] bool playerReady() const;
    [[nodiscard]] QString emptySymbol() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptySentence() const;
    [[nodiscard]] QVariantList inventedRows() const;
    [[nodiscard]] QVariantList withoutTextRows() const;
    [[nodiscard]] const TranscriptRules::Prepared& prepared() const { return m_prepared; }
    [[nodiscard]] const QList<Turn>& turns() const { return m_turns; }

    // The word of the row's text spoken at the position, -1 when the row is not spoken.
    Q_INVOKABLE int wordAt(int row, double position) const;
    // The row's text with that word highlighted, escaped (see DetailRules::highlighted).
    Q_INVOKABLE QString highlightedText(int row, int word, const QString& ink, const QString& accent,
                                        const QString& dim) const;
    // The row's turn played from its start (text click), or from its time (time button); only
    // while the player holds this record.
    Q_INVOKABLE void playFromText(int row);
    Q_INVOKABLE void playFromTime(int row);
    // A fragment's six-second preview.
    Q_INVOKABLE void preview(double start);
    // The screenshots taken in the row's stretch of the recording ({second, path, clock}).
    Q_INVOKABLE QVariantList shotsOf(int row) const;

    // Rebuilds from the library: same turns keep their rows.
    void rebuild();

Q_SIGNALS:
    void itemIDChanged();
    void countChanged();
    void speakingChanged();
    void playerChanged();
    void droppedChanged();
    void revisionChanged();

private:
    struct Row;
    void connectSources();
    void positionMoved();
    void playerMoved();
    void rebuildRows();
    [[nodiscard]] Row row(int index) const;
    [[nodiscard]] QString displayName(const Turn& turn) const;
    [[nodiscard]] QString personOf(const Turn& turn) const;
    [[nodiscard]] TranscriptRules::Sources sources() const;
    void setSpeaking(std::optional<int> speaking);
    void raiseRevision();
    static QVariantList droppedRows(const QList<TranscriptRules::Dropped>& segments);

    Library& m_library;
    Playback& m_playback;
    int m_itemID = 0;
    int m_revision = 0;
    bool m_storedTurns = false;
    QList<Turn> m_turns;
    QList<QString> m_names;
    QList<QString> m_persons;
    QList<QString> m_texts;
    TranscriptRules::Prepared m_prepared;
    QList<TranscriptRules::Dropped> m_dropped;
    TranscriptRules::EmptyCause m_cause = TranscriptRules::EmptyCause::noSpeech;
};

} // namespace sorvel::proto

#pragma once

#include "Library/LibraryHooks.h"
#include "Library/Voice.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// What one row of the speakers tab shows, computed by the tab's state.
struct SpeakerRow {
    Voice voice;
    QString subtitle;
    double sampleAt = 0;
    bool automatic = true;
    std::optional<Person> person;
    // The person's role in the record's project; empty for none or an automatic name.
    QString roleLine;
    bool remembered = false;
    bool messy = false;
    // "Похоже, это …"; empty without a suggestion.
    QString guessLine;

    friend bool operator==(const SpeakerRow&, const SpeakerRow&) = default;
};

// The tab's rows keyed by voice id: an evaluation moves, inserts, removes and changes rows in
// place, so the list never resets under the user.
class SpeakerRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        VoiceIDRole = Qt::UserRole + 1,
        NameRole,
        ColorRole,
        SubtitleRole,
        AutomaticRole,
        PersonRole,
        RoleLineRole,
        RememberedRole,
        MessyRole,
        GuessLineRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<SpeakerRow>& rows() const { return m_rows; }
    void update(const QList<SpeakerRow>& rows);

private:
    QList<SpeakerRow> m_rows;
};

} // namespace sorvel::proto

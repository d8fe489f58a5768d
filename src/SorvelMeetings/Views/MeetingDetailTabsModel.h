#pragma once

#include "MeetingsShellModel.h"

#include "SorvelMeetings/MeetingSpeakerDirectory.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::meetings {

// What an open meeting's tabs draw, read afresh from the shell's list store and its transcript
// player: the tab row, the turns with the playing one, the people, the summary and the tasks.
// Play, preview and the turn clicks are offered only while the player holds the opened meeting's
// recording.
class MeetingDetailTabsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sorvel::meetings::MeetingsShellModel* shell READ shell WRITE setShell NOTIFY shellChanged)
    // "transcript", "summary" or "tasks"
    Q_PROPERTY(QString detailTab READ detailTab NOTIFY changed)
    // {tab, title} in the row's order.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // {id, speakerID, speaker, start, startText, text, tone}
    Q_PROPERTY(QVariantList turns READ turns NOTIFY changed)
    // {id, name, initial, tone, isSaving}
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(QStringList knownNames READ knownNames NOTIFY changed)
    Q_PROPERTY(QString speakerRenameErrorText READ speakerRenameErrorText NOTIFY changed)
    Q_PROPERTY(QString transcriptFallbackText READ transcriptFallbackText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QStringList taskLines READ taskLines NOTIFY changed)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY positionChanged)
    Q_PROPERTY(double sliderEnd READ sliderEnd NOTIFY playbackChanged)
    Q_PROPERTY(QString timesText READ timesText NOTIFY positionChanged)
    Q_PROPERTY(QString activeTurnID READ activeTurnID NOTIFY positionChanged)

public:
    explicit MeetingDetailTabsModel(QObject* parent = nullptr);
    ~MeetingDetailTabsModel() override;

    [[nodiscard]] MeetingsShellModel* shell() const { return m_shell; }
    void setShell(MeetingsShellModel* shell);

    [[nodiscard]] QString detailTab() const { return m_view.detailTab; }
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QVariantList turns() const { return m_view.turns; }
    [[nodiscard]] QVariantList speakers() const { return m_view.speakers; }
    [[nodiscard]] QStringList knownNames() const { return m_view.knownNames; }
    [[nodiscard]] QString speakerRenameErrorText() const { return m_view.renameError; }
    [[nodiscard]] QString transcriptFallbackText() const { return m_view.fallback; }
    [[nodiscard]] QString summaryText() const { return m_view.summary; }
    [[nodiscard]] QStringList taskLines() const { return m_view.taskLines; }
    [[nodiscard]] bool canPlay() const;
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] double currentTime() const;
    [[nodiscard]] double sliderEnd() const;
    [[nodiscard]] QString timesText() const;
    [[nodiscard]] QString activeTurnID() const;

    Q_INVOKABLE void selectTab(const QString& tab);
    Q_INVOKABLE void playTurn(double start);
    Q_INVOKABLE void playVoice(const QString& speakerID);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void seek(double seconds);
    // The directory remembers the name first, then the store saves it for the meeting.
    Q_INVOKABLE void rename(const QString& speakerID, const QString& name);

Q_SIGNALS:
    void shellChanged();
    void changed();
    void playbackChanged();
    void positionChanged();

private:
    [[nodiscard]] const MeetingListFeature::State* state() const;
    [[nodiscard]] MeetingTranscriptAudioPlayer* player() const;
    void refresh();
    // The player's position as last told, so that every reader and binding sees the same one.
    void takePosition();

    QPointer<MeetingsShellModel> m_shell;
    QList<QMetaObject::Connection> m_connections;
    MeetingSpeakerDirectory m_directory;
    // Everything but the position, kept so that the views rebuild their rows only on a real change.
    struct View {
        QString detailTab;
        QVariantList turns;
        QVariantList speakers;
        QStringList knownNames;
        QString renameError;
        QString fallback;
        QString summary;
        QStringList taskLines;
        bool operator==(const View&) const = default;
    };
    View m_view;
    double m_position = 0;
};

} // namespace sorvel::meetings

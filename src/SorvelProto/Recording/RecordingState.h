#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The meeting recording that runs now, as every view of it reads it: whether one runs and is
// paused, its whole seconds, the marked seconds with their notes and the screenshots taken. The
// recording commands and the widget's clock write it. Main thread only; writing the value already
// held tells nobody.
class RecordingState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)
    // seconds as clock(of:) writes it.
    Q_PROPERTY(QString clock READ clock NOTIFY secondsChanged)
    Q_PROPERTY(QVariantList marks READ markRows NOTIFY marksChanged)
    // "1 отметка", "3 отметки", "11 отметок"; empty before the first mark.
    Q_PROPERTY(QString markCountText READ markCountText NOTIFY marksChanged)
    // The latest screenshot still goes with the recording.
    Q_PROPERTY(bool hasShot READ hasShot NOTIFY shotsChanged)
    // The screenshot receipt's time line: the clock of its second, and the number of
    // screenshots once there are two or more ("01:15 · всего: 3").
    Q_PROPERTY(QString shotTimeText READ shotTimeText NOTIFY shotsChanged)
    // The newest mark still present, in seconds; undefined for none.
    Q_PROPERTY(QVariant lastMark READ lastMarkValue NOTIFY marksChanged)
    // A short line under the clock when the recording's system sound began late; empty otherwise.
    Q_PROPERTY(QString startNotice READ startNotice NOTIFY startNoticeChanged)
    // A screenshot capture is running.
    Q_PROPERTY(bool shotBusy READ shotBusy NOTIFY shotsChanged)

public:
    using Notes = std::map<int, QString>;
    using Shots = std::map<int, QString>;

    static RecordingState& shared();
    static RecordingState* create(QQmlEngine*, QJSEngine*);
    // Starts as if a recording ran when the widget's demonstration default is set. Not
    // default-constructible: QML's singleton would otherwise be an instance of its own.
    explicit RecordingState(bool demo, QObject* parent = nullptr);

    // "%02d:%02d" of minutes and seconds below an hour, "%d:%02d:%02d" from one on.
    static QString clock(int seconds);
    [[nodiscard]] QString clock() const { return clock(m_seconds); }

    [[nodiscard]] bool isRecording() const { return m_isRecording; }
    void setRecording(bool recording);
    [[nodiscard]] bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);
    [[nodiscard]] int seconds() const { return m_seconds; }
    void setSeconds(int seconds);
    [[nodiscard]] const std::optional<QString>& agentSessionID() const { return m_agentSessionID; }
    void setAgentSessionID(std::optional<QString> id);
    [[nodiscard]] const QList<int>& markSeconds() const { return m_markSeconds; }
    [[nodiscard]] QVariantList markRows() const;
    [[nodiscard]] QString markCountText() const { return markCountText(m_markSeconds.size()); }
    static QString markCountText(qsizetype marks);
    [[nodiscard]] bool hasShot() const { return m_lastShot.has_value(); }
    [[nodiscard]] QString shotTimeText() const;
    void setMarkSeconds(QList<int> seconds);
    [[nodiscard]] const Notes& markNotes() const { return m_markNotes; }
    void setMarkNotes(Notes notes);
    [[nodiscard]] const std::optional<QString>& lastShot() const { return m_lastShot; }
    void setLastShot(std::optional<QString> path);
    [[nodiscard]] std::optional<int> lastShotSecond() const { return m_lastShotSecond; }
    void setLastShotSecond(std::optional<int> second);
    [[nodiscard]] bool shotBusy() const { return m_shotBusy; }
    void setShotBusy(bool busy);
    [[nodiscard]] const Shots& shotFiles() const { return m_shotFiles; }
    void setShotFiles(Shots shots);
    [[nodiscard]] std::optional<int> lastMark() const { return m_lastMark; }
    [[nodiscard]] const QString& startNotice() const { return m_startNotice; }
    void setStartNotice(QString notice);
    void setLastMark(std::optional<int> second);
    [[nodiscard]] QVariant lastMarkValue() const { return m_lastMark ? QVariant(*m_lastMark) : QVariant(); }
    // The note of a marked second, empty for none; a note written for a mark of the running
    // recording (empty removes it).
    Q_INVOKABLE QString noteOf(int second) const;
    Q_INVOKABLE void setNote(int second, const QString& note);

    // Marks the current second of a running, unpaused recording, once per second.
    Q_INVOKABLE void mark();
    // Takes back the most recent mark and its note.
    Q_INVOKABLE void undoLastMark();
    // Detaches the most recent screenshot from the recording; the file stays where it is.
    Q_INVOKABLE void undoLastShot();
    // A screenshot into the "shots" folder of the running recording's session folder, kept for
    // the second it was taken at while that recording still runs (its folder is still the
    // recorder's session folder when the picture is written). Returns at once.
    void shoot(const std::optional<QString>& folder, std::function<std::optional<QString>()> sessionFolder);

Q_SIGNALS:
    void startNoticeChanged();
    void isRecordingChanged();
    void isPausedChanged();
    void secondsChanged();
    void agentSessionIDChanged();
    void marksChanged();
    void shotsChanged();

private:
    bool m_isRecording = false;
    bool m_isPaused = false;
    int m_seconds = 0;
    std::optional<QString> m_agentSessionID;
    QList<int> m_markSeconds;
    Notes m_markNotes;
    std::optional<QString> m_lastShot;
    std::optional<int> m_lastShotSecond;
    bool m_shotBusy = false;
    Shots m_shotFiles;
    std::optional<int> m_lastMark;
    QString m_startNotice;
};

} // namespace sorvel::proto

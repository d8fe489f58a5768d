#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <optional>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The marks the user set while recording, in whole seconds of recording time, and their
// captions, for every record: in memory and in "proto-record-marks.json" and
// "proto-record-mark-notes.json" of the data folder. Memory is authoritative once loaded; each
// change rewrites its whole file at once and atomically. A damaged file is copied aside and
// journalled before it is ever written again. Main thread only.
class RecordMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Raised whenever attached marks or captions change, so views that read them redraw.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    using Notes = std::map<int, QString>;
    // The library's pending marks of a record, which reads merge in.
    using Pending = std::function<QList<int>(int item)>;

    static constexpr auto marksFileName = "proto-record-marks.json";
    static constexpr auto notesFileName = "proto-record-mark-notes.json";

    // Loads both files; the captions file lies beside the marks file unless named.
    RecordMarks(QString marksFile, std::optional<QString> notesFile, Pending pending, QObject* parent = nullptr);
    // Over the data folder and the shared library.
    static RecordMarks& shared();
    static RecordMarks* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const QString& marksFile() const { return m_marksFile; }
    [[nodiscard]] const QString& notesFile() const { return m_notesFile; }

    // Attached and pending marks, ascending, without repeats.
    [[nodiscard]] QList<int> seconds(int item) const;
    // Those of seconds(item) with from <= second < to.
    [[nodiscard]] QList<int> marks(int item, double from, double to) const;
    [[nodiscard]] Notes notes(int item) const;

    // Replaces the record's marks (sorted, without repeats) and writes the marks file; an empty
    // list changes nothing. Throws the write's error with memory as it was.
    void attachDurably(const QList<int>& marks, int item);
    // As attachDurably, telling a failure as a notice.
    void attach(const QList<int>& marks, int item);
    // Replaces the record's captions by the given ones that are not blank and writes the
    // captions file; nothing when none is left. Throws the write's error with memory as it was.
    void attachNotesDurably(const Notes& notes, int item);
    // As attachNotesDurably, telling a failure as a notice: how an undone deletion puts them back.
    void attachNotes(const Notes& notes, int item);
    // Drops the record's marks and captions (when it has attached marks) and writes both files,
    // telling failures as notices.
    void forget(int item);

    // "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on.
    static QString clock(int seconds);

    [[nodiscard]] int revision() const { return m_revision; }
    // The strip's buttons: {second, clock, tip} per mark, ascending.
    [[nodiscard]] Q_INVOKABLE QVariantList strip(int item) const;
    // A mark button pressed: plays the open record from there when the player takes commands,
    // and always the tap sound.
    Q_INVOKABLE void press(int second);

Q_SIGNALS:
    void changed();

private:
    void restoreMarks();
    void restoreNotes();
    void persistMarks();
    void persistNotes(bool createFolder);
    void raise();

    QString m_marksFile;
    QString m_notesFile;
    Pending m_pending;
    std::map<int, QList<int>> m_byItem;
    std::map<int, Notes> m_notesByItem;
    int m_revision = 0;
};

} // namespace sorvel::proto

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One of the small task files ("proto-tasks.json", "proto-meeting-tasks.json",
// "proto-task-checks.json"): where it lies, reading it, setting a damaged one aside and writing it
// whole. A damaged file is never written over: it is moved to "<name>.unreadable-<UTC stamp>"
// with one journal line, and a file that cannot be moved is not written in this run.
class TaskFile {
public:
    // The file of that name in the data folder, or the variable's path when it is set and not empty
    // (looked up anew on every call).
    TaskFile(QString name, QString variable, QString topic);

    [[nodiscard]] QString path() const;

    // The whole file, after sweeping what a killed write left beside it; nothing when it is missing. A file that is there but cannot be read marks
    // the file damaged, as does markDamaged() after a failed decoding.
    std::optional<QByteArray> read();
    // Sets the damaged file aside at once (so the journal says so at start); false when it stays.
    bool markDamaged();
    // Writes the bytes atomically, making the folder; false when it failed or a damaged file that
    // could not be set aside is in the way.
    bool write(const QByteArray& bytes);
    // Where the damaged file went; empty when none was set aside.
    [[nodiscard]] const QString& setAsidePath() const { return m_asidePath; }

    // The largest whole number under that key anywhere in the bytes, however damaged the rest; 0
    // when there is none. Ids of a damaged file are kept from being given again this way.
    static qint64 highestNumber(const QByteArray& bytes, const char* key);

private:
    QString m_name;
    QString m_variable;
    QString m_topic;
    // A damaged file still in place that could not be moved: writes are refused.
    bool m_blocked = false;
    QString m_asidePath;
};

} // namespace sorvel::proto

#pragma once

#include "SorvelStorage/StoreSalvage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace sorvel::proto {

// One of the small task files ("proto-tasks.json", "proto-meeting-tasks.json",
// "proto-task-checks.json", the planned records and the calendar's links): where it lies, reading
// it entry by entry, keeping a damaged one aside and writing it whole. A damaged file keeps what
// still reads of it: the file first gets a second name beside it ("<stem>.broken-<seconds>.json",
// a link), the salvage is told, and then what was kept is written over it; a file that cannot be
// kept aside is not written in this run.
class TaskFile {
public:
    // The file of that name in the data folder, or the variable's path when it is set and not empty
    // (looked up anew on every call).
    TaskFile(QString name, QString variable, QString topic);

    [[nodiscard]] QString path() const;

    // The whole file, after sweeping what a killed write left beside it; nothing when it is
    // missing. A file that is there but cannot be read, or is over its bound, gives no bytes:
    // nothing of it decodes, so it is kept aside as damaged.
    std::optional<QByteArray> read();
    // The entries of the bytes one by one through `decode`, which throws on an entry it cannot
    // take: a list's elements, or (`members`) an object's members each as an object of its one
    // member, found again after damage at `mark`. When the bytes are not the whole file as written,
    // the file is kept aside and the salvage told under `title`, `counted` ("задач: %1") filled
    // with what was kept; true then, and the store writes what it kept over the file.
    template <class T, class Decode>
    bool decode(const QByteArray& bytes, bool members, const StoreSalvage::Mark& mark, Decode decode, QList<T>& into,
                const QString& title, const QString& counted) {
        StoreSalvage::Read read = members ? StoreSalvage::map(bytes, mark) : StoreSalvage::list(bytes, mark);
        for (const nlohmann::json& entry : read.entries) {
            try {
                into.append(decode(entry));
            } catch (const std::exception&) {
                read.whole = false;
                ++read.lost;
            }
        }
        if (read.whole) return false;
        keepDamaged(title, counted.arg(into.size()), read.lost);
        return true;
    }
    // Keeps the damaged file aside and tells what came over; false when it stays as it is, and
    // writes are refused from then on.
    bool keepDamaged(const QString& title, const QString& kept, int lost);
    // Writes the bytes atomically, making the folder; false when it failed or a damaged file that
    // could not be kept aside is in the way.
    bool write(const QByteArray& bytes);

    // The largest whole number under that key anywhere in the bytes, however damaged the rest; 0
    // when there is none. Ids of a damaged file are kept from being given again this way.
    static qint64 highestNumber(const QByteArray& bytes, const char* key);

private:
    QString m_name;
    QString m_variable;
    QString m_topic;
    // A damaged file still in place that could not be kept aside: writes are refused.
    bool m_blocked = false;
};

} // namespace sorvel::proto

#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The total size of the files under a folder, measured by a pool thread and kept until the next
// measure: a recordings folder holds tens of gigabytes in thousands of files, which a walk on the
// main thread would hang the window on. Main thread; the walk itself touches no object.
class FolderSize : public QObject {
    Q_OBJECT

public:
    explicit FolderSize(QObject* parent = nullptr)
        : QObject(parent) {}

    // The bytes of the last finished measure; nothing before the first.
    [[nodiscard]] std::optional<qint64> bytes() const { return m_bytes; }
    // Starts a measure of the folder; an earlier one still running is no longer listened to.
    void refresh(const QString& folder);

    // The sum of the regular files under the folder, links not followed; 0 for a missing folder.
    static qint64 measure(const QString& folder);

Q_SIGNALS:
    void measured();

private:
    std::optional<qint64> m_bytes;
    quint64 m_generation = 0;
};

} // namespace sorvel::proto

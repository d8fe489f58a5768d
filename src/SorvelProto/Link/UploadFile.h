#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One audio file arriving from the phone: written to a hidden ".<name>.part" beside its target,
// made with O_EXCL and mode 0600, and moved to the first free name ("call.m4a", "call 2.m4a", …)
// without ever replacing a file once it is complete. Until then the part file is all there is,
// and it is deleted on every way out that does not finish.
class UploadFile {
public:
    // A name the phone sent, when it is usable as a file name as it stands: no path, no "." or
    // "..", no control or invisible characters (SorvelLink::isControl), at most 255 bytes.
    static std::optional<QString> checkedName(const QString& name);
    // Bytes the folder's file system can take while keeping 1 GiB free.
    static qint64 room(const QString& folder);

    // Throws a FileError when the part file cannot be made.
    UploadFile(const QString& folder, const QString& name);
    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    void write(const QByteArray& bytes);
    // Flushes, closes and moves the file to its free name, which it returns.
    QString finish();

    [[nodiscard]] const QString& partPath() const { return m_part; }
    // "name 2.ext" for n = 2, the name itself for n = 1.
    static QString numbered(const QString& name, int n);

private:
    QString m_folder;
    QString m_name;
    QString m_part;
    int m_handle = -1;
    bool m_finished = false;
};

} // namespace sorvel::proto

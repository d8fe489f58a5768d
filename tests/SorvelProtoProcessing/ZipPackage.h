#pragma once

// Zip packages for the document tests, written with libarchive as word processors write them.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace sorvel::test {

// A zip package of named members, as word processors write them.
inline void package(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    ASSERT_EQ(archive_write_open_filename(zip, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

// A DOCX of one paragraph.
inline void docx(const QString& path, const QByteArray& paragraph) {
    package(path, {{"word/document.xml",
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                    "<w:body><w:p><w:r><w:t>" + paragraph + "</w:t></w:r></w:p></w:body></w:document>"}});
}

} // namespace sorvel::test

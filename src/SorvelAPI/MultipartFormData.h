#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace sorvel::api {

// A header value of a form part held a line break, which would end the part's header early.
class MultipartFormDataError final : public SorvelError {
public:
    explicit MultipartFormDataError(QString what)
        : m_what(std::move(what)) {}

    [[nodiscard]] QString typeName() const override { return QStringLiteral("MultipartFormDataError"); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString codeName() const override { return QStringLiteral("multipart_line_break"); }
    [[nodiscard]] QString traceText() const override;

private:
    QString m_what;
};

// A "multipart/form-data" body built in memory: all fields first, then all files, each in the
// order added. Names, file names and media types go into part headers, so a CR or LF in them is
// refused (MultipartFormDataError) when the part is added.
class MultipartFormData {
public:
    struct FilePart {
        QString name;
        QString filename;
        // Empty: "application/octet-stream".
        QString mimeType;
        QByteArray data;

        friend bool operator==(const FilePart&, const FilePart&) = default;
    };

    explicit MultipartFormData(QString boundary)
        : m_boundary(std::move(boundary)) {}

    [[nodiscard]] const QString& boundary() const { return m_boundary; }
    [[nodiscard]] const QList<std::pair<QString, QString>>& fields() const { return m_fields; }
    [[nodiscard]] const QList<FilePart>& files() const { return m_files; }

    // An absent or empty value adds nothing.
    void addField(const QString& name, const std::optional<QString>& value);
    void addFile(FilePart file);

    [[nodiscard]] QString contentType() const;
    [[nodiscard]] QByteArray encode() const;

private:
    QString m_boundary;
    QList<std::pair<QString, QString>> m_fields;
    QList<FilePart> m_files;
};

} // namespace sorvel::api

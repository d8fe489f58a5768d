/*
 * Builds a form body in two stages: addField and addFile check and collect the parts, then encode
 * writes them out. encode checks nothing itself, so the line-break test has to come on adding. The
 * body must be sent with contentType(), which names the same boundary.
 */
#include "MultipartFormData.h"

namespace sorvel::api {
namespace {

void refuseLineBreaks(const QString& value, const char* what) {
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw MultipartFormDataError(QLatin1String(what));
}

QByteArray escaped(const QString& text) {
    QString out = text;
    // Backslashes go first; otherwise the one added before a quote would be doubled as well. The
    // name a"b becomes a\"b.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out.toUtf8();
}

} // namespace

QString MultipartFormDataError::userText() const {
    return QStringLiteral("Не удалось подготовить файл к отправке: в имени есть перевод строки.");
}

QString MultipartFormDataError::traceText() const {
    return QStringLiteral("line break in multipart ") + m_what;
}

void MultipartFormData::addField(const QString& name, const std::optional<QString>& value) {
    // Returns before the name is checked. The value is not tested for line breaks, since it goes
    // into the part's content, not its header.
    if (!value || value->isEmpty()) return;
    refuseLineBreaks(name, "field name");
    m_fields.append({name, *value});
}

void MultipartFormData::addFile(FilePart file) {
    refuseLineBreaks(file.name, "part name");
    refuseLineBreaks(file.filename, "file name");
    refuseLineBreaks(file.mimeType, "media type");
    m_files.append(std::move(file));
}

QString MultipartFormData::contentType() const {
    return QStringLiteral("multipart/form-data; boundary=") + m_boundary;
}

QByteArray MultipartFormData::encode() const {
    const QByteArray boundary = m_boundary.toUtf8();
    QByteArray body;
    for (const auto& [name, value] : m_fields) {
        body += "--" + boundary + "\r\n";
        // The empty line after the header separates it from the content.
        body += "Content-Disposition: form-data; name=\"" + escaped(name) + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const FilePart& file : m_files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + escaped(file.name) + "\"; filename=\"" +
                escaped(file.filename) + "\"\r\n";
        body += "Content-Type: " +
                (file.mimeType.isEmpty() ? QByteArray("application/octet-stream") : file.mimeType.toUtf8()) +
                "\r\n\r\n";
        body += file.data + "\r\n";
    }
    // The closing delimiter, "--X--" for boundary X; without parts it is the whole body.
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace sorvel::api

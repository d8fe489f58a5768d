#include "LoopbackMirror.h"

#include <QCryptographicHash>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

namespace sorvel::test {
namespace {

la_ssize_t appendBytes(archive*, void* buffer, const void* data, size_t size) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(size));
    return la_ssize_t(size);
}

} // namespace

QByteArray makeZip(const std::vector<ZipEntry>& entries) {
    QByteArray bytes;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open(writer, &bytes, nullptr, appendBytes, nullptr);
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        if (item.symlinkTarget) {
            const QByteArray target = item.symlinkTarget->toUtf8();
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, target.constData());
            archive_write_header(writer, entry);
        } else if (item.name.endsWith(QLatin1Char('/'))) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_write_header(writer, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, item.data.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

LoopbackMirror::LoopbackMirror() {
    m_server.setHandler([this](const HttpRequest& request) {
        std::lock_guard lock(m_mutex);
        const auto it = m_responses.find(request.path());
        return it == m_responses.end() ? HttpResponse::empty(404) : it->second;
    });
}

void LoopbackMirror::publish(const QString& path, QByteArray bytes) {
    HttpResponse response;
    response.status = 200;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    response.body.append(HttpResponse::Chunk{std::move(bytes), {}});
    publish(path, std::move(response));
}

void LoopbackMirror::publish(const QString& path, HttpResponse response) {
    std::lock_guard lock(m_mutex);
    m_responses[path.toUtf8()] = std::move(response);
}

LoopbackMirror::File LoopbackMirror::file(const QString& role, const QString& path, const QByteArray& bytes,
                                          const QString& kind) {
    publish(path, bytes);
    return {role, url(path).toString(), sha256Hex(bytes), bytes.size(), kind};
}

QByteArray LoopbackMirror::manifest(const QString& model,
                                    const std::map<QString, std::vector<File>>& platforms,
                                    const std::optional<QString>& baseUrl, const QString& status,
                                    int schema) {
    nlohmann::json document{{"schema", schema}, {"model", model.toStdString()}, {"version", "1"}};
    if (baseUrl) document["baseUrl"] = baseUrl->toStdString();
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [key, files] : platforms) {
        nlohmann::json list = nlohmann::json::array();
        for (const File& f : files)
            list.push_back({{"role", f.role.toStdString()},
                            {"url", f.url.toStdString()},
                            {"sha256", f.sha256.toStdString()},
                            {"size", f.size},
                            {"kind", f.kind.toStdString()}});
        entries[key.toStdString()] = {{"status", status.toStdString()}, {"files", list}};
    }
    document["platforms"] = entries;
    return QByteArray::fromStdString(document.dump());
}

} // namespace sorvel::test

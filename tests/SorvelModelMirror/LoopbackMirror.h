#pragma once

#include "ServerDoubles/MirrorManifest.h"
#include "ServerDoubles/ZipArchive.h"
#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvel::test {

using doubles::sha256Hex;
using doubles::ZipEntry;

inline QByteArray makeZip(const std::vector<ZipEntry>& entries) {
    return doubles::ZipArchive::make(entries);
}
QByteArray readFile(const QString& path);

// A model mirror on 127.0.0.1: serves published paths (and a manifest) from a loopback server.
class LoopbackMirror {
public:
    using File = doubles::MirrorManifest::File;

    LoopbackMirror();

    // Serves the bytes at the path; an answer of its own replaces the plain 200.
    void publish(const QString& path, QByteArray bytes);
    void publish(const QString& path, HttpResponse response);
    // A file entry for bytes served at path, with their real digest and size.
    File file(const QString& role, const QString& path, const QByteArray& bytes, const QString& kind);
    static QByteArray manifest(const QString& model, const std::map<QString, std::vector<File>>& platforms,
                               const std::optional<QString>& baseUrl = std::nullopt,
                               const QString& status = "ready", int schema = 2) {
        return doubles::MirrorManifest::make(model, platforms, baseUrl, status, schema);
    }

    [[nodiscard]] QUrl url(const QString& path) const { return m_server.url(path); }
    [[nodiscard]] LoopbackHttpServer& server() { return m_server; }

private:
    LoopbackHttpServer m_server;
    std::mutex m_mutex;
    std::map<QByteArray, HttpResponse> m_responses;
};

} // namespace sorvel::test

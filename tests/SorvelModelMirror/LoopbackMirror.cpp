/*
 * Answers loopback requests from a map of published paths, with 404 for a path that is not in it.
 * Publishing and serving take the same mutex, so tests may publish while the server runs.
 */
#include "LoopbackMirror.h"

#include <QFile>

namespace sorvel::test {

// Throws instead of returning no bytes, so a missing file cannot pass for an empty one.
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
    // Digest and size below come from the very bytes served, so the entry matches its download.
    publish(path, bytes);
    return {role, url(path).toString(), sha256Hex(bytes), bytes.size(), kind};
}

} // namespace sorvel::test

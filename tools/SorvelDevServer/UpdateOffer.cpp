/*
 * Reads the build tree's version, packs the tree as the next build when asked to, and answers
 * requests for the feed and the package. prepare() has to run before answer() and describe(),
 * which use what it found, and setBase() before either builds an address. An empty m_package means
 * that nothing is offered.
 */
#include "UpdateOffer.h"

#include "PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sorvel::devserver {

UpdateOffer::UpdateOffer(Options options)
    : m_options(std::move(options)) {}

void UpdateOffer::prepare() {
    QFile info(m_options.buildTree + QStringLiteral("/share/sorvel/Info.json"));
    if (!info.open(QIODevice::ReadOnly)) throw std::runtime_error("no Info.json in " + m_options.buildTree.toStdString());
    const QJsonObject object = QJsonDocument::fromJson(info.readAll()).object();
    m_version = object.value(QStringLiteral("CFBundleShortVersionString")).toString();
    // The build must be a JSON string holding a number; toString() on anything else gives empty
    // text, and the build becomes 0.
    m_build = object.value(QStringLiteral("CFBundleVersion")).toString().toLongLong();
    if (!m_options.offer) return;
    QDir().mkpath(m_options.folder);
    // A tree of build 41 is packed as 42 in SORVEL-42.sorvelpkg. answer() and describe() work out
    // the same m_build + 1, so the three must change together.
    const qint64 next = m_build + 1;
    m_package = m_options.folder + QStringLiteral("/SORVEL-%1.sorvelpkg").arg(next);
    package::PackOptions pack;
    pack.build = next;
    // Quick to make on each start; the size does not matter on the loopback.
    pack.compressionLevel = 0;
    try {
        package::pack(m_options.buildTree, m_options.key, m_package, pack);
    } catch (const std::exception& error) {
        // Says which step failed and turns any standard exception into the runtime_error that
        // callers of prepare() are told to expect.
        throw std::runtime_error(std::string("cannot pack the update: ") + error.what());
    }
}

std::optional<HttpResponse> UpdateOffer::answer(const HttpRequest& request) const {
    const QByteArray path = request.path();
    if (path == feedPath) {
        // With no package the tree's own build is the newest, so an application of that build
        // finds nothing newer.
        const qint64 latest = m_package.isEmpty() ? m_build : m_build + 1;
        nlohmann::json feed{{"latest", latest},
                            {"latestName", m_version.toStdString()},
                            {"minimum", m_options.minimum.value_or(1)}};
        if (!m_package.isEmpty()) {
            feed["download"] = (m_base + QStringLiteral("/app/linux/") + QFileInfo(m_package).fileName()).toStdString();
            feed["notes"] = nlohmann::json::array(
                {{{"build", latest},
                  {"name", m_version.toStdString()},
                  {"lines", {"Сборка из дерева разработки, упакованная сервером разработки.",
                             "Подписана ключом разработки: выпуск такую не примет."}}}});
        }
        return HttpResponse::json(QByteArray::fromStdString(feed.dump()));
    }
    // Only the exact name of the packed file matches, so a request cannot name another file in the
    // folder. The response carries the file's path rather than its bytes.
    if (!m_package.isEmpty() && path == "/app/linux/" + QFileInfo(m_package).fileName().toUtf8()) {
        HttpResponse response;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        response.bodyFile = m_package;
        return response;
    }
    return std::nullopt;
}

QString UpdateOffer::describe() const {
    if (m_package.isEmpty())
        return QStringLiteral("update feed: %1%2 (build %3 is the newest)").arg(m_base, QLatin1String(feedPath)).arg(m_build);
    return QStringLiteral("update feed: %1%2 offers build %3, %4").arg(m_base, QLatin1String(feedPath)).arg(m_build + 1).arg(m_package);
}

} // namespace sorvel::devserver

/*
 * Packs model folders into zip archives on disk and serves them with a manifest for each model
 * name. build() has to run before answer() has anything to give: it picks a source folder for each
 * kind of model, buildArchives() writes or reuses the zips, and publish() records manifest,
 * archives and source in m_published. answer() and describe() then just read that map. A stamp
 * file beside each zip carries its checksum and size from one run to the next, which spares
 * packing and hashing unchanged models again.
 */
#include "ModelMirror.h"

#include "ServerDoubles/JsonAnswer.h"
#include "ServerDoubles/MirrorManifest.h"
#include "ServerDoubles/ParakeetArchives.h"
#include "ServerDoubles/VoiceArchives.h"
#include "ServerDoubles/WhisperArchives.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace W = doubles::WhisperArchives;

// The mirror names the application asks for its Whisper model (one per approved model).
const QStringList whisperNames{QStringLiteral("whisper-large-v3-turbo"),
                               QStringLiteral("whisper-large-v3-v20240930-626mb")};

// What an archive is made of, so an unchanged one is not built again.
json stampOf(const std::vector<doubles::ZipEntry>& entries) {
    // Each entry becomes an array of name, canonical path, size and modification time in
    // milliseconds. The canonical path resolves symbolic links, so pointing a link at another
    // folder changes the stamp even when size and time agree.
    json stamp = json::array();
    for (const auto& entry : entries) {
        const QFileInfo info(entry.sourcePath);
        stamp.push_back({entry.name.toStdString(), info.canonicalFilePath().toStdString(), info.size(),
                         info.lastModified().toMSecsSinceEpoch()});
    }
    return stamp;
}

// A file that cannot be opened gives null and a malformed one a discarded value. Neither is an
// object, so buildArchives treats both as no stamp and builds again.
json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return json();
    return json::parse(file.readAll().toStdString(), nullptr, false);
}

// QSaveFile replaces the target at commit(), so a failed write leaves the earlier stamp whole
// instead of half a JSON text.
void writeJson(const QString& path, const json& value) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(value.dump(2))) < 0 ||
        !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

ModelMirror::ModelMirror(QString dataDirectory, QString fixturesDirectory,
                         std::optional<QString> modelsDirectory)
    : m_dataDirectory(std::move(dataDirectory))
    , m_fixturesDirectory(std::move(fixturesDirectory))
    , m_modelsDirectory(std::move(modelsDirectory)) {}

std::vector<ModelMirror::Archive> ModelMirror::buildArchives(const QString& folderName,
                                                             const std::vector<ArchivePart>& parts) {
    const QString target = m_dataDirectory + QStringLiteral("/mirror/") + folderName;
    if (!QDir().mkpath(target)) throw std::runtime_error("cannot make " + target.toStdString());
    std::vector<Archive> archives;
    for (const auto& [role, entries] : parts) {
        const QString path = target + QLatin1Char('/') + role + QStringLiteral(".zip");
        const QString stampPath = target + QLatin1Char('/') + role + QStringLiteral(".json");
        const json stamp = stampOf(entries);
        const json kept = readJson(stampPath);
        // Reuse needs the same sources and also a zip of the recorded size. A deleted zip has size
        // 0 and fails the second test even though its stamp still matches the sources.
        if (kept.is_object() && kept.value("sources", json()) == stamp &&
            QFileInfo(path).size() == kept.value("size", -1)) {
            // The checksum is taken from the stamp, so a reused zip is not hashed again.
            archives.push_back({role, path, QString::fromStdString(kept.value("sha256", std::string())),
                                kept.value("size", qint64(0))});
            continue;
        }
        // The stamp is written once the zip is complete and hashed. Were it written first, a run
        // stopped in between could leave a stamp that matches the sources beside an unfinished
        // zip.
        doubles::ZipArchive::write(path, entries);
        const Archive archive{role, path, doubles::sha256OfFile(path), QFileInfo(path).size()};
        writeJson(stampPath,
                  json{{"sources", stamp}, {"sha256", archive.sha256.toStdString()}, {"size", archive.size}});
        archives.push_back(archive);
    }
    return archives;
}

// Both roles share one mirror folder, as mirror/whisper/model.zip and
// mirror/whisper/tokenizer.zip, because the set is built once for all of whisperNames.
std::vector<ModelMirror::Archive> ModelMirror::buildWhisper(const QString& folder) {
    return buildArchives(QStringLiteral("whisper"),
                         {{QStringLiteral("model"), W::modelEntries({folder})},
                          {QStringLiteral("tokenizer"), W::tokenizerEntries(folder)}});
}

// The role gives the file name in the manifest, on disk and in answer(), so the three have to
// change together. Publishing a name again replaces its earlier record.
void ModelMirror::publish(const QString& name, const std::vector<Archive>& archives, const QString& source,
                          const QString& serverBase) {
    std::vector<doubles::MirrorManifest::File> files;
    for (const Archive& archive : archives)
        files.push_back({archive.role, archive.role + QStringLiteral(".zip"), archive.sha256, archive.size,
                         QStringLiteral("archive")});
    // prefix begins and ends with a slash, so serverBase has to come without a trailing one. For
    // parakeet-tdt-0.6b-v3 the base ends in /models/v2/parakeet-tdt-0.6b-v3/, which is the form
    // answer() takes apart.
    const QString base = serverBase + QLatin1String(prefix) + name + QLatin1Char('/');
    m_published[name] = {doubles::MirrorManifest::make(name, {{QStringLiteral("linux-x64"), files}}, base),
                         archives, source};
}

void ModelMirror::buildSpeakers(const QString& serverBase) {
    // Real speaker models in the models folder's speaker/, else the test models that compute signal
    // features (tools/speaker-fixture --features), which tell voices apart and know them again.
    QString folder = m_fixturesDirectory + QStringLiteral("/speaker-features");
    // A real folder counts only when it has both files. With one missing, both speaker models come
    // from the fixtures, never a mix of the two.
    if (m_modelsDirectory && isSpeakerFolder(*m_modelsDirectory + QStringLiteral("/speaker")))
        folder = *m_modelsDirectory + QStringLiteral("/speaker");
    // Without a usable folder neither name is published: build() goes on, and answer() gives 404
    // for both.
    if (!isSpeakerFolder(folder)) return;
    // Both archives hold one top folder, which the installers take as the model folder.
    auto entries = [&folder](const QStringList& names) {
        std::vector<doubles::ZipEntry> found;
        for (const QString& name : names)
            found.push_back({QStringLiteral("model/") + name, {}, {}, folder + QLatin1Char('/') + name});
        return found;
    };
    publish(QLatin1String(diarizationModel),
            buildArchives(QLatin1String(diarizationModel),
                          {{QStringLiteral("model"), entries({QStringLiteral("segmentation.onnx"),
                                                              QStringLiteral("embedding.onnx")})}}),
            folder, serverBase);
    // The same embedding.onnx is packed a second time, in a mirror folder of its own. Both models
    // use the role "model", so in a shared folder this zip would overwrite the diarization one,
    // whose manifest holds a different checksum.
    publish(QLatin1String(voiceModel),
            buildArchives(QLatin1String(voiceModel),
                          {{QStringLiteral("model"), entries({QStringLiteral("embedding.onnx")})}}),
            folder, serverBase);
}

void ModelMirror::buildVoice(const QString& serverBase) {
    // A real voice in the models folder's voice/, else the test voice.
    namespace V = doubles::VoiceArchives;
    QString folder = m_fixturesDirectory + QStringLiteral("/voice");
    if (m_modelsDirectory && V::isVoiceFolder(*m_modelsDirectory + QStringLiteral("/voice")))
        folder = *m_modelsDirectory + QStringLiteral("/voice");
    // The voice is optional in the same way as the speaker models: no valid folder, no entry in
    // m_published.
    if (!V::isVoiceFolder(folder)) return;
    publish(QLatin1String(speechModel),
            buildArchives(QLatin1String(speechModel), {{QStringLiteral("model"), V::modelEntries(folder)},
                                                       {QStringLiteral("tokenizer"), V::tokenizerEntries(folder)}}),
            folder, serverBase);
}

void ModelMirror::buildParakeet(const QString& serverBase) {
    // A real dictation model in the models folder's parakeet/, else the steady test transducer.
    namespace P = doubles::ParakeetArchives;
    QString folder = m_fixturesDirectory + QStringLiteral("/parakeet");
    if (m_modelsDirectory && P::isParakeetFolder(*m_modelsDirectory + QStringLiteral("/parakeet")))
        folder = *m_modelsDirectory + QStringLiteral("/parakeet");
    // A models folder without parakeet/ has already fallen back to the fixture here, unlike one
    // without Whisper, which stops build().
    if (!P::isParakeetFolder(folder)) return;
    publish(QLatin1String(dictationModel),
            buildArchives(QLatin1String(dictationModel), {{QStringLiteral("model"), P::modelEntries(folder)}}), folder,
            serverBase);
}

// Checks the file names that buildSpeakers packs, so a name changed there has to change here too.
bool ModelMirror::isSpeakerFolder(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/segmentation.onnx")).isFile() &&
           QFileInfo(folder + QStringLiteral("/embedding.onnx")).isFile();
}

void ModelMirror::build(const QString& serverBase) {
    std::optional<QString> whisper;
    if (m_modelsDirectory) {
        // whisper/ is tried first and wins when both places hold a model. The folder itself is
        // accepted as well, so the path may point straight at a Whisper model.
        for (const QString& candidate : {*m_modelsDirectory + QStringLiteral("/whisper"), *m_modelsDirectory})
            if (W::isModelFolder(candidate)) {
                whisper = candidate;
                break;
            }
        // With a models folder given, a lacking Whisper model is an error and not a reason to take
        // the test model. It is raised before this call has published anything.
        if (!whisper)
            throw std::runtime_error(
                m_modelsDirectory->toStdString() +
                " holds no Whisper model: it (or its whisper/ folder) needs encoder.onnx and decoder.onnx "
                "(or their .int8.onnx forms), tokens.txt and tokenizer.json");
    } else {
        // The steady test model: its random words always pass the hallucination filter, so a
        // recorded call comes out as a transcript.
        whisper = m_fixturesDirectory + QStringLiteral("/whisper-steady");
        if (!W::isModelFolder(*whisper))
            throw std::runtime_error("the test models are missing from " + whisper->toStdString());
    }
    // One set of zips serves both names; their manifests differ by name and base address.
    const std::vector<Archive> archives = buildWhisper(*whisper);
    for (const QString& name : whisperNames)
        publish(name, archives, *whisper, serverBase);
    buildSpeakers(serverBase);
    buildVoice(serverBase);
    buildParakeet(serverBase);
}

// The lines come sorted by model name, the key order of std::map.
QStringList ModelMirror::describe() const {
    QStringList lines;
    for (const auto& [name, published] : m_published)
        lines.append(name + QStringLiteral(" from ") + published.source);
    return lines;
}

// No value means the path is not below the prefix, which leaves it to the caller; any path below
// it gets a response.
std::optional<HttpResponse> ModelMirror::answer(const HttpRequest& request) const {
    const QByteArray path = request.path();
    if (!path.startsWith(prefix)) return std::nullopt;
    const QList<QByteArray> parts = path.mid(qsizetype(qstrlen(prefix))).split('/');
    // Only a path of two parts can name a file: whisper-large-v3-turbo/model.zip after the prefix
    // gives the model name and "model.zip". Other shapes take the end iterator, so parts[1] is
    // read only when it exists.
    const auto model = parts.size() == 2 ? m_published.find(QString::fromUtf8(parts[0])) : m_published.end();
    if (model == m_published.end()) return doubles::JsonAnswer::detail(404, "Not found");
    const QString file = QString::fromUtf8(parts[1]);
    const Published& published = model->second;
    std::optional<HttpResponse> response;
    if (file == QLatin1String("manifest.json")) response = HttpResponse::json(published.manifest);
    // The requested name is just compared with the published roles; the disk path comes from the
    // archive's record, not from the request.
    for (const Archive& archive : published.archives)
        if (file == archive.role + QStringLiteral(".zip"))
            response = HttpResponse::file(archive.path, "application/zip");
    // The order of these checks decides the status: an unknown file is 404 for any method, while a
    // POST or HEAD for a known file is 405.
    if (!response) return doubles::JsonAnswer::detail(404, "Not found");
    if (request.method != "GET") return doubles::JsonAnswer::detail(405, "Method not allowed");
    return response;
}

} // namespace sorvel::devserver

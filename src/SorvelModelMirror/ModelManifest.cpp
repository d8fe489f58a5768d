/*
 * Turns manifest bytes into a ModelManifest and then into a list of files ready to fetch. decode()
 * checks only JSON shape and types, passing a path of keys down through the helpers so that an
 * error can name the place where it arose. files() applies the rules on content: schema, model,
 * platform status, digest and size. It calls resolve() for each address, so a manifest can decode
 * without trouble and still be refused when its files are asked for.
 */
#include "ModelManifest.h"

#include "ModelMirrorError.h"
#include "SorvelStorage/JsonCodec.h"

#include <limits>

namespace sorvel::mirror {
namespace {

using nlohmann::json;

ModelManifest::File::Kind decodeKind(const json& object, const QStringList& path) {
    const auto text = sorvel::json::field<QString>(object, "kind", path);
    if (text == QLatin1String("archive")) return ModelManifest::File::Kind::archive;
    if (text == QLatin1String("file")) return ModelManifest::File::Kind::file;
    throw DecodingError(DecodingError::Kind::dataCorrupted, path + QStringList{QStringLiteral("kind")},
                        QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(text));
}

// Checks the number's type by hand, because the JSON library's get<qint64>() would convert
// silently: 1.5 would become 1. Negative and zero sizes pass here and are refused by files().
qint64 decodeSize(const json& object, const QStringList& path) {
    const auto it = object.find("size");
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            QStringLiteral("No value associated with key \"size\""));
    const QStringList at = path + QStringList{QStringLiteral("size")};
    // This test comes first because an unsigned number also counts as an integer:
    // 9223372036854775808, one past the qint64 limit, would pass the next check and turn negative.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw DecodingError(DecodingError::Kind::dataCorrupted, at,
                            QStringLiteral("Number does not fit in Int64."));
    if (!it->is_number_integer())
        throw DecodingError(DecodingError::Kind::typeMismatch, at,
                            QStringLiteral("Expected to decode Int64."));
    return it->get<qint64>();
}

ModelManifest::File decodeFile(const json& object, const QStringList& path) {
    ModelManifest::File file;
    file.role = sorvel::json::field<QString>(object, "role", path);
    file.url = sorvel::json::field<QString>(object, "url", path);
    file.sha256 = sorvel::json::field<QString>(object, "sha256", path);
    file.size = decodeSize(object, path);
    file.kind = decodeKind(object, path);
    return file;
}

ModelManifest::Platform decodePlatform(const json& object, const QStringList& path) {
    ModelManifest::Platform platform;
    platform.status = sorvel::json::field<QString>(object, "status", path);
    const auto files = sorvel::json::field<json>(object, "files", path);
    if (!files.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QStringLiteral("files")},
                            QStringLiteral("Expected to decode Array."));
    // The index goes into the path, so a bad second file is reported under platforms, its
    // platform's name, files, 1.
    for (std::size_t i = 0; i < files.size(); ++i)
        platform.files.push_back(
            decodeFile(files[i], path + QStringList{QStringLiteral("files"), QString::number(i)}));
    return platform;
}

bool hasScheme(const QUrl& url) {
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

ModelManifest ModelManifest::decode(const QByteArray& bytes) {
    // Checked before parsing, so an oversized body costs no parsing time or memory.
    if (bytes.size() > maximumBytes)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The manifest is larger than %1 bytes.").arg(maximumBytes));
    const json document = sorvel::json::parse(bytes);
    ModelManifest manifest;
    manifest.schema = sorvel::json::field<int>(document, "schema");
    manifest.model = sorvel::json::field<QString>(document, "model");
    manifest.version = sorvel::json::optionalField<QString>(document, "version");
    manifest.baseUrl = sorvel::json::optionalField<QString>(document, "baseUrl");
    const auto platforms = sorvel::json::field<json>(document, "platforms");
    if (!platforms.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("platforms")},
                            QStringLiteral("Expected to decode Dictionary."));
    for (const auto& [key, value] : platforms.items()) {
        const QString name = QString::fromStdString(key);
        manifest.platforms.emplace(name, decodePlatform(value, {QStringLiteral("platforms"), name}));
    }
    return manifest;
}

std::vector<ModelManifest::ResolvedFile> ModelManifest::files(const QString& platform,
                                                              const QString& asked) const {
    // The schema is tested first, since the checks below read the other fields as the supported
    // format defines them.
    if (schema != supportedSchema)
        throw ModelMirrorError::manifestUnsupported(
            QStringLiteral("Версия формата %1, ожидалась %2.").arg(schema).arg(supportedSchema));
    if (model != asked)
        throw ModelMirrorError::manifestUnsupported(QStringLiteral("Манифест описывает модель ") + model +
                                                    QStringLiteral(", а нужна ") + asked + QLatin1Char('.'));
    // A missing platform and one whose status is not "ready" give different errors, the latter
    // carrying the status text.
    const auto entry = platforms.find(platform);
    if (entry == platforms.end()) throw ModelMirrorError::platformUnavailable(platform);
    if (!entry->second.isReady()) throw ModelMirrorError::platformNotReady(platform, entry->second.status);
    if (entry->second.files.empty())
        throw ModelMirrorError::manifestUnsupported(QStringLiteral("Для платформы не перечислены файлы."));
    // One bad file rejects the whole list: the exception leaves before anything is returned.
    std::vector<ResolvedFile> resolved;
    for (const File& file : entry->second.files) {
        if (file.sha256.isEmpty())
            throw ModelMirrorError::manifestUnsupported(QStringLiteral("У файла ") + file.role +
                                                        QStringLiteral(" нет контрольной суммы."));
        if (file.size < 1)
            throw ModelMirrorError::manifestUnsupported(QStringLiteral("У файла ") + file.role +
                                                        QStringLiteral(" не указан размер."));
        resolved.push_back({file, resolve(file.url)});
    }
    return resolved;
}

QUrl ModelManifest::resolve(const QString& url) const {
    const QUrl direct(url, QUrl::StrictMode);
    // An address with its own scheme is used as it stands, and baseUrl isn't needed then.
    if (hasScheme(direct)) return direct;
    QString base = baseUrl.value_or(QString());
    // Resolving replaces whatever follows the base's last slash: with base path /a/v2, m.zip would
    // give /a/m.zip, while /a/v2/ gives /a/v2/m.zip.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QUrl baseURL(base, QUrl::StrictMode);
    // With no baseUrl the base is just "/", which has no scheme either.
    if (!baseUrl || !hasScheme(baseURL))
        throw ModelMirrorError::manifestUnsupported(QStringLiteral("Относительный адрес ") + url +
                                                    QStringLiteral(" без baseUrl."));
    const QUrl relative(url, QUrl::StrictMode);
    // An invalid relative address becomes an empty QUrl, so the next check refuses it with the
    // same error as an address that fails to resolve.
    const QUrl result = relative.isValid() ? baseURL.resolved(relative) : QUrl();
    if (!result.isValid() || result.isRelative())
        throw ModelMirrorError::manifestUnsupported(QStringLiteral("Адрес ") + url +
                                                    QStringLiteral(" не разбирается."));
    return result;
}

} // namespace sorvel::mirror

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::mirror {

// What the model mirror publishes for one model: per platform, the files to fetch.
struct ModelManifest {
    static constexpr int supportedSchema = 2;
    // A manifest lists a few files per platform, a few kilobytes in all: a body past this is
    // refused unread.
    static constexpr qint64 maximumBytes = 1 << 20;

    struct File {
        enum class Kind { archive, file };

        QString role;
        QString url;
        QString sha256;
        qint64 size = 0;
        Kind kind = Kind::file;

        friend bool operator==(const File&, const File&) = default;
    };

    struct Platform {
        QString status;
        std::vector<File> files;

        [[nodiscard]] bool isReady() const { return status == QLatin1String("ready"); }
        friend bool operator==(const Platform&, const Platform&) = default;
    };

    struct ResolvedFile {
        File file;
        QUrl url;

        [[nodiscard]] const QString& role() const { return file.role; }
        [[nodiscard]] const QString& sha256() const { return file.sha256; }
        [[nodiscard]] qint64 size() const { return file.size; }
        [[nodiscard]] File::Kind kind() const { return file.kind; }
        friend bool operator==(const ResolvedFile&, const ResolvedFile&) = default;
    };

    int schema = 0;
    QString model;
    std::optional<QString> version;
    std::optional<QString> baseUrl;
    std::map<QString, Platform> platforms;

    // Decodes manifest.json; DecodingError on a missing key, a wrong type, an unknown kind or more
    // than maximumBytes.
    static ModelManifest decode(const QByteArray& json);

    // The platform's files in manifest order, checked and with absolute addresses;
    // ModelMirrorError on the first check that fails.
    [[nodiscard]] std::vector<ResolvedFile> files(const QString& platform, const QString& model) const;

    friend bool operator==(const ModelManifest&, const ModelManifest&) = default;

private:
    [[nodiscard]] QUrl resolve(const QString& url) const;
};

} // namespace sorvel::mirror

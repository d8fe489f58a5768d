#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace sorvel::proto {

// The cache of model files proven against their digests, ".verified.json" in the models folder
// that both flavours share, so a later start can trust a multi-gigabyte file by its size and
// modification time alone. Every operation reads the file anew; a missing, unreadable or
// undecodable file is an empty cache. Writes replace the file atomically under a lock file
// beside it; a failed write is ignored (the file is hashed again next time).
class VerifiedModelFiles {
public:
    struct Mark {
        // As the manifest spelled it.
        QString sha256;
        qint64 size = 0;
        // Content modification time, seconds since 2001-01-01 00:00:00 UTC.
        double modified = 0;

        friend bool operator==(const Mark&, const Mark&) = default;
    };
    // Absolute path → mark.
    using Marks = std::map<QString, Mark>;

    // What the file system says of a file now; nothing when either fact cannot be read.
    struct Facts {
        qint64 size = 0;
        double modified = 0;
    };

    static constexpr const char* fileName = ".verified.json";
    // A cache holds a handful of entries; anything larger is not one.
    static constexpr qint64 maximumBytes = 1 << 20;

    explicit VerifiedModelFiles(QString modelsFolder);

    [[nodiscard]] QString cachePath() const;
    [[nodiscard]] Marks read() const;
    // Known with the file's current size and time (within 1 s); with a digest at hand, also
    // proven against that digest, so a file the mirror has since replaced is not trusted.
    [[nodiscard]] bool isRemembered(const QString& path, const std::optional<QString>& digest = {}) const;
    // Remembered with this digest, or hashed off this thread and remembered when it matches.
    [[nodiscard]] QCoro::Task<bool> verify(QString path, QString sha256) const;
    void remember(const QString& path, const QString& sha256) const;
    void forget(const QString& path) const;

    static std::optional<Facts> facts(const QString& path);
    // DecodingError when the bytes are not a cache.
    static Marks decode(const QByteArray& bytes);
    // Compact JSON.
    static QByteArray encode(const Marks& marks);

private:
    [[nodiscard]] bool matches(const Mark& mark, const Facts& facts) const;
    void update(const std::function<void(Marks&)>& change) const;

    QString m_folder;
};

} // namespace sorvel::proto

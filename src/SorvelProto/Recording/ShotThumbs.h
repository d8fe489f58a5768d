#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QString>
#include <optional>

class QQmlEngine;

namespace sorvel::proto {

// The small images the screenshot cards show, by file path, for the whole run: made once per
// path off the main thread (longer side at most 680 pixels, the file's orientation applied) and
// served to QML as "image://shot-thumbs/<path>". A failure is not kept, so the next request
// tries again. Any thread.
class ShotThumbs {
public:
    static constexpr int longerSide = 680;

    static ShotThumbs& shared();

    [[nodiscard]] std::optional<QImage> cached(const QString& path) const;
    // The cached thumbnail, or one made now (on the calling thread) and cached; null when the
    // file gives none.
    QImage thumb(const QString& path);
    // The thumbnail of a file, or a null image.
    static QImage make(const QString& path);
    // Serves the thumbnails to an engine's images, made on the worker pool.
    static void offer(QQmlEngine& engine);

private:
    ShotThumbs() = default;

    mutable QMutex m_lock;
    QHash<QString, QImage> m_byPath;
};

} // namespace sorvel::proto

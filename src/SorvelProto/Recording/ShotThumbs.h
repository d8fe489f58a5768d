#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>
#include <optional>

class QQmlEngine;

namespace sorvel::proto {

// The small images the screenshot cards show, by file path: made off the main thread (longer
// side at most 680 pixels, the file's orientation applied) and served to QML as
// "image://shot-thumbs/<path>". The ones used last are kept within a budget, so a day of visits
// to records with screenshots holds a few records' worth rather than every card ever shown. A
// failure is not kept, so the next request tries again. Any thread.
class ShotThumbs {
public:
    static constexpr int longerSide = 680;
    // About 28 thumbnails of a wide screen's shot.
    static constexpr qint64 budgetBytes = 32LL * 1024 * 1024;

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
    // Costs in KiB; a lookup makes the entry the most recently used.
    mutable QCache<QString, QImage> m_byPath{int(budgetBytes / 1024)};
};

} // namespace sorvel::proto

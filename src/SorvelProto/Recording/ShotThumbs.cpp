/*
 * Makes screenshot thumbnails on worker threads and hands them to QML. An image request becomes a
 * pooled job that asks the shared cache, which decodes the file on a miss. The lock covers only
 * cache access, so slow decoding does not hold up other lookups.
 */
#include "ShotThumbs.h"

#include <QImageReader>
#include <QQmlEngine>
#include <QQuickAsyncImageProvider>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>

namespace sorvel::proto {

namespace {

class ThumbResponse : public QQuickImageResponse, public QRunnable {
public:
    explicit ThumbResponse(QString path)
        : m_path(std::move(path)) {
        // The QML engine disposes of the response after finished, so the pool must not delete it
        // too.
        setAutoDelete(false);
    }
    void run() override {
        // The image is stored before finished is emitted, because the engine reads the texture or
        // the error after that signal.
        m_image = ShotThumbs::shared().thumb(m_path);
        Q_EMIT finished();
    }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_image.isNull() ? QStringLiteral("снимок пропал") : QString(); }

private:
    QString m_path;
    QImage m_image;
};

class ThumbImages : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize&) override {
        // The id arrives percent-encoded: "%2Ftmp%2Fa%20b.png" becomes "/tmp/a b.png".
        auto* response = new ThumbResponse(QUrl::fromPercentEncoding(id.toUtf8()));
        QThreadPool::globalInstance()->start(response);
        return response;
    }
};

} // namespace

ShotThumbs& ShotThumbs::shared() {
    static ShotThumbs* instance = new ShotThumbs;
    return *instance;
}

std::optional<QImage> ShotThumbs::cached(const QString& path) const {
    QMutexLocker locked(&m_lock);
    const QImage* found = m_byPath.object(path);
    if (!found) return std::nullopt;
    // Copied while the lock is held, since another thread's insert could evict the cached object.
    return *found;
}

QImage ShotThumbs::thumb(const QString& path) {
    if (auto image = cached(path)) return *image;
    QImage made = make(path);
    if (made.isNull()) return made;
    QMutexLocker locked(&m_lock);
    // The cost is at least 1, so tiny images also count towards the budget. Two threads may decode
    // the same file at once; the later insert replaces the earlier.
    m_byPath.insert(path, new QImage(made), int(std::max<qint64>(1, made.sizeInBytes() / 1024)));
    return made;
}

QImage ShotThumbs::make(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) return {};
    // The orientation turns the picture before it is scaled.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    if (std::max(size.width(), size.height()) > longerSide) {
        QSize scaled = size.scaled(longerSide, longerSide, Qt::KeepAspectRatio);
        // Scaling is applied before rotation, so the size is turned back to the file's own layout.
        // A 4000x3000 file with a quarter turn is fitted as 3000x4000 to 510x680, then read at
        // 680x510.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    image.setDevicePixelRatio(1);
    return image;
}

void ShotThumbs::offer(QQmlEngine& engine) {
    if (!engine.imageProvider(QStringLiteral("shot-thumbs")))
        engine.addImageProvider(QStringLiteral("shot-thumbs"), new ThumbImages);
}

} // namespace sorvel::proto

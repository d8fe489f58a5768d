/*
 * Answers QML image requests with application icons held by RecordingSetup, fetching each on that
 * object's own thread and scaling it on the requesting one.
 */
#include "Recording/AppIconProvider.h"

#include "Recording/RecordingSetup.h"

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QThread>
#include <QUrl>

namespace sorvel::proto {

namespace {

class AppIcons final : public QQuickImageProvider {
public:
    AppIcons()
        : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        // "<percent-encoded id>?<serial>": the serial only makes a new list load afresh.
        const QString key = QUrl::fromPercentEncoding(id.section(QLatin1Char('?'), 0, 0).toUtf8());
        // Filled by reference from the lambda, which is sound because both connection types return
        // only after it has run. A blocking queued call to the current thread would deadlock,
        // hence the direct one there. An unknown key leaves the image null.
        QImage image;
        QMetaObject::invokeMethod(
            &RecordingSetup::shared(),
            [&] { image = RecordingSetup::shared().iconOf(key).value_or(QImage()); },
            QThread::currentThread() == RecordingSetup::shared().thread() ? Qt::DirectConnection
                                                                          : Qt::BlockingQueuedConnection);
        if (!image.isNull() && requested.isValid())
            image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size) *size = image.size();
        return image;
    }
};

} // namespace

void offerAppIcons(QQmlEngine& engine) {
    // The engine owns the provider it is given; the check makes a repeated call harmless.
    if (!engine.imageProvider(QStringLiteral("sorvelapp")))
        engine.addImageProvider(QStringLiteral("sorvelapp"), new AppIcons);
}

} // namespace sorvel::proto

/*
 * Hands two C++ singletons to QML and serves speaker pictures through an image provider. The
 * provider joins an engine when QML first asks that engine for SpeakerFaces, so picture addresses
 * depend on that singleton having been used.
 */
#pragma once

#include "People/SpeakerFaces.h"
#include "People/VoiceModelStatus.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The speaker pictures and the voice model's status as QML types of Sorvel.Proto.People: the
// singletons are the application's one instance, owned by C++.
namespace sorvel::proto::qml {

// image://speaker-faces/face/<key> and image://speaker-faces/contact/<id>, from the store's memory.
class SpeakerFacesImages : public QQuickImageProvider {
public:
    SpeakerFacesImages()
        : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        QImage image = SpeakerFaces::shared().sourceImage(id);
        // Reports the size of the source picture, before any scaling.
        if (size) *size = image.size();
        // A request that gives just one side is not scaled. Otherwise the picture covers the
        // requested box and may exceed it: 200 by 100 asked for at 50 by 50 becomes 100 by 50.
        if (!image.isNull() && requested.isValid() && requested.width() > 0 && requested.height() > 0)
            image = image.scaled(requested, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return image;
    }
};

struct SpeakerFacesForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::SpeakerFaces)
    QML_NAMED_ELEMENT(SpeakerFaces)
    QML_SINGLETON

public:
    static SpeakerFaces* create(QQmlEngine* engine, QJSEngine*) {
        // The engine takes ownership of the provider, hence one new object per engine.
        if (!engine->imageProvider(QStringLiteral("speaker-faces")))
            engine->addImageProvider(QStringLiteral("speaker-faces"), new SpeakerFacesImages);
        QJSEngine::setObjectOwnership(&SpeakerFaces::shared(), QJSEngine::CppOwnership);
        return &SpeakerFaces::shared();
    }
};

struct VoiceModelStatusForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::VoiceModelStatus)
    QML_NAMED_ELEMENT(VoiceModelStatus)
    QML_SINGLETON

public:
    static VoiceModelStatus* create(QQmlEngine*, QJSEngine*) {
        // Without this the engine could delete an object that C++ code still uses.
        QJSEngine::setObjectOwnership(&VoiceModelStatus::shared(), QJSEngine::CppOwnership);
        return &VoiceModelStatus::shared();
    }
};

} // namespace sorvel::proto::qml

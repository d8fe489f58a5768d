#pragma once

#include "Playback/Playback.h"
#include "Playback/SmoothScrollTicker.h"
#include "Playback/Sounds.h"
#include "Playback/Speech.h"
#include "Playback/TextScrollTicks.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// Playback and the sounds as QML types of Sorvel.Proto.Playback: the singletons are the
// application's one instance, owned by C++.
namespace sorvel::proto::qml {

template <typename T>
T* playbackOwned(T& instance) {
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

struct PlaybackForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::Playback)
    QML_NAMED_ELEMENT(Playback)
    QML_SINGLETON

public:
    static Playback* create(QQmlEngine*, QJSEngine*) { return playbackOwned(Playback::shared()); }
};

struct SoundsForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::Sounds)
    QML_NAMED_ELEMENT(Sounds)
    QML_SINGLETON

public:
    static Sounds* create(QQmlEngine*, QJSEngine*) { return playbackOwned(Sounds::shared()); }
};

struct SpeechForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::Speech)
    QML_NAMED_ELEMENT(Speech)
    QML_SINGLETON

public:
    static Speech* create(QQmlEngine*, QJSEngine*) { return playbackOwned(Speech::shared()); }
};

// One per scrolling view: `SmoothScrollTicker { id: ticks }`, fed from onContentYChanged.
struct SmoothScrollTickerForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::SmoothScrollTicker)
    QML_NAMED_ELEMENT(SmoothScrollTicker)
};

// `TextScrollTicks.enabled: true` on the note editor's Flickable.
struct TextScrollTicksForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::TextScrollTicks)
    QML_NAMED_ELEMENT(TextScrollTicks)
    QML_UNCREATABLE("TextScrollTicks is attached to a Flickable")
    QML_ATTACHED(sorvel::proto::TextScrollTicks)
};

} // namespace sorvel::proto::qml

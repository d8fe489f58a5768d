/*
 * Exposes three C++ classes to QML through wrapper structs that carry the registration macros. The
 * wrappers hold no data: the engine calls their static create to get the object. Two of them pass
 * the call on to the class's own create, and the third does that work itself.
 */
#pragma once

#include "SorvelProto/Dictation/Dictation.h"
#include "SorvelProto/Dictation/DictationEngine.h"
#include "SorvelProto/Dictation/ModelWarmup.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The dictation objects the views read, as QML singletons of Sorvel.Proto; each is the
// application's one instance, owned by C++.
namespace sorvel::proto {

struct ModelWarmupForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::ModelWarmup)
    QML_NAMED_ELEMENT(ModelWarmup)
    QML_SINGLETON

public:
    static ModelWarmup* create(QQmlEngine* engine, QJSEngine* js) { return ModelWarmup::create(engine, js); }
};

struct DictationForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::Dictation)
    QML_NAMED_ELEMENT(Dictation)
    QML_SINGLETON

public:
    static Dictation* create(QQmlEngine* engine, QJSEngine* js) { return Dictation::create(engine, js); }
};

struct DictationEngineForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::DictationEngine)
    QML_NAMED_ELEMENT(DictationEngine)
    QML_SINGLETON

public:
    static DictationEngine* create(QQmlEngine*, QJSEngine*) {
        // Ownership is set before the pointer is handed over, as the engine could otherwise delete
        // the shared instance when it shuts down.
        QJSEngine::setObjectOwnership(&DictationEngine::shared(), QJSEngine::CppOwnership);
        return &DictationEngine::shared();
    }
};

} // namespace sorvel::proto

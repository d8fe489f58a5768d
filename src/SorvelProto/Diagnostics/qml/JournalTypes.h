/*
 * Lets QML reach three state objects that live outside it. Each wrapper names a foreign type and
 * supplies the create() function the engine calls for a singleton, which returns the shared C++
 * instance through cppOwned() and ignores both engine arguments.
 */
#pragma once

#include "Diagnostics/ConsentState.h"
#include "Diagnostics/DiagnosticsState.h"
#include "Diagnostics/ProblemReport.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The journal's state objects as QML singletons of Sorvel.Proto.Journal: each is the
// application's one instance, owned by C++.
namespace sorvel::proto::qml {

// Without this mark the engine would take the returned singleton as its own and delete it on
// shutdown, while C++ code still uses the same instance.
template <typename T>
T* cppOwned(T& instance) {
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

struct ConsentStateForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::ConsentState)
    QML_NAMED_ELEMENT(ConsentState)
    QML_SINGLETON

public:
    static ConsentState* create(QQmlEngine*, QJSEngine*) { return cppOwned(ConsentState::shared()); }
};

struct DiagnosticsStateForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::DiagnosticsState)
    QML_NAMED_ELEMENT(DiagnosticsState)
    QML_SINGLETON

public:
    static DiagnosticsState* create(QQmlEngine*, QJSEngine*) { return cppOwned(DiagnosticsState::shared()); }
};

struct ProblemReportForeign {
    Q_GADGET
    QML_FOREIGN(sorvel::proto::ProblemReport)
    QML_NAMED_ELEMENT(ProblemReport)
    QML_SINGLETON

public:
    static ProblemReport* create(QQmlEngine*, QJSEngine*) { return cppOwned(ProblemReport::shared()); }
};

} // namespace sorvel::proto::qml

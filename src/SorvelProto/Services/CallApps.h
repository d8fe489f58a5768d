#pragma once

#include "Platform/Audio/StreamWatch.h"

#include <QList>
#include <QString>

namespace sorvel::proto {

// How the desktop clients of a conference application show themselves: the program's file name
// as its streams carry it in application.process.binary, or its Flatpak id.
struct CallAppIdentity {
    QString binary;
    QString flatpakId;

    friend bool operator==(const CallAppIdentity&, const CallAppIdentity&) = default;
};

namespace CallApps {

// The conference application's identifier every caller passes.
inline const QString telemost = QStringLiteral("ru.yandex.desktop.telemost");

// The clients known for an application identifier, with the one SORVEL_CALL_APP names (a
// program's file name, for tests and development) added to every identifier. No client: the
// application is never seen, neither installed nor in a call.
QList<CallAppIdentity> of(const QString& bundleIdentifier);

// By exact name: a program whose name only begins with a client's is another program.
bool matches(const platform::AudioStream& stream, const QList<CallAppIdentity>& clients);

} // namespace CallApps
} // namespace sorvel::proto

/*
 * Turns the sound server's clients into the applications a recording can choose from. The live
 * form takes a snapshot off the calling thread and passes it with this process's id to the list
 * function, which filters, merges and sorts without touching the server.
 */
#include "RecordableApplicationsClient.h"

#include "Platform/Audio/PulseContext.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

QCoro::Task<std::vector<RecordableApplication>> nothing() {
    co_return std::vector<RecordableApplication>{};
}

std::vector<RecordableApplication> listNow() {
    return RecordableApplicationsClient::list(PulseClientSnapshot::take(*platform::PulseContext::shared()),
                                              getpid());
}

QCoro::Task<std::vector<RecordableApplication>> listLive() {
    auto listing = async::offThread(&listNow);
    std::vector<RecordableApplication> applications = co_await listing;
    co_return applications;
}

// An application.id of blanks counts as missing and gives way to the binary name. The result may
// still be empty, which list skips.
QString identifierOf(const PulseClientSnapshot::Client& client) {
    const QString flatpak = client.property("application.id").trimmed();
    return flatpak.isEmpty() ? client.property("application.process.binary").trimmed() : flatpak;
}

} // namespace

RecordableApplicationsClient RecordableApplicationsClient::empty() {
    return {&nothing};
}

RecordableApplicationsClient RecordableApplicationsClient::live() {
    return {&listLive};
}

std::vector<RecordableApplication> RecordableApplicationsClient::list(const PulseClientSnapshot& snapshot,
                                                                      int64_t ownProcessID) {
    std::vector<RecordableApplication> applications;
    QSet<QString> seen;
    const QString own = QString::number(ownProcessID);
    // An application may hold several connections; it plays when any of them does.
    QSet<QString> playing;
    // A full pass comes first because the entry is built from one connection only: if clients 4
    // and 9 share an identifier and just 9 plays, the entry made from 4 is still marked as
    // playing.
    for (const PulseClientSnapshot::Client& client : snapshot.clients) {
        if (snapshot.clientsWithSinkInput.contains(client.index)) playing.insert(identifierOf(client));
    }
    for (const PulseClientSnapshot::Client& client : snapshot.clients) {
        const QString identifier = identifierOf(client);
        const QString name = client.property("application.name").trimmed();
        // Skipping happens before the identifier is marked as seen, so a later connection that has
        // a name can still stand for the application.
        if (identifier.isEmpty() || name.isEmpty()) continue;
        if (identifier == QLatin1String(SORVEL_APP_ID)) continue;
        if (seen.contains(identifier)) continue;
        // Marked before the process check, so when this process holds the first named connection,
        // later ones with its identifier are dropped too.
        seen.insert(identifier);
        if (client.property("application.process.id") == own) continue;
        applications.push_back({identifier, name, playing.contains(identifier),
                                client.property("application.icon_name").trimmed()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const RecordableApplication& a, const RecordableApplication& b) {
                         // Playing applications come first; equal names within a group keep the
                         // server's order because the sort is stable.
                         if (a.usesAudio != b.usesAudio) return a.usesAudio;
                         return collator.compare(a.name, b.name) < 0;
                     });
    return applications;
}

} // namespace sorvel::recorder

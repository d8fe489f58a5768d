/*
 * Sends new journal lines in batches: five seconds after start, then hourly, and sooner on
 * request. Each send collects from the stored offsets on a worker thread, uploads the result and
 * stores the new offsets only after the client call returned without throwing. m_busy lets one
 * send run at a time, and m_sendAgain remembers that another was asked for meanwhile. A failed
 * send ends as a journal line, so the schedule goes on.
 */
#include "JournalUpload.h"

#include "Account/AccountServices.h"
#include "Account/AuthState.h"
#include "Journal/Milestone.h"
#include "Services/ProtoAppVersion.h"
#include "SorvelAPI/APIJSONEncoder.h"
#include "SorvelAPI/DiagnosticsUploadRecords.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Journal/Trace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <mutex>

namespace sorvel::proto {
namespace {

using namespace std::chrono_literals;

// Salts the machine id, so the identifier cannot be joined with the id other programs read.
constexpr const char* deviceSalt = "plover.kestrel.";

// What the worker thread hands back to send in one piece. The identifiers are looked up there as
// well, since that may read files and the defaults.
struct Prepared {
    JournalUploadSources::Collected collected;
    QString deviceID;
    QString installID;
};

// A key that was never stored reads as 0.
JournalUploadSources::Offsets storedOffsets() {
    const auto defaults = UserDefaults::standard();
    return {defaults->value(QLatin1String(JournalUpload::actionsOffsetKey)).toLongLong(),
            defaults->value(QLatin1String(JournalUpload::jsonlOffsetKey)).toLongLong(),
            defaults->value(QLatin1String(JournalUpload::marksOffsetKey)).toLongLong()};
}

void storeOffsets(const JournalUploadSources::Offsets& offsets) {
    const auto defaults = UserDefaults::standard();
    defaults->setValue(QLatin1String(JournalUpload::actionsOffsetKey), offsets.actions);
    defaults->setValue(QLatin1String(JournalUpload::jsonlOffsetKey), offsets.jsonl);
    defaults->setValue(QLatin1String(JournalUpload::marksOffsetKey), offsets.marks);
    defaults->sync();
}

// "<prefix>" + the first 12 characters of a new UUID's text, lower-cased.
QString randomIdentifier(const QString& prefix) {
    // The 12 characters include the UUID's first hyphen: eight hex digits, the hyphen, three more
    // digits.
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toLower();
}

// The text stored under the key, or a new one stored there. The read and write must not interleave.
QString storedIdentifier(const char* key, const QString& prefix) {
    // One lock serves every key. Without it two first calls could both find nothing and return
    // different identifiers, of which only one stays stored.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    const auto defaults = UserDefaults::standard();
    const QString stored = defaults->value(QLatin1String(key)).toString();
    if (!stored.isEmpty()) return stored;
    const QString made = randomIdentifier(prefix);
    defaults->setValue(QLatin1String(key), made);
    defaults->sync();
    return made;
}

// The first machine id that is there, without its line feed; never logged or sent.
std::optional<QByteArray> machineIdentifier(const QStringList& files) {
    // A file that cannot be opened or holds no id passes the turn to the next path.
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QByteArray id = file.read(4096);
        if (id.endsWith('\n')) id.chop(1);
        if (!id.isEmpty()) return id;
    }
    return std::nullopt;
}

// A SorvelError without a user text leaves the try block and gets the general description, like
// any other exception.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        if (!known.userText().isEmpty()) return known.userText();
    } catch (...) {
    }
    return describe(error);
}

bool authenticated() {
    const AuthState& auth = AuthState::shared();
    // Both conditions must hold: in the working phase with localOnly set, the batch goes out
    // without authorisation.
    return auth.phase().kind == AppPhase::Case::working && !auth.localOnly();
}

} // namespace

JournalUpload& JournalUpload::shared() {
    static JournalUpload* upload = new JournalUpload;
    return *upload;
}

QStringList JournalUpload::machineIdFiles() {
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

// The same machine id gives the same result at every start, with nothing stored. Only without one
// is a random identifier made and kept under machineKey.
QString JournalUpload::deviceID(const QStringList& files) {
    if (const auto id = machineIdentifier(files)) {
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray(deviceSalt) + *id, QCryptographicHash::Sha256);
        return QStringLiteral("linux-") + QString::fromLatin1(digest.toHex().left(12));
    }
    return storedIdentifier(machineKey, QStringLiteral("linux-"));
}

// Computed once per process, so a later change to the files is not seen. The lock is held through
// the first computation, because send calls this from a worker thread.
QString JournalUpload::deviceID() {
    static std::mutex lock;
    static std::optional<QString> cache;
    const std::lock_guard guard(lock);
    if (!cache) cache = deviceID(machineIdFiles());
    return *cache;
}

QString JournalUpload::installID() {
    return storedIdentifier(installKey, QStringLiteral("put-"));
}

void JournalUpload::start() {
    // A second call would otherwise start a second hourly loop.
    if (m_started) return;
    m_started = true;
    async::detach(firstSend(), QStringLiteral("журнал: первая выгрузка"), this);
    async::detach(ticks(), QStringLiteral("журнал: выгрузка по часам"), this);
}

QCoro::Task<> JournalUpload::firstSend() {
    auto waiting = m_clock.sleep(5s);
    co_await waiting;
    auto sending = send();
    co_await sending;
}

// Runs without end. Each send is detached, not awaited, so a slow one does not push back the next
// tick.
QCoro::Task<> JournalUpload::ticks() {
    for (;;) {
        auto waiting = m_clock.sleep(1h);
        co_await waiting;
        // A tick during a send is dropped by the send itself.
        async::detach(send(), QStringLiteral("журнал: выгрузка"), this);
    }
}

// A request before start is dropped, not remembered. Requests during a send merge: three calls
// lead to one further send.
void JournalUpload::sendSoon() {
    if (!m_started) return;
    if (m_busy) {
        m_sendAgain = true;
        return;
    }
    async::detach(send(), QStringLiteral("журнал: выгрузка"), this);
}

QCoro::Task<> JournalUpload::send() {
    // Nothing suspends between this test and the assignment, so a second call on the same thread
    // cannot slip through.
    if (m_busy) co_return;
    m_busy = true;
    const JournalUploadSources::Paths paths{
        Trace::filePath(),
        QDir(storage::SorvelStorage::current().logsDirectory()).filePath(QStringLiteral("proto.jsonl")),
        Milestone::filePath()};
    const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
    try {
        // The lambda holds copies of the paths and the time and does not capture this, so the
        // worker thread touches no member of the object.
        auto preparing = async::offThread([paths, now] {
            return Prepared{JournalUploadSources::collect(paths, storedOffsets(), now), deviceID(),
                            installID()};
        });
        Prepared prepared = co_await preparing;
        const auto& offsets = prepared.collected.offsets;
        // Without events the stored offsets stay as they are; only upload moves them.
        if (prepared.collected.events.isEmpty()) {
            Trace::write(
                Trace::Kind::state,
                QStringLiteral("журнал: нового нет (%1/%2)").arg(offsets.actions).arg(offsets.jsonl));
        } else {
            Trace::write(Trace::Kind::state,
                         QStringLiteral("журнал: к выгрузке %1 строк").arg(prepared.collected.events.size()));
            auto uploading = upload(std::move(prepared.collected), prepared.deviceID, prepared.installID);
            co_await uploading;
        }
    } catch (...) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("журнал: выгрузка не дошла - ") + failureText(std::current_exception()));
    }
    // Reached after a failure too, since the catch above takes every exception. A flag left set
    // would block all later sends.
    m_busy = false;
    if (m_sendAgain) {
        // Cleared before the new send, so that a request arriving during it counts afresh. m_busy
        // must already be false, or that send would return at once.
        m_sendAgain = false;
        async::detach(send(), QStringLiteral("журнал: выгрузка"), this);
    }
}

// Stores the new offsets once the server accepted the batch; a failure keeps them, so the same
// lines are read again next time.
QCoro::Task<> JournalUpload::upload(JournalUploadSources::Collected collected, QString device,
                                    QString install) {
    QList<EventDTO> events = std::move(collected.events);
    // Keeps the last eventLimit events: with 50 too many, the first 50 are left out. The offsets
    // stored below are still those of the whole collection.
    if (events.size() > eventLimit) events = events.mid(events.size() - eventLimit);
    nlohmann::json list = nlohmann::json::array();
    for (const EventDTO& event : events)
        list.push_back(event);
    // Each inner list is a pair that begins with a string, so nlohmann::json builds an object here
    // and not an array.
    const nlohmann::json batch{{"platform", api::DiagnosticsEndpoints::platform},
                               {"app_version", ProtoAppVersion::current().versionText()},
                               {"device_id", device},
                               {"install_id", install},
                               {"events", std::move(list)}};
    const api::APIAuthRequirement auth =
        authenticated() ? api::APIAuthRequirement::bearer(true) : api::APIAuthRequirement::none();
    const api::APIClient client = AccountServices::current().client();
    auto sending = client.send(api::DiagnosticsEndpoints::events(api::APIJSONEncoder::dump(batch), auth));
    co_await sending;
    storeOffsets(collected.offsets);
}

} // namespace sorvel::proto

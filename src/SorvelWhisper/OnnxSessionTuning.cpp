#include "OnnxSessionTuning.h"

#include "OnnxRuntimeApi.h"
#include "WhisperJournal.h"

#include <QFile>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace sorvel::whisper {
namespace {

const OrtApi* api = nullptr;
decltype(OrtApi::CreateSession) engineCreateSession = nullptr;
decltype(OrtApi::ReleaseSession) engineReleaseSession = nullptr;
thread_local const OnnxSessionTuning::ThreadsFor* innermost = nullptr;
thread_local OnnxSessionTuning::SharedSessions* sharing = nullptr;

// How many engines hold each shared session; the last one's release frees it.
std::mutex holdersLock;
std::map<OrtSession*, int> holders;

void hold(OrtSession* session) {
    const std::lock_guard lock(holdersLock);
    ++holders[session];
}

bool accepted(OrtStatus* status) {
    if (!status) return true;
    api->ReleaseStatus(status);
    return false;
}

// sherpa-onnx's options with our changes, in a copy: the engine creates its other sessions from the
// same options after this one.
OrtStatus* tunedCreateSession(const OrtEnv* env, const char* modelPath, const OrtSessionOptions* options,
                              OrtSession** out) noexcept {
    if (sharing && modelPath) {
        if (OrtSession* shared = sharing->sessionOf(modelPath)) {
            hold(shared);
            *out = shared;
            return nullptr;
        }
    }
    OrtSessionOptions* tuned = nullptr;
    if (!accepted(api->CloneSessionOptions(options, &tuned)))
        return engineCreateSession(env, modelPath, options, out);
    bool ok = accepted(api->AddSessionConfigEntry(tuned, "session.intra_op.allow_spinning", "0"));
    if (const std::optional<int> threads = OnnxSessionTuning::ThreadsFor::threadsOf(modelPath))
        ok = ok && accepted(api->SetIntraOpNumThreads(tuned, *threads));
    OrtStatus* status = engineCreateSession(env, modelPath, ok ? tuned : options, out);
    api->ReleaseSessionOptions(tuned);
    if (!status && sharing && modelPath && *out) {
        hold(*out);
        sharing->keep(modelPath, *out);
    }
    return status;
}

void tunedReleaseSession(OrtSession* session) noexcept {
    {
        const std::lock_guard lock(holdersLock);
        const auto held = holders.find(session);
        if (held != holders.end() && --held->second > 0) return;
        if (held != holders.end()) holders.erase(held);
    }
    engineReleaseSession(session);
}

// The protection of the mapping that holds the address, from /proc/self/maps.
std::optional<int> protectionAt(const void* address) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto at = quintptr(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2) continue;
        bool fromRead = false;
        bool toRead = false;
        const quintptr from = range[0].toULongLong(&fromRead, 16);
        const quintptr to = range[1].toULongLong(&toRead, 16);
        if (!fromRead || !toRead || at < from || at >= to || fields[1].size() < 3) continue;
        return (fields[1][0] == 'r' ? PROT_READ : 0) | (fields[1][1] == 'w' ? PROT_WRITE : 0) |
               (fields[1][2] == 'x' ? PROT_EXEC : 0);
    }
    return std::nullopt;
}

// The table lives in the library's relocated read-only data: its page is made writable for the
// one store and given back its protection.
template <typename Entry>
bool replaceEntry(const Entry* constSlot, Entry entry) {
    auto* slot = const_cast<Entry*>(constSlot);
    const std::optional<int> protection = protectionAt(slot);
    if (!protection) return false;
    if (*protection & PROT_WRITE) {
        *slot = entry;
        return true;
    }
    const auto pageSize = quintptr(::sysconf(_SC_PAGESIZE));
    void* page = reinterpret_cast<void*>(quintptr(slot) & ~(pageSize - 1));
    if (::mprotect(page, pageSize, *protection | PROT_WRITE) != 0) return false;
    *slot = entry;
    ::mprotect(page, pageSize, *protection);
    return true;
}

bool installNow() {
    const auto getApiBase = reinterpret_cast<const OrtApiBase* (*)()>(::dlsym(RTLD_DEFAULT, "OrtGetApiBase"));
    const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
    const char* version = base ? base->GetVersionString() : nullptr;
    const OrtApi* table = base ? base->GetApi(ortApiVersion) : nullptr;
    if (!table) {
        WhisperJournal::write(QStringLiteral("потоки: в onnxruntime %1 нет API %2 - пулы движков "
                                             "остаются с настройками sherpa-onnx")
                                  .arg(QString::fromUtf8(version ? version : "unknown"))
                                  .arg(ortApiVersion));
        return false;
    }
    api = table;
    engineCreateSession = table->CreateSession;
    engineReleaseSession = table->ReleaseSession;
    // The release first: a session shared before it was in place would be freed twice.
    if (!replaceEntry(&table->ReleaseSession, &tunedReleaseSession) ||
        !replaceEntry(&table->CreateSession, &tunedCreateSession)) {
        WhisperJournal::write(QStringLiteral("потоки: вход сессий onnxruntime не подменить - пулы движков "
                                             "остаются с настройками sherpa-onnx"));
        return false;
    }
    // Said only when it fails: a line per process would land in whichever journal comes first.
    return true;
}

} // namespace

bool OnnxSessionTuning::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = installNow(); });
    return installed;
}

OnnxSessionTuning::ThreadsFor::ThreadsFor(QByteArray modelPath, int threads)
    : m_path(std::move(modelPath))
    , m_threads(std::max(threads, 1))
    , m_outer(innermost) {
    innermost = this;
}

OnnxSessionTuning::ThreadsFor::~ThreadsFor() {
    innermost = m_outer;
}

std::optional<int> OnnxSessionTuning::ThreadsFor::threadsOf(const char* modelPath) {
    for (const ThreadsFor* scope = innermost; scope; scope = scope->m_outer)
        if (modelPath && scope->m_path == modelPath) return scope->m_threads;
    return std::nullopt;
}

OnnxSessionTuning::SharedSessions::SharedSessions()
    : m_outer(sharing) {
    sharing = this;
}

OnnxSessionTuning::SharedSessions::~SharedSessions() {
    sharing = m_outer;
}

OrtSession* OnnxSessionTuning::SharedSessions::sessionOf(const char* modelPath) const {
    const auto it = m_sessions.find(QByteArray(modelPath));
    return it == m_sessions.end() ? nullptr : it->second;
}

void OnnxSessionTuning::SharedSessions::keep(const char* modelPath, OrtSession* session) {
    m_sessions.emplace(QByteArray(modelPath), session);
}

} // namespace sorvel::whisper

/*
 * Swaps three entries of onnxruntime's function table, CreateSession, Run and ReleaseSession, for
 * functions that tune a session, route its calls and count its holders before they call the saved
 * originals. Scope objects hook themselves into thread-local chains, which are read when a session
 * is created on that thread; what they decide is then stored per session in locked maps, so it
 * holds for runs on other threads too. Answering and RunningBy register live sessions directly and
 * are consulted at each run that reaches the replaced entry. install() has to succeed before the
 * saved pointers may be used, and scopes must end in reverse order on the thread that opened them.
 */
#include "OnnxSessionTuning.h"

#include "OnnxRuntimeApi.h"
#include "WhisperJournal.h"

#include <QFile>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <utility>
#include <unistd.h>

namespace sorvel::whisper {
namespace {

// The same table whose entries are replaced, so its CreateSession, Run and ReleaseSession lead
// back to the functions here; the engine pointers below are the way to the real ones.
const OrtApi* api = nullptr;
decltype(OrtApi::CreateSession) engineCreateSession = nullptr;
decltype(OrtApi::ReleaseSession) engineReleaseSession = nullptr;
decltype(OrtApi::Run) engineRun = nullptr;
bool installed = false;
// Heads of the scope chains: a constructor puts its object here and keeps the previous head in
// m_outer, and the destructor puts that one back.
thread_local const OnnxSessionTuning::ThreadsFor* innermost = nullptr;
thread_local OnnxSessionTuning::SharedSessions* sharing = nullptr;
thread_local const OnnxSessionTuning::OneCallAtATime* innermostTurns = nullptr;
thread_local OnnxSessionTuning::CompanionOf* innermostCompanion = nullptr;
// The engine's environment, which sessions of our own share.
std::atomic<const OrtEnv*> engineEnv{nullptr};

// The sessions that run one call at a time, each with its turn; counted so that every other call
// goes straight on.
std::atomic<int> turnSessions{0};
// Guards the map only and is never held while a model runs.
std::mutex turnsLock;
std::map<OrtSession*, std::unique_ptr<std::mutex>> turnOf;

// The pointer is used after turnsLock is dropped. It stays valid until forgetTurn erases the
// entry, so a session must not be released while one of its runs is under way.
std::mutex* turnFor(OrtSession* session) {
    if (turnSessions.load(std::memory_order_acquire) == 0) return nullptr;
    const std::lock_guard lock(turnsLock);
    const auto found = turnOf.find(session);
    return found == turnOf.end() ? nullptr : found->second.get();
}

// Counts down only when an entry was really there, which keeps turnSessions equal to the size of
// turnOf.
void forgetTurn(OrtSession* session) {
    const std::lock_guard lock(turnsLock);
    if (turnOf.erase(session) > 0) turnSessions.fetch_sub(1);
}

// How many engines hold each shared session; the last one's release frees it.
std::mutex holdersLock;
// Has entries only for sessions created or handed out inside a SharedSessions scope; one without
// an entry is freed at its first release.
std::map<OrtSession*, int> holders;

// Each hold is paid back by one tunedReleaseSession. Two engines on one session bring the count to
// 2: the first release leaves 1 and returns, the second reaches 0 and frees it.
void hold(OrtSession* session) {
    const std::lock_guard lock(holdersLock);
    ++holders[session];
}

// Consumes the status: a failure is released here, so the caller must not touch or return it
// afterwards.
bool accepted(OrtStatus* status) {
    if (!status) return true;
    api->ReleaseStatus(status);
    return false;
}

// sherpa-onnx's options with our changes, in a copy: the engine creates its other sessions from the
// same options after this one.
OrtStatus* tunedCreateSession(const OrtEnv* env, const char* modelPath, const OrtSessionOptions* options,
                              OrtSession** out) noexcept {
    // Stored before any scope is told of the session, because CompanionOf::made reads the
    // environment from here.
    engineEnv = env;
    OnnxSessionTuning::CompanionOf* companion = OnnxSessionTuning::CompanionOf::covering(modelPath);
    if (sharing && modelPath) {
        // A shared session keeps the options it was first created with; a ThreadsFor around a
        // later engine does not change them.
        if (OrtSession* shared = sharing->sessionOf(modelPath)) {
            hold(shared);
            *out = shared;
            // Reported as not created, so the scope lists the session but makes no companion from
            // it.
            if (companion) companion->made(shared, false, nullptr);
            return nullptr;
        }
    }
    OrtSessionOptions* tuned = nullptr;
    // Without a copy there is nothing to change, so the session is made from the given options and
    // gets no companion, turn or holder count.
    if (!accepted(api->CloneSessionOptions(options, &tuned)))
        return engineCreateSession(env, modelPath, options, out);
    // Once one setting is refused, ok stays false and the session is created from the untouched
    // options rather than from a half-changed copy.
    bool ok = accepted(api->AddSessionConfigEntry(tuned, "session.intra_op.allow_spinning", "0"));
    if (const std::optional<int> threads = OnnxSessionTuning::ThreadsFor::threadsOf(modelPath))
        ok = ok && accepted(api->SetIntraOpNumThreads(tuned, *threads));
    // This status belongs to the caller and is returned as it is, so it does not go through
    // accepted(), which would free it.
    OrtStatus* status = engineCreateSession(env, modelPath, ok ? tuned : options, out);
    // Comes before the release of tuned, since made() creates the companion from these very
    // options.
    if (!status && *out && companion) companion->made(*out, true, ok ? tuned : options);
    api->ReleaseSessionOptions(tuned);
    // The turn is registered before the caller gets the session back, so even its first run finds
    // the mutex.
    if (!status && *out && OnnxSessionTuning::OneCallAtATime::covers(modelPath)) {
        const std::lock_guard lock(turnsLock);
        if (turnOf.emplace(*out, std::make_unique<std::mutex>()).second) turnSessions.fetch_add(1);
    }
    // The creating engine counts as the first holder, and the scope remembers the path for the
    // next one.
    if (!status && sharing && modelPath && *out) {
        hold(*out);
        sharing->keep(modelPath, *out);
    }
    return status;
}

// The last holder's release first removes the session from this thread's scopes and from the
// turns, then frees it. The other way round, a new session at the same address could be taken for
// the old one.
void tunedReleaseSession(OrtSession* session) noexcept {
    {
        const std::lock_guard lock(holdersLock);
        const auto held = holders.find(session);
        if (held != holders.end() && --held->second > 0) return;
        if (held != holders.end()) holders.erase(held);
    }
    // A session freed inside the scope that shares it is handed to no later engine: sherpa-onnx
    // opens some models once to read their metadata before it creates the engine's session.
    for (OnnxSessionTuning::SharedSessions* scope = sharing; scope; scope = scope->outer())
        scope->forget(session);
    for (OnnxSessionTuning::CompanionOf* scope = innermostCompanion; scope; scope = scope->outer())
        scope->forget(session);
    forgetTurn(session);
    engineReleaseSession(session);
}

// Serves both as the type an input must have and as the type of the tensors made here.
constexpr int floatElements = 1;

// What some sessions' calls are given to, by session; counted so that every other call goes
// straight on without the lock.
template <typename Handler>
class SessionTable {
public:
    // All the sessions share one handler. A session already present gets the new handler without
    // being counted again, and null ones are skipped: adding {s, s, nullptr} to an empty table
    // raises the count by 1.
    void add(const std::vector<OrtSession*>& sessions, Handler handler) {
        const auto shared = std::make_shared<const Handler>(std::move(handler));
        const std::lock_guard lock(m_lock);
        for (OrtSession* session : sessions)
            if (session && m_of.insert_or_assign(session, shared).second) m_count.fetch_add(1);
    }
    void remove(const std::vector<OrtSession*>& sessions) {
        const std::lock_guard lock(m_lock);
        for (OrtSession* session : sessions)
            if (session && m_of.erase(session) > 0) m_count.fetch_sub(1);
    }
    [[nodiscard]] bool empty() const { return m_count.load(std::memory_order_acquire) == 0; }
    // The lock covers the lookup alone, so long calls do not hold each other up. The returned
    // pointer keeps the handler alive even if remove() drops it during the call.
    std::shared_ptr<const Handler> find(OrtSession* session) const {
        if (empty()) return nullptr;
        const std::lock_guard lock(m_lock);
        const auto found = m_of.find(session);
        return found == m_of.end() ? nullptr : found->second;
    }

private:
    // The number of entries in m_of: changed under the lock, read without it.
    std::atomic<int> m_count{0};
    mutable std::mutex m_lock;
    std::map<OrtSession*, std::shared_ptr<const Handler>> m_of;
};

// The sessions whose calls an Answering is given.
SessionTable<OnnxSessionTuning::Answering::Answer> answered;

// The value's shape and float values, when it is a float tensor.
bool floatTensorOf(const OrtValue* value, std::vector<int64_t>& shape, std::span<const float>& values) {
    // Every failure between here and the release below only clears ok, so the info is freed on
    // each path.
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (!accepted(api->GetTensorTypeAndShape(value, &info))) return false;
    int type = 0;
    std::size_t dimensions = 0;
    bool ok = accepted(api->GetTensorElementType(info, &type)) && type == floatElements &&
              accepted(api->GetDimensionsCount(info, &dimensions));
    if (ok) {
        shape.assign(dimensions, 0);
        ok = accepted(api->GetDimensions(info, shape.data(), dimensions));
    }
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (!ok) return false;
    // Starting from 1 gives a tensor without dimensions its single value; shape {2, 3, 4} gives
    // 24, and a zero dimension gives 0.
    std::size_t count = 1;
    for (const int64_t dimension : shape) {
        // Checked before the cast, which would turn -1 into a huge unsigned count.
        if (dimension < 0) return false;
        count *= std::size_t(dimension);
    }
    void* data = nullptr;
    // onnxruntime offers the data only through a non-const value, though it is just read here. A
    // null pointer passes only for an empty tensor.
    if (!accepted(api->GetTensorMutableData(const_cast<OrtValue*>(value), &data)) || (!data && count > 0)) return false;
    // A view into the tensor, not a copy: it is good only as long as the OrtValue lives.
    values = {static_cast<const float*>(data), count};
    return true;
}

// The values are copied out, so the result outlives the release of the OrtValue.
std::optional<OnnxSessionTuning::FloatTensor> copyOf(const OrtValue* value) {
    OnnxSessionTuning::FloatTensor tensor;
    std::span<const float> values;
    if (!floatTensorOf(value, tensor.shape, values)) return std::nullopt;
    tensor.values.assign(values.begin(), values.end());
    return tensor;
}

// A new tensor of onnxruntime's default allocator holding the values, as a run gives its outputs.
OrtValue* valueOf(const OnnxSessionTuning::FloatTensor& tensor) {
    OrtAllocator* allocator = nullptr;
    OrtValue* value = nullptr;
    if (!accepted(api->GetAllocatorWithDefaultOptions(&allocator)) ||
        !accepted(api->CreateTensorAsOrtValue(allocator, tensor.shape.data(), tensor.shape.size(), floatElements,
                                              &value)))
        return nullptr;
    void* data = nullptr;
    if (!accepted(api->GetTensorMutableData(value, &data)) || (!data && !tensor.values.empty())) {
        // The tensor is already ours at this point, so it must be freed before giving up.
        api->ReleaseValue(value);
        return nullptr;
    }
    if (!tensor.values.empty()) std::memcpy(data, tensor.values.data(), tensor.values.size() * sizeof(float));
    return value;
}

OrtStatus* answeredRun(const OnnxSessionTuning::Answering::Answer& answer, OrtSession* session,
                       const OrtRunOptions* runOptions, const char* const* inputNames, const OrtValue* const* inputs,
                       const char* const* outputNames, OrtValue** outputs) {
    std::vector<int64_t> shape;
    std::span<const float> input;
    // An input that is not a float tensor cannot be shown to an Answer, so the model takes the
    // call as it came.
    if (!floatTensorOf(inputs[0], shape, input)) return engineRun(session, runOptions, inputNames, inputs, 1, outputNames, 1, outputs);
    // The shape and input are views of this frame and of the caller's tensor, so an Answer that
    // needs them after it returns has to copy them.
    const OnnxSessionTuning::Call call{
        session, inputNames[0], outputNames[0], shape, input, [&]() -> std::optional<OnnxSessionTuning::FloatTensor> {
            // The model writes into an output of its own, not the caller's. An Answer may thus run
            // the model, look at the result and still return nothing, and the call goes on with
            // outputs untouched.
            OrtValue* output = nullptr;
            if (!accepted(engineRun(session, runOptions, inputNames, inputs, 1, outputNames, 1, &output)))
                return std::nullopt;
            std::optional<OnnxSessionTuning::FloatTensor> copy = copyOf(output);
            api->ReleaseValue(output);
            return copy;
        }};
    // The caller's output is set only when the whole tensor is built, and then belongs to the
    // caller. No answer, or a tensor that cannot be made, falls through to the model.
    if (const std::optional<OnnxSessionTuning::FloatTensor> answered = answer(call)) {
        if (OrtValue* value = valueOf(*answered)) {
            outputs[0] = value;
            return nullptr;
        }
    }
    return engineRun(session, runOptions, inputNames, inputs, 1, outputNames, 1, outputs);
}

// The sessions whose runs another form of their model makes.
SessionTable<OnnxSessionTuning::RunningBy::Run> runBy;

// Every run of every engine comes here: a call of a session that takes turns waits for its turn
// first; a session run by another form goes there; a call of an answered session goes to its
// Answering, all others straight on.
OrtStatus* tunedRun(OrtSession* session, const OrtRunOptions* runOptions, const char* const* inputNames,
                    const OrtValue* const* inputs, size_t inputCount, const char* const* outputNames,
                    size_t outputCount, OrtValue** outputs) noexcept {
    // Held until the function returns, so the turn also covers a handler's work. The mutex is not
    // recursive: a handler that ran the same session through the table would wait for itself,
    // which is why run() and runStraight() call engineRun.
    std::unique_lock<std::mutex> turn;
    if (std::mutex* own = turnFor(session)) turn = std::unique_lock(*own);
    // Looked up before the Answering, so a session registered with both is run by this form.
    if (const auto run = runBy.find(session)) {
        // An exception must not leave a noexcept function called through a C table, as that would
        // end the process; it becomes a failure status.
        try {
            return (*run)({session, inputNames, inputs, inputCount, outputNames, outputCount, outputs});
        } catch (...) {
            return api->CreateStatus(1, "The decoder's step form failed.");
        }
    }
    // Only calls with one input and one output still to be allocated can be answered. When
    // outputs[0] is already set, the caller wants the result in that tensor, and an answer would
    // put another in its place.
    if (answered.empty() || inputCount != 1 || outputCount != 1 || !outputs ||
        outputs[0] || !inputs || !inputs[0] || !inputNames || !outputNames)
        return engineRun(session, runOptions, inputNames, inputs, inputCount, outputNames, outputCount, outputs);
    const std::shared_ptr<const OnnxSessionTuning::Answering::Answer> answer = answered.find(session);
    if (!answer)
        return engineRun(session, runOptions, inputNames, inputs, inputCount, outputNames, outputCount, outputs);
    // An Answer that throws costs only its answer: outputs[0] is still null then, and the model
    // makes the call.
    try {
        return answeredRun(*answer, session, runOptions, inputNames, inputs, outputNames, outputs);
    } catch (...) {
        return engineRun(session, runOptions, inputNames, inputs, inputCount, outputNames, outputCount, outputs);
    }
}

// The protection of the mapping that holds the address, from /proc/self/maps.
std::optional<int> protectionAt(const void* address) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto at = quintptr(address);
    // A line starts like "7f00a000-7f00c000 r--p". The address 7f00b010 lies in that range, so the
    // result is PROT_READ; the end of a range no longer belongs to it.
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
    // A page that is already writable takes the store directly and needs no change of protection.
    if (*protection & PROT_WRITE) {
        *slot = entry;
        return true;
    }
    const auto pageSize = quintptr(::sysconf(_SC_PAGESIZE));
    // mprotect wants a page-aligned address. With 4096-byte pages a slot at 0x5238 gives 0x5000.
    void* page = reinterpret_cast<void*>(quintptr(slot) & ~(pageSize - 1));
    // Write access is added to the present rights, so other threads can go on reading the table
    // meanwhile.
    if (::mprotect(page, pageSize, *protection | PROT_WRITE) != 0) return false;
    *slot = entry;
    ::mprotect(page, pageSize, *protection);
    return true;
}

bool installNow() {
    // Searches the libraries already loaded into the process. When the symbol is absent, the nulls
    // pass down to the table check, and the journal line names the version as unknown.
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
    // The table and the original entries are saved before any entry is replaced, because another
    // thread may come through a new entry the moment it is stored.
    api = table;
    engineCreateSession = table->CreateSession;
    engineReleaseSession = table->ReleaseSession;
    engineRun = table->Run;
    // The release first: a session shared before it was in place would be freed twice.
    if (!replaceEntry(&table->ReleaseSession, &tunedReleaseSession) || !replaceEntry(&table->Run, &tunedRun) ||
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
    // Callers that arrive together wait for the one attempt. Its result is kept, so a failure is
    // not tried again.
    static std::once_flag once;
    std::call_once(once, [] { installed = installNow(); });
    return installed;
}

bool OnnxSessionTuning::answers() {
    return install();
}

// The session list is kept so that the destructor takes out the same sessions; the handler itself
// lives in the table.
OnnxSessionTuning::Answering::Answering(std::vector<OrtSession*> sessions, Answer answer)
    : m_sessions(std::move(sessions)) {
    answered.add(m_sessions, std::move(answer));
}

// Does not wait for calls in progress: one that has already fetched the handler finishes with it,
// so what the handler captures must last that long.
OnnxSessionTuning::Answering::~Answering() {
    answered.remove(m_sessions);
}

std::optional<OnnxSessionTuning::FloatTensor> OnnxSessionTuning::run(OrtSession* session, const char* inputName,
                                                                     const char* outputName,
                                                                     std::span<const int64_t> shape,
                                                                     std::span<const float> input) {
    // install() comes first, as api and engineRun are null until it has succeeded.
    if (!install() || !session || !inputName || !outputName) return std::nullopt;
    OrtMemoryInfo* memory = nullptr;
    if (!accepted(api->CreateCpuMemoryInfo(0, 0, &memory))) return std::nullopt;
    OrtValue* value = nullptr;
    // The tensor wraps the caller's buffer without copying it, so input has to stay alive until
    // the run below is over.
    const bool made = accepted(api->CreateTensorWithDataAsOrtValue(
        memory, const_cast<float*>(input.data()), input.size_bytes(), shape.data(), shape.size(), floatElements,
        &value));
    api->ReleaseMemoryInfo(memory);
    if (!made) return std::nullopt;
    OrtValue* output = nullptr;
    std::optional<FloatTensor> result;
    // Goes to the saved entry, so the call neither waits for a turn nor reaches a handler. An
    // Answer can therefore use it on its own session without coming back to itself.
    if (accepted(engineRun(session, nullptr, &inputName, &value, 1, &outputName, 1, &output))) {
        result = copyOf(output);
        api->ReleaseValue(output);
    }
    api->ReleaseValue(value);
    return result;
}

OnnxSessionTuning::RunningBy::RunningBy(std::vector<OrtSession*> sessions, Run run)
    : m_sessions(std::move(sessions)) {
    runBy.add(m_sessions, std::move(run));
}

OnnxSessionTuning::RunningBy::~RunningBy() {
    runBy.remove(m_sessions);
}

OnnxSessionTuning::CompanionOf::CompanionOf(QByteArray modelPath, QByteArray companionPath,
                                            std::optional<int> threads)
    : m_path(std::move(modelPath))
    , m_companionPath(std::move(companionPath))
    , m_threads(threads)
    , m_outer(innermostCompanion) {
    innermostCompanion = this;
}

// Leaves the chain before the release, which walks that chain and would otherwise call forget() on
// an object being destroyed.
OnnxSessionTuning::CompanionOf::~CompanionOf() {
    innermostCompanion = m_outer;
    if (m_companion) release(m_companion);
}

// Clears the field, so the destructor no longer frees the companion and a second call gives
// nullptr.
OrtSession* OnnxSessionTuning::CompanionOf::take() {
    return std::exchange(m_companion, nullptr);
}

// Paths are compared byte for byte, so a scope must spell the file exactly as the engine passes
// it.
OnnxSessionTuning::CompanionOf* OnnxSessionTuning::CompanionOf::covering(const char* modelPath) {
    for (CompanionOf* scope = innermostCompanion; scope; scope = scope->m_outer)
        if (modelPath && scope->m_path == modelPath) return scope;
    return nullptr;
}

void OnnxSessionTuning::CompanionOf::made(OrtSession* session, bool created, const void* options) {
    // Shared sessions are listed too, once for each time they are handed out; forget() removes all
    // the repeats at once.
    m_sessions.push_back(session);
    const OrtEnv* env = engineEnv.load();
    if (!created || m_tried || !env) return;
    // Set before the attempt, so a companion that fails to load is not tried again for later
    // sessions.
    m_tried = true;
    const auto* given = static_cast<const OrtSessionOptions*>(options);
    OrtSessionOptions* own = nullptr;
    // A copy is needed only for a different thread count; otherwise the given options serve as
    // they are. If the copy was made but the count refused, own is not null and is freed before
    // returning without a companion.
    if (m_threads && !(accepted(api->CloneSessionOptions(given, &own)) &&
                       accepted(api->SetIntraOpNumThreads(own, *m_threads)))) {
        if (own) api->ReleaseSessionOptions(own);
        return;
    }
    OrtSession* companion = nullptr;
    // Created through the saved entry, so the companion is not itself tuned again, shared, given a
    // turn or listed in m_sessions. A failure leaves m_companion null and the engine's own session
    // unaffected.
    if (accepted(engineCreateSession(env, m_companionPath.constData(), own ? own : given, &companion)))
        m_companion = companion;
    if (own) api->ReleaseSessionOptions(own);
}

void OnnxSessionTuning::CompanionOf::forget(OrtSession* session) {
    std::erase(m_sessions, session);
}

// Takes the same path as an engine's release, so a session that others still hold only loses one
// holder.
void OnnxSessionTuning::release(OrtSession* session) {
    if (session && install()) tunedReleaseSession(session);
}

OrtStatus* OnnxSessionTuning::runStraight(const RunCall& call) {
    // Only ever called from inside a run, so the table is in place.
    return engineRun(call.session, nullptr, call.inputNames, call.inputs, call.inputCount, call.outputNames,
                     call.outputCount, call.outputs);
}

// Session calls made through this table pass the replaced entries, handlers and turns included;
// runStraight() is the way round them.
const OrtApi* OnnxSessionTuning::ortApi() {
    return install() ? api : nullptr;
}

// Counts below 1 become 1, since 0 would let onnxruntime choose the pool size itself.
OnnxSessionTuning::ThreadsFor::ThreadsFor(QByteArray modelPath, int threads)
    : m_path(std::move(modelPath))
    , m_threads(std::max(threads, 1))
    , m_outer(innermost) {
    innermost = this;
}

OnnxSessionTuning::ThreadsFor::~ThreadsFor() {
    innermost = m_outer;
}

// Scopes for other files are passed over, so nested scopes add up: with the decoder at 1 outside
// and the encoder at 4 inside, the decoder still gets 1.
std::optional<int> OnnxSessionTuning::ThreadsFor::threadsOf(const char* modelPath) {
    for (const ThreadsFor* scope = innermost; scope; scope = scope->m_outer)
        if (modelPath && scope->m_path == modelPath) return scope->m_threads;
    return std::nullopt;
}

OnnxSessionTuning::OneCallAtATime::OneCallAtATime(QByteArray modelPath)
    : m_path(std::move(modelPath))
    , m_outer(innermostTurns) {
    innermostTurns = this;
}

OnnxSessionTuning::OneCallAtATime::~OneCallAtATime() {
    innermostTurns = m_outer;
}

// Asked only at creation. The session keeps its turn after the scope has ended, until it is freed.
bool OnnxSessionTuning::OneCallAtATime::covers(const char* modelPath) {
    for (const OneCallAtATime* scope = innermostTurns; scope; scope = scope->m_outer)
        if (modelPath && scope->m_path == modelPath) return true;
    return false;
}

OnnxSessionTuning::SharedSessions::SharedSessions()
    : m_outer(sharing) {
    sharing = this;
}

// Ends the sharing but frees nothing: the sessions belong to the engines that hold them.
OnnxSessionTuning::SharedSessions::~SharedSessions() {
    sharing = m_outer;
}

// Looks in this scope alone, not in outer ones. The path must not be null, which
// tunedCreateSession checks first.
OrtSession* OnnxSessionTuning::SharedSessions::sessionOf(const char* modelPath) const {
    const auto it = m_sessions.find(QByteArray(modelPath));
    return it == m_sessions.end() ? nullptr : it->second;
}

void OnnxSessionTuning::SharedSessions::keep(const char* modelPath, OrtSession* session) {
    m_sessions.emplace(QByteArray(modelPath), session);
}

// The map is keyed by path and a release knows only the session, so every entry is compared.
void OnnxSessionTuning::SharedSessions::forget(OrtSession* session) {
    std::erase_if(m_sessions, [session](const auto& entry) { return entry.second == session; });
}

} // namespace sorvel::whisper

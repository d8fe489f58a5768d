#include "HangSampler.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <limits>
#include <link.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace sorvel::proto::HangSampler {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDepth = 64;
constexpr int kSamples = 100;

pthread_t mainThread;
std::atomic<bool> installed{false};
std::atomic<bool> sampled{false};
void* frames[kDepth];
std::atomic<int> frameCount{0};

int samplingSignal() {
    return SIGRTMIN + 5;
}

void onSignal(int) {
    frameCount.store(::backtrace(frames, kDepth), std::memory_order_relaxed);
    sampled.store(true, std::memory_order_release);
}

// One loaded object: where its segments lie, how far it was moved at load, and its build id.
struct Module {
    QString path;
    quintptr bias = 0;
    std::vector<std::pair<quintptr, quintptr>> segments;
    QString buildID;

    [[nodiscard]] bool contains(quintptr address) const {
        for (const auto& [start, end] : segments)
            if (address >= start && address < end) return true;
        return false;
    }
    [[nodiscard]] QString name() const { return QFileInfo(path).fileName(); }
};

QString buildIDOf(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object.dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const unsigned char*>(object.dlpi_addr + header.p_vaddr);
        const auto* end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const unsigned char* name = at + sizeof(ElfW(Nhdr));
            const unsigned char* description = name + ((note->n_namesz + 3) & ~3u);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                return QByteArray(reinterpret_cast<const char*>(description), int(note->n_descsz)).toHex();
            at = description + ((note->n_descsz + 3) & ~3u);
        }
    }
    return {};
}

std::vector<Module> loadedModules() {
    std::vector<Module> modules;
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* into) {
            Module module;
            // The executable comes first, without a name.
            module.path = object->dlpi_name && *object->dlpi_name
                              ? QString::fromUtf8(object->dlpi_name)
                              : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            module.bias = object->dlpi_addr;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = object->dlpi_phdr[i];
                if (header.p_type == PT_LOAD)
                    module.segments.emplace_back(object->dlpi_addr + header.p_vaddr,
                                                 object->dlpi_addr + header.p_vaddr + header.p_memsz);
            }
            module.buildID = buildIDOf(*object);
            static_cast<std::vector<Module>*>(into)->push_back(std::move(module));
            return 0;
        },
        &modules);
    return modules;
}

QString hex(quintptr value) {
    return QStringLiteral("0x") + QString::number(value, 16);
}

// "module+0xoffset", the offset being what `addr2line -f -C -e <module's path>` takes, then the
// name where the dynamic symbol table has one.
QString describe(quintptr address, const std::vector<Module>& modules, std::vector<bool>& used) {
    QString text = hex(address);
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!modules[i].contains(address)) continue;
        used[i] = true;
        text = modules[i].name() + QLatin1Char('+') + hex(address - modules[i].bias);
        break;
    }
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        text += QStringLiteral("  ") +
                QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname) +
                QStringLiteral(" + ") + hex(address - quintptr(info.dli_saddr));
        std::free(demangled);
    }
    return text;
}

// The application's own modules: the executable and, in a build of shared modules, ours beside it.
bool ours(const Module& module, const Module& program) {
    const QString name = module.name();
    return &module == &program || name.startsWith(QLatin1String("libSorvel")) ||
           name.startsWith(QLatin1String("libPlatform"));
}

// The frame a reader of the journal line wants first: what of ours was running, else the innermost
// frame with a name (the thread may be held inside a library with nothing of ours below).
QString whereOf(const std::vector<void*>& stack, const std::vector<Module>& modules) {
    std::vector<bool> unused(modules.size(), false);
    QString named;
    for (size_t i = 0; i < stack.size(); ++i) {
        const quintptr address = quintptr(stack[i]) - (i == 0 ? 0 : 1);
        const auto module = std::find_if(modules.begin(), modules.end(),
                                         [&](const Module& m) { return m.contains(address); });
        const QString text = describe(address, modules, unused);
        // "module+offset  name + offset": the name alone reads best where there is one.
        const qsizetype gap = text.indexOf(QStringLiteral("  "));
        const QString shown = gap < 0 ? text : text.mid(gap + 2).section(QStringLiteral(" + "), 0, 0);
        if (module != modules.end() && !modules.empty() && ours(*module, modules.front())) return shown;
        if (named.isEmpty() && gap >= 0) named = shown;
    }
    return named;
}

// The main thread's stacks, the one seen most often first.
struct Stacks {
    int taken = 0;
    QList<std::pair<int, std::vector<void*>>> ordered;
};

// Up to `most` stacks, one every 10 ms, while held and before the deadline.
Stacks sample(const std::function<bool()>& held, int most, Clock::time_point deadline) {
    Stacks found;
    if (!installed) return found;
    QMap<std::vector<void*>, int> stacks;
    for (int i = 0; i < most && held() && Clock::now() < deadline; ++i) {
        sampled.store(false);
        if (::pthread_kill(mainThread, samplingSignal()) != 0) break;
        for (int spin = 0; spin < 200 && !sampled.load(std::memory_order_acquire); ++spin)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (sampled.load(std::memory_order_acquire)) {
            const int count = frameCount.load(std::memory_order_relaxed);
            // Drop the handler's own frames.
            stacks[std::vector<void*>(frames + std::min(count, 2), frames + count)] += 1;
            ++found.taken;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it)
        found.ordered.append({it.value(), it.key()});
    std::sort(found.ordered.begin(), found.ordered.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    return found;
}

} // namespace

void install() {
    if (installed.exchange(true)) return;
    mainThread = ::pthread_self();
    // The first backtrace() loads its unwinder; do it here, not inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(samplingSignal(), &action, nullptr);
}

std::optional<Sample> sampleMainThread(const QString& folder, const std::function<bool()>& held) {
    const auto start = Clock::now();
    const Stacks sampling = sample(held, kSamples, Clock::time_point::max());
    if (sampling.taken == 0) return std::nullopt;
    const int taken = sampling.taken;
    const QList<std::pair<int, std::vector<void*>>>& ordered = sampling.ordered;
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    const std::vector<Module> modules = loadedModules();
    std::vector<bool> used(modules.size(), false);
    QString text = QStringLiteral("главный поток: %1 выборок за %2 мс\n").arg(taken).arg(span);
    if (!modules.empty())
        text += QStringLiteral("программа: ") + modules.front().path + QStringLiteral(" · сборка ") +
                modules.front().buildID + QLatin1Char('\n');
    for (const auto& [count, stack] : ordered) {
        text += QStringLiteral("\n%1 из %2:\n").arg(count).arg(taken);
        for (size_t i = 0; i < stack.size(); ++i) {
            // Past the interrupted instruction the frames hold return addresses; one byte back is
            // the call itself, which is the line a reader wants.
            const quintptr address = quintptr(stack[i]) - (i == 0 ? 0 : 1);
            text += QStringLiteral("    ") + describe(address, modules, used) + QLatin1Char('\n');
        }
    }
    text += QStringLiteral("\nмодули (addr2line -f -C -e <путь> <смещение>):\n");
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!used[i]) continue;
        text += QStringLiteral("    ") + modules[i].name() + QStringLiteral("  ") + modules[i].path +
                QStringLiteral("  сборка ") +
                (modules[i].buildID.isEmpty() ? QStringLiteral("—") : modules[i].buildID) +
                QStringLiteral("  загружен с ") + hex(modules[i].bias) + QLatin1Char('\n');
    }
    const QString name = QStringLiteral("hang-") + QString::number(QDateTime::currentSecsSinceEpoch()) +
                         QStringLiteral(".txt");
    QFile file(folder + QLatin1Char('/') + name);
    // The logs folder is its owner's alone, and so is each file in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    file.write(text.toUtf8());
    return Sample{name, ordered.isEmpty() ? QString() : whereOf(ordered.front().second, modules)};
}

QString whereMainThreadIs(const std::function<bool()>& held, std::chrono::milliseconds span) {
    const Stacks sampling = sample(held, std::numeric_limits<int>::max(), Clock::now() + span);
    if (sampling.ordered.isEmpty()) return {};
    return whereOf(sampling.ordered.front().second, loadedModules());
}

} // namespace sorvel::proto::HangSampler

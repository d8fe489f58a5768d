#include "StackFrames.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace sorvel::proto::StackFrames {
namespace {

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

QString hex(quintptr value) {
    return QStringLiteral("0x") + QString::number(value, 16);
}

// The demangled name of the function holding the address, where the dynamic symbol table has one.
QString nameAt(quintptr address) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname) return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    return name;
}

const Module* moduleAt(quintptr address, const std::vector<Module>& modules) {
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const Module& m) { return m.contains(address); });
    return found == modules.end() ? nullptr : &*found;
}

// The application's own modules: the executable and, in a build of shared modules, ours beside it.
bool ours(const Module& module, const Module& program) {
    const QString name = module.name();
    return &module == &program || name.startsWith(QLatin1String("libSorvel")) ||
           name.startsWith(QLatin1String("libPlatform"));
}

bool startsWithAny(const QString& text, std::initializer_list<QLatin1String> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](QLatin1String prefix) { return text.startsWith(prefix); });
}

// A frame that tells only that the thread waits, not for what.
bool mereWait(const Module* module, const QString& name) {
    if (module && startsWithAny(module->name(), {QLatin1String("libc.so"), QLatin1String("libpthread"),
                                                 QLatin1String("ld-linux")}))
        return true;
    return startsWithAny(name, {QLatin1String("QWaitCondition::"), QLatin1String("QMutex"),
                                QLatin1String("QBasicMutex"), QLatin1String("QRecursiveMutex"),
                                QLatin1String("QSemaphore"), QLatin1String("QReadWriteLock")});
}

bool eventLoop(const QString& name) {
    return startsWithAny(name, {QLatin1String("QEventLoop::exec"), QLatin1String("QCoreApplication::exec"),
                                QLatin1String("QThread::exec")});
}

} // namespace

bool Module::contains(quintptr address) const {
    return std::any_of(segments.begin(), segments.end(),
                       [&](const auto& segment) { return address >= segment.first && address < segment.second; });
}

QString Module::name() const {
    return QFileInfo(path).fileName();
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

quintptr frameAddress(const std::vector<void*>& stack, size_t i) {
    return quintptr(stack[i]) - (i == 0 ? 0 : 1);
}

QString describe(quintptr address, const std::vector<Module>& modules, std::vector<bool>& used) {
    QString text = hex(address);
    if (const Module* module = moduleAt(address, modules)) {
        used[size_t(module - modules.data())] = true;
        text = module->name() + QLatin1Char('+') + hex(address - module->bias);
    }
    Dl_info info{};
    if (const QString name = nameAt(address); !name.isEmpty() && ::dladdr(reinterpret_cast<void*>(address), &info))
        text += QStringLiteral("  ") + name + QStringLiteral(" + ") + hex(address - quintptr(info.dli_saddr));
    return text;
}

QString whereOf(const std::vector<void*>& stack, const std::vector<Module>& modules) {
    QString named;
    for (size_t i = 0; i < stack.size(); ++i) {
        const quintptr address = frameAddress(stack, i);
        const QString name = nameAt(address);
        if (eventLoop(name)) break;
        const Module* module = moduleAt(address, modules);
        if (module && ours(*module, modules.front()))
            return name.isEmpty() ? module->name() + QLatin1Char('+') + hex(address - module->bias) : name;
        if (named.isEmpty() && !name.isEmpty() && !mereWait(module, name)) named = name;
    }
    return named;
}

bool waitsOnRenderThread(const std::vector<void*>& stack, const std::vector<Module>& modules) {
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        if (!nameAt(frameAddress(stack, i)).startsWith(QLatin1String("QWaitCondition::wait"))) continue;
        const Module* caller = moduleAt(frameAddress(stack, i + 1), modules);
        return caller && caller->name().startsWith(QLatin1String("libQt6Quick.so"));
    }
    return false;
}

} // namespace sorvel::proto::StackFrames

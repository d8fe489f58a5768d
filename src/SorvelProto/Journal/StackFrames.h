#pragma once

#include <QString>
#include <vector>

namespace sorvel::proto::StackFrames {

// One loaded object: where its segments lie, how far it was moved at load, and its build id.
struct Module {
    QString path;
    quintptr bias = 0;
    std::vector<std::pair<quintptr, quintptr>> segments;
    QString buildID;

    [[nodiscard]] bool contains(quintptr address) const;
    [[nodiscard]] QString name() const;
};

// The executable first, then every shared object loaded now.
std::vector<Module> loadedModules();

// The address of a stack's frame i: past the interrupted instruction the frames hold return
// addresses, and one byte back is the call itself, which is the line a reader wants.
quintptr frameAddress(const std::vector<void*>& stack, size_t i);

// "module+0xoffset", the offset being what `addr2line -f -C -e <module's path>` takes, then the
// name where the dynamic symbol table has one. Marks the module used.
QString describe(quintptr address, const std::vector<Module>& modules, std::vector<bool>& used);

// The frame a reader of the journal line wants first: what of ours was running above the event
// loop (below it lie only the loop's own callers), else the innermost frame with a name that is
// no mere wait: the thread may be held inside a library with nothing of ours above the loop.
QString whereOf(const std::vector<void*>& stack, const std::vector<Module>& modules);

// Whether the stack waits in Qt Quick's render loop for a render thread: a wait on a condition
// called from Qt Quick itself.
bool waitsOnRenderThread(const std::vector<void*>& stack, const std::vector<Module>& modules);

} // namespace sorvel::proto::StackFrames

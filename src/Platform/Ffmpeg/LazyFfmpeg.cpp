#include "LazyFfmpeg.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

// Each function gets a stub of the same name that jumps through its own slot. A slot first points
// at a binder that keeps the argument registers, looks the real function up, stores it in the
// slot and jumps there, so later calls cost one indirect jump. x86-64 System V only.
#if !defined(__x86_64__) || !defined(__linux__)
#error "The lazy FFmpeg stubs are written for x86-64 Linux."
#endif

#define SORVEL_FFMPEG_TEXT(x) #x
#define SORVEL_FFMPEG(name)                                                                              \
    asm(".data\n.balign 8\nsorvel_ffmpeg_slot_" #name ": .quad sorvel_ffmpeg_bind_" #name "\n"            \
        ".section .rodata\nsorvel_ffmpeg_name_" #name ": .asciz \"" #name "\"\n"                         \
        ".text\n.globl " #name "\n.type " #name ", @function\n" #name ":\n"                             \
        "    jmp *sorvel_ffmpeg_slot_" #name "(%rip)\n"                                                  \
        "sorvel_ffmpeg_bind_" #name ":\n"                                                                \
        "    leaq sorvel_ffmpeg_name_" #name "(%rip), %r10\n"                                            \
        "    leaq sorvel_ffmpeg_slot_" #name "(%rip), %r11\n"                                            \
        "    jmp sorvel_ffmpeg_bind\n"                                                                   \
        ".size " #name ", .-" #name "\n");
#include "FfmpegFunctions.h"
#undef SORVEL_FFMPEG

// The binder: entered with the caller's arguments untouched, the name in r10 and the slot in r11.
asm(".text\n"
    "sorvel_ffmpeg_bind:\n"
    "    pushq %rdi\n    pushq %rsi\n    pushq %rdx\n    pushq %rcx\n"
    "    pushq %r8\n    pushq %r9\n    pushq %rax\n"
    "    subq $128, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n    movdqu %xmm7, 112(%rsp)\n"
    "    movq %r10, %rdi\n    movq %r11, %rsi\n"
    "    call sorvelFfmpegResolve@PLT\n"
    "    movq %rax, %r11\n"
    "    movdqu 0(%rsp), %xmm0\n    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n    movdqu 112(%rsp), %xmm7\n"
    "    addq $128, %rsp\n"
    "    popq %rax\n    popq %r9\n    popq %r8\n    popq %rcx\n"
    "    popq %rdx\n    popq %rsi\n    popq %rdi\n"
    "    jmp *%r11\n");

namespace {

std::atomic<bool> opened{false};

// The libraries by their run-time names, in the order a name is looked up.
std::vector<void*> openLibraries() {
    std::vector<void*> handles;
    const char* names = SORVEL_FFMPEG_LIBRARIES;
    while (*names) {
        const char* end = std::strchr(names, ':');
        const std::size_t length = end ? std::size_t(end - names) : std::strlen(names);
        char name[256] = {};
        std::memcpy(name, names, std::min(length, sizeof name - 1));
        void* handle = ::dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            // As a library missing at start-up would: nothing can decode without it.
            std::fprintf(stderr, "FFmpeg cannot be loaded: %s\n", ::dlerror());
            std::abort();
        }
        handles.push_back(handle);
        names += length + (end ? 1 : 0);
    }
    opened.store(true);
    return handles;
}

// Opened once, by whichever thread comes first; the others wait for it.
const std::vector<void*>& libraries() {
    static const std::vector<void*> handles = openLibraries();
    return handles;
}

} // namespace

extern "C" __attribute__((visibility("hidden"))) void* sorvelFfmpegResolve(const char* name, void** slot) {
    static std::mutex lock;
    const std::lock_guard guard(lock);
    for (void* handle : libraries())
        if (void* function = ::dlsym(handle, name)) {
            __atomic_store_n(slot, function, __ATOMIC_RELEASE);
            return function;
        }
    std::fprintf(stderr, "FFmpeg has no function %s\n", name);
    std::abort();
}

void sorvel::platform::LazyFfmpeg::load() {
    libraries();
}

bool sorvel::platform::LazyFfmpeg::loaded() {
    return opened.load();
}

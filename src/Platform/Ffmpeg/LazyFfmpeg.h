#pragma once

namespace sorvel::platform::LazyFfmpeg {

// Whether FFmpeg's libraries are in the process yet. Nothing links them: each FFmpeg function
// the project calls is a small stub that loads the libraries on the first call of any of them
// and binds itself to the real function, so a process that never decodes or encodes audio (a
// window that only draws) never loads them and the hundred libraries they pull in.
bool loaded();
// Loads them now, on the calling thread (any): a thread that would otherwise load them at its
// first call can have them loaded elsewhere beforehand.
void load();

} // namespace sorvel::platform::LazyFfmpeg

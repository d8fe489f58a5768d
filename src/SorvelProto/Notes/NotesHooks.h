#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// What the notes state calls of the shell; each does nothing until the application fills it.
// Main thread.
struct NotesHooks {
    // AppState.showNotice(text)
    std::function<void(const QString& text)> showNotice;
    // AppState.register(title, revert): one undo step.
    std::function<void(const QString& title, std::function<void()> revert)> registerUndo;
    // Sound(rawValue).tap() and .play(), by the sound file's name.
    std::function<void(const QString& sound)> tapSound;
    std::function<void(const QString& sound)> playSound;
    // Whether the record screen can keep things in the memory bank (its memory hooks are filled):
    // the note editor offers its memory item only then.
    std::function<bool()> memoryAvailable;

    // The interface sounds of the notes.
    static constexpr const char* expandSound = "timeline_day_open";
    static constexpr const char* markSound = "tap_chirp";
    static constexpr const char* deleteSound = "event_delete";
    static constexpr const char* pauseSound = "tap_click";
    static constexpr const char* readySound = "balink";

    static NotesHooks& shared();
};

} // namespace sorvel::proto

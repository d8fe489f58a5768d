#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <optional>

namespace sorvel::proto {

// The application's thirteen interface sounds, each a file "<raw value>.caf" in the resources
// folder's "Sounds". `play()` and `tap()` may be called from any thread and never wait for audio:
// both hand the sound to the one sound thread, where sounds start in the order asked for.
// Spelled as in `Sound::pause.tap()`.
class Sound {
public:
    enum class Case {
        recordStart,
        recordStop,
        pause,
        mark,
        select,
        tab,
        themes,
        themePick,
        ready,
        remove, // "delete"
        scrollDown,
        scrollUp,
        expand,
    };

    static const Sound recordStart;
    static const Sound recordStop;
    static const Sound pause;
    static const Sound mark;
    static const Sound select;
    static const Sound tab;
    static const Sound themes;
    static const Sound themePick;
    static const Sound ready;
    static const Sound remove;
    static const Sound scrollDown;
    static const Sound scrollUp;
    static const Sound expand;
    static const std::array<Sound, 13> all;

    constexpr explicit Sound(Case value)
        : m_case(value) {}
    [[nodiscard]] constexpr Case value() const { return m_case; }
    // The file's base name: "event_open", "tap_click", …
    [[nodiscard]] QString rawValue() const;
    static std::optional<Sound> fromRawValue(const QString& raw);
    // Players in the sound's pool, and their volume.
    [[nodiscard]] int poolSize() const;
    [[nodiscard]] float volume() const;

    // Plays now, unless sounds are switched off at the time of the call.
    void play() const;
    // Returns at once; the sound plays next on the sound thread, if sounds are on by then.
    void tap() const;

    // The global switch; a sound already started plays to its end.
    static bool enabled() { return s_enabled.load(std::memory_order_relaxed); }
    static void setEnabled(bool on) { s_enabled.store(on, std::memory_order_relaxed); }

    bool operator==(const Sound&) const = default;

private:
    Case m_case;
    static inline std::atomic<bool> s_enabled{true};
};

inline constexpr Sound Sound::recordStart{Sound::Case::recordStart};
inline constexpr Sound Sound::recordStop{Sound::Case::recordStop};
inline constexpr Sound Sound::pause{Sound::Case::pause};
inline constexpr Sound Sound::mark{Sound::Case::mark};
inline constexpr Sound Sound::select{Sound::Case::select};
inline constexpr Sound Sound::tab{Sound::Case::tab};
inline constexpr Sound Sound::themes{Sound::Case::themes};
inline constexpr Sound Sound::themePick{Sound::Case::themePick};
inline constexpr Sound Sound::ready{Sound::Case::ready};
inline constexpr Sound Sound::remove{Sound::Case::remove};
inline constexpr Sound Sound::scrollDown{Sound::Case::scrollDown};
inline constexpr Sound Sound::scrollUp{Sound::Case::scrollUp};
inline constexpr Sound Sound::expand{Sound::Case::expand};
inline constexpr std::array<Sound, 13> Sound::all{recordStart, recordStop, pause,     mark,  select,
                                                  tab,         themes,     themePick, ready, remove,
                                                  scrollDown,  scrollUp,   expand};

} // namespace sorvel::proto

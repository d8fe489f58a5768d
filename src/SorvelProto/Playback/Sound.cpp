/*
 * Maps each interface sound to its file name, pool size and volume, and hands plays to the shared
 * SoundBoard.
 */
#include "Sound.h"

#include "SoundBoard.h"

namespace sorvel::proto {
namespace {

struct Entry {
    Sound::Case value;
    const char* raw;
};

// In the order of the cases.
constexpr Entry kRawValues[] = {
    {Sound::Case::recordStart, "event_open"},
    {Sound::Case::recordStop, "event_close"},
    {Sound::Case::pause, "tap_click"},
    {Sound::Case::mark, "tap_chirp"},
    {Sound::Case::select, "swipe_right"},
    {Sound::Case::tab, "swipe_left"},
    {Sound::Case::themes, "themes_float"},
    {Sound::Case::themePick, "tok"},
    {Sound::Case::ready, "balink"},
    {Sound::Case::remove, "event_delete"},
    {Sound::Case::scrollDown, "timeline_scroll_down"},
    {Sound::Case::scrollUp, "timeline_scroll_up"},
    {Sound::Case::expand, "timeline_day_open"},
};

bool isScroll(Sound::Case value) {
    return value == Sound::Case::scrollDown || value == Sound::Case::scrollUp;
}

} // namespace

// The case is the index of its row, so a misplaced row would give a sound another's file: mark is
// 3, the fourth row, and gives "tap_chirp".
QString Sound::rawValue() const {
    return QString::fromLatin1(kRawValues[int(m_case)].raw);
}

// The match is exact, letter case included.
std::optional<Sound> Sound::fromRawValue(const QString& raw) {
    for (const Entry& entry : kRawValues)
        if (raw == QLatin1String(entry.raw)) return Sound(entry.value);
    return std::nullopt;
}

// Scroll ticks follow each other closely (at most every 45 ms): they overlap rather than cut
// each other off.
int Sound::poolSize() const {
    return isScroll(m_case) ? 6 : 2;
}

float Sound::volume() const {
    return isScroll(m_case) ? 0.5f : 0.35f;
}

// Checks the switch at once, on the calling thread; tap() leaves that to the sound thread, so
// switching off in between still silences a tap.
void Sound::play() const {
    if (!enabled()) return;
    SoundBoard::shared().play(*this);
}

void Sound::tap() const {
    SoundBoard::shared().tap(*this);
}

} // namespace sorvel::proto

#pragma once

#include <QtGlobal>
#include <compare>

namespace sorvel::whisper {

// The number of one dictation session, issued in increasing order by the caller; a capture or
// recorder answers only to the session it serves, and a cancelled number never starts again.
struct DictationSessionID {
    quint64 rawValue = 0;

    friend auto operator<=>(const DictationSessionID&, const DictationSessionID&) = default;
};

} // namespace sorvel::whisper

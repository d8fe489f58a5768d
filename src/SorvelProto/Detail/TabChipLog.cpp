#include "TabChipLog.h"

#include "DetailRules.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Playback/Sound.h"

#include <chrono>

namespace sorvel::proto {

void TabChipLog::click(const QString& title, QJSValue action) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    const auto soundFrom = Clock::now();
    Sound::tab.tap();
    const auto soundTo = Clock::now();
    // The new tab's content is built within the switch: a hang meanwhile is named after it.
    Trace::busy(DetailRules::tabBusyNote(title), [&] {
        if (action.isCallable()) action.call();
    });
    const auto switchTo = Clock::now();
    Trace::write(Trace::Kind::state, DetailRules::tabLine(title, ms(soundTo - soundFrom), ms(switchTo - soundTo)));
}

} // namespace sorvel::proto

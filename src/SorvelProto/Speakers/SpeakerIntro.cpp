#include "SpeakerIntro.h"

#include "Playback/Sound.h"
#include "SorvelStorage/UserDefaults.h"

#include <QSettings>

namespace sorvel::proto {

SpeakerIntro::SpeakerIntro(QObject* parent)
    : QObject(parent)
    , m_shown(!UserDefaults::standard()->value(QLatin1String(seenKey), false).toBool()) {}

void SpeakerIntro::dismiss() {
    {
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(seenKey), true);
        UserDefaults::sync(*defaults);
    }
    if (m_shown) {
        m_shown = false;
        Q_EMIT shownChanged();
    }
    Sound::tab.tap();
}

} // namespace sorvel::proto

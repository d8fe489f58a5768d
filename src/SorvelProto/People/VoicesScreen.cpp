#include "VoicesScreen.h"

#include "Library/Library.h"
#include "People.h"
#include "Voiceprints/Voiceprints.h"

#include <algorithm>

namespace sorvel::proto {

QList<VoicesScreen::UnnamedVoice> VoicesScreen::unnamedVoices() {
    QList<UnnamedVoice> voices;
    const Library& library = Library::shared();
    const QSet<QString>& hidden = People::shared().hidden();
    for (const Item& record : library.items()) {
        if (record.kind != ItemKind::recording && record.kind != ItemKind::link) continue;
        const auto table = library.speakerTable(record.id);
        QList<UnnamedVoice> own;
        for (const Turn& turn : library.turns(record.id)) {
            if (!Voiceprints::isAuto(turn.voice.name) || table.contains(turn.voice.id)) continue;
            if (hidden.contains(People::voiceKey(record.id, turn.voice.id))) continue;
            const auto known = std::find_if(own.begin(), own.end(),
                                            [&](const UnnamedVoice& voice) { return voice.voice.id == turn.voice.id; });
            if (known != own.end())
                ++known->turns;
            else
                own.append({record, turn.voice, 1, turn.time});
        }
        voices += own;
    }
    std::stable_sort(voices.begin(), voices.end(),
                     [](const UnnamedVoice& a, const UnnamedVoice& b) { return a.turns > b.turns; });
    return voices;
}

} // namespace sorvel::proto

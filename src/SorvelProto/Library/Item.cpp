/*
 * Names record kinds, counts a record's known voices and makes random record ids.
 */
#include "SorvelProto/Library/Item.h"

#include "SorvelProto/Library/Turn.h"

#include <QRandomGenerator>

namespace sorvel::proto {

QString kindName(ItemKind kind) {
    switch (kind) {
    case ItemKind::recording:
        return QStringLiteral("recording");
    case ItemKind::note:
        return QStringLiteral("note");
    case ItemKind::document:
        return QStringLiteral("document");
    case ItemKind::link:
        return QStringLiteral("link");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

// Counts shares, not distinct voices: two shares of one known voice count as two.
int Item::voiceCount() const {
    return int(std::count_if(shares.cbegin(), shares.cend(),
                             [](const Share& share) { return share.voice.id != Voice::unknownID; }));
}

QUuid freshID() {
    // Each thread seeds its own generator once, so calls need no lock.
    thread_local QRandomGenerator generator(QRandomGenerator::system()->generate());
    quint64 high = generator.generate64(), low = generator.generate64();
    // Version 4, variant 1.
    high = (high & ~quint64(0xF000)) | quint64(0x4000);
    // Only the top two bits change: a leading byte 0xFF becomes 0xBF.
    low = (low & ~(quint64(0xC0) << 56)) | (quint64(0x80) << 56);
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48),
                 uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8),
                 uchar(low));
}

} // namespace sorvel::proto

/*
 * Names the icons and declares their conversion to and from text, which rests on the enum values
 * counting up from 0 without gaps.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::design {

enum class SorvelIconName {
    chat,
    feed,
    plus,
    map,
    mic,
    tasks,
    share,
    settings,
    bell,
    more,
    moreVertical,
    download,
    trash,
    copy,
    folder,
    page,
    spark,
    alarm,
    chain,
    user,
    bulb,
    check2,
    card,
    cloud,
    undo,
    record,
    pause,
    arrowUp,
    play,
    search,
    x,
    check,
    info,
    dot
};

// The raw values equal the case names, in declaration order.
const QStringList& sorvelIconRawValues();
// Expects a declared case, since its number is used directly as a list index.
QString rawValue(SorvelIconName name);
// Case-sensitive.
std::optional<SorvelIconName> sorvelIconNameFromRaw(const QString& raw);

} // namespace sorvel::design

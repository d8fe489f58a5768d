/*
 * Holds the feed's decisions as functions of their arguments, with no state of their own.
 * FeedModel uses them for the counter, the limit and the expand control, and FeedRowsModel for
 * what each row draws. The limit, the control and its title share collapsedRows, so they change at
 * the same count.
 */
#include "SorvelProto/Records/FeedRules.h"

#include "SorvelProto/Library/Plural.h"

namespace sorvel::proto::FeedRules {

// Recordings come first even when there are none: two notes alone give a 0 for recordings, then "
// · " and 2 files. The files part is left out when every item is a recording.
QString counter(const QList<ItemKind>& kinds) {
    const qsizetype total = kinds.size();
    if (total == 0) return QStringLiteral("пусто");
    const qsizetype recordings = std::count(kinds.cbegin(), kinds.cend(), ItemKind::recording);
    QString text =
        QString::number(recordings) + QLatin1Char(' ') +
        plural(recordings, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
    if (recordings == total) return text;
    const qsizetype files = total - recordings;
    return text + QStringLiteral(" · ") + QString::number(files) + QLatin1Char(' ') +
           plural(files, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов"));
}

// With 8 records all are listed and no control shows. With 9, the collapsed feed lists 8 and the
// title offers 1 more; expanded, it lists 9.
int shownCount(int records, bool expanded) {
    return expanded || !showsExpandControl(records) ? records : collapsedRows;
}

bool showsExpandControl(int records) {
    return records > collapsedRows;
}

QString expandTitle(int records, bool expanded) {
    if (expanded) return QStringLiteral("СВЕРНУТЬ");
    // The title can be read while the control is hidden: 5 records would give -3, which is held at
    // 0.
    return QStringLiteral("ПОКАЗАТЬ ЕЩЁ ") + QString::number(std::max(0, records - collapsedRows));
}

std::optional<QString> subtitle(const ItemBadge& badge) {
    switch (badge.kind) {
    case ItemBadge::Kind::working:
        // Negative progress means there is no percentage to print; from 0 on the number is shown
        // as it comes.
        if (badge.progress < 0) return QStringLiteral("расшифровываю");
        return QStringLiteral("расшифровываю, ") + QString::number(badge.progress) + QLatin1Char('%');
    case ItemBadge::Kind::finalizing:
        return QStringLiteral("завершаю расшифровку");
    case ItemBadge::Kind::failed:
        return QStringLiteral("расшифровка не удалась");
    // These badges have no status line and fall through to nothing.
    case ItemBadge::Kind::none:
    case ItemBadge::Kind::summary:
        break;
    }
    return std::nullopt;
}

QString kindLabel(ItemKind kind) {
    switch (kind) {
    case ItemKind::recording:
        return QStringLiteral("ЗАПИСЬ");
    case ItemKind::note:
        return QStringLiteral("ЗАМЕТКА");
    case ItemKind::document:
        return QStringLiteral("ДОКУМЕНТ");
    case ItemKind::link:
        return QStringLiteral("ССЫЛКА");
    }
    return {};
}

// Shares matter for recordings and links alone: 0 gives the kind's symbol, 1 to 3 give pips, and 4
// or more give a track. Notes and documents keep their symbol whatever the count.
Mark mark(ItemKind kind, qsizetype shares) {
    switch (kind) {
    case ItemKind::note:
        return {Mark::Kind::symbol, QStringLiteral("doc.text")};
    case ItemKind::document:
        return {Mark::Kind::symbol, QStringLiteral("doc.richtext")};
    case ItemKind::recording:
    case ItemKind::link:
        if (shares > 3) return {Mark::Kind::track, {}};
        if (shares > 0) return {Mark::Kind::pips, {}};
        return {Mark::Kind::symbol,
                kind == ItemKind::link ? QStringLiteral("link") : QStringLiteral("waveform")};
    }
    return {};
}

Filter openFilter(ItemKind kind) {
    return kind == ItemKind::note ? Filter::notes : Filter::recordings;
}

bool renamable(ItemKind kind) {
    return kind != ItemKind::note;
}

// The margins take 2 × 28 = 56, so the wide layout starts at a row width of 736; 735 leaves 679
// and stays narrow.
bool wideLayout(double rowWidth) {
    return rowWidth - 2 * rowMargin >= wideLayoutWidth;
}

} // namespace sorvel::proto::FeedRules

/*
 * Turns a record, the player's state and transcript edits into the texts, choices and menu entries
 * the record screen shows. The functions keep no state between calls, so callers must ask again
 * when an input changes. Several build on each other: metaLine takes its plural from voicesWord,
 * memoryText and copyText read turns through currentText, and highlighted splits text with
 * spokenWords so that an index from spokenWord fits.
 */
#include "DetailRules.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>

namespace sorvel::proto::DetailRules {

QString caseName(PlaybackArea area) {
    switch (area) {
    case PlaybackArea::reading: return QStringLiteral("reading");
    case PlaybackArea::opening: return QStringLiteral("opening");
    case PlaybackArea::player: return QStringLiteral("player");
    case PlaybackArea::nothing: return QStringLiteral("nothing");
    case PlaybackArea::missingFile: return QStringLiteral("missingFile");
    case PlaybackArea::fallback: return QStringLiteral("fallback");
    }
    return {};
}

// Speech beats the player, and a player that is opening or ready counts only for this record. With
// record 7 on screen and record 9 ready, a recording falls through to fallback and any other kind
// to nothing.
PlaybackArea playbackArea(bool reading, const PlaybackLifecycleState& state, int item, ItemKind kind,
                          bool hasStoredTurns) {
    using Kind = PlaybackLifecycleState::Kind;
    const bool mine = state.itemID == item;
    if (reading) return PlaybackArea::reading;
    if (state.kind == Kind::opening && mine) return PlaybackArea::opening;
    if (state.kind == Kind::ready && mine) return PlaybackArea::player;
    if (kind != ItemKind::recording) return PlaybackArea::nothing;
    // With stored turns, an idle player or this record's own failure is shown as a missing file;
    // another record's failure says nothing about this one.
    if (hasStoredTurns && (state.kind == Kind::none || (state.kind == Kind::failed && mine)))
        return PlaybackArea::missingFile;
    return PlaybackArea::fallback;
}

bool playerHolds(const PlaybackLifecycleState& state, int item) {
    return state.takesCommands() && state.itemID == item;
}

bool playerReady(const PlaybackLifecycleState& state, int item) {
    return state.kind == PlaybackLifecycleState::Kind::ready && state.itemID == item;
}

QString rateLabel(double rate) {
    // asprintf ignores the locale, so the separator is a dot to replace. Only one zero is cut: 1
    // gives "1,00" and then "1,0×", while 1.25 keeps both digits.
    QString text = QString::asprintf("%.2f", rate).replace(QLatin1Char('.'), QLatin1Char(','));
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text + QStringLiteral("×");
}

QString voicesWord(int n) {
    const int hundred = std::abs(n) % 100;
    const int ten = std::abs(n) % 10;
    // Tested before the last digit, since 11 to 14 have their own rule: 11 and 112 give "ГОЛОСОВ",
    // while 21 gives "ГОЛОС" and 22 "ГОЛОСА".
    if (hundred >= 11 && hundred <= 14) return QStringLiteral("ГОЛОСОВ");
    if (ten == 1) return QStringLiteral("ГОЛОС");
    if (ten >= 2 && ten <= 4) return QStringLiteral("ГОЛОСА");
    return QStringLiteral("ГОЛОСОВ");
}

QString metaLine(const Item& item) {
    static const QString dot = QStringLiteral(" · ");
    const auto withLength = [&](const QString& prefix) {
        // Leaves out the dot when there is no duration to follow it. The QString around each
        // branch gives both one type, as the two % chains differ.
        return item.duration.isEmpty() ? QString(prefix % item.when) : QString(prefix % item.when % dot % item.duration);
    };
    switch (item.kind) {
    case ItemKind::recording: {
        const int voices = item.voiceCount();
        return item.when % dot % item.duration % dot % QString::number(voices) % QLatin1Char(' ') %
               voicesWord(voices);
    }
    case ItemKind::note: return withLength(QStringLiteral("ЗАМЕТКА · "));
    case ItemKind::document: return withLength(QStringLiteral("ДОКУМЕНТ · "));
    case ItemKind::link: return QStringLiteral("ССЫЛКА · ") % item.when % dot % item.duration;
    }
    return {};
}

QString transcriptTabTitle(ItemKind kind) {
    return kind == ItemKind::document ? QStringLiteral("Текст") : QStringLiteral("Расшифровка");
}

QString currentText(const Turn& turn, const QHash<QUuid, QString>& edited) {
    const auto found = edited.constFind(turn.id);
    // The key decides, not the text, so a turn edited down to nothing stays empty rather than
    // showing its old text.
    return found == edited.constEnd() ? turn.text : *found;
}

QString memoryText(const QList<Turn>& turns, const QHash<QUuid, QString>& edited) {
    QStringList lines;
    lines.reserve(turns.size());
    for (const Turn& turn : turns) lines.append(turn.voice.name % QStringLiteral(": ") % currentText(turn, edited));
    return lines.join(QLatin1Char('\n'));
}

QString copyText(const QList<Turn>& turns, const QHash<QUuid, QString>& edited) {
    QStringList blocks;
    blocks.reserve(turns.size());
    for (const Turn& turn : turns)
        blocks.append(turn.voice.name % QStringLiteral(" · ") % turn.time % QLatin1Char('\n') %
                      currentText(turn, edited));
    // Trimming also strips blank space at the start of the first block and the end of the last.
    return blocks.join(QStringLiteral("\n\n")).trimmed();
}

QString memoryKey(int item) {
    return QStringLiteral("record:") + QString::number(item);
}

QString tabLine(const QString& title, qint64 soundMs, qint64 switchMs) {
    return QStringLiteral("вкладка «") % title % QStringLiteral("»: звук ") % QString::number(soundMs) %
           QStringLiteral(" мс, переключение ") % QString::number(switchMs) % QStringLiteral(" мс");
}

QString tabBusyNote(const QString& title) {
    return QStringLiteral("вкладка «") % title % QStringLiteral("» · строится содержимое");
}

// DetailState::choose compares these action strings, so a renamed action must change there too or
// its entry does nothing. DetailState::menu also drops two of them by name while their hooks are
// empty.
QList<MenuEntry> recordMenu(bool editing, const QString& renameChord) {
    return {
        {editing ? QStringLiteral("Закончить правку") : QStringLiteral("Править расшифровку"),
         QStringLiteral("pencil"), {}, false, editing, QStringLiteral("edit")},
        {QStringLiteral("Найти и заменить"), QStringLiteral("text.magnifyingglass"), QStringLiteral("Ctrl+H"),
         false, false, QStringLiteral("find")},
        {QStringLiteral("Вернуть оригинал"), QStringLiteral("arrow.uturn.backward"), {}, false, false,
         QStringLiteral("revert")},
        {QStringLiteral("Прочитать саммари вслух"), QStringLiteral("speaker.wave.2"), {}, false, false,
         QStringLiteral("readSummary")},
        {QStringLiteral("Копировать расшифровку"), QStringLiteral("doc.on.doc"), {}, false, false,
         QStringLiteral("copy")},
        {QStringLiteral("Сохранить субтитрами (SRT)"), QStringLiteral("square.and.arrow.down"), {}, false, false,
         QStringLiteral("srt")},
        {QStringLiteral("Сохранить текстом (Markdown)"), QStringLiteral("doc.text"), {}, false, false,
         QStringLiteral("md")},
        {QStringLiteral("Сохранить для Word (RTF)"), QStringLiteral("doc.richtext"), {}, false, false,
         QStringLiteral("rtf")},
        {QStringLiteral("Переименовать"), QStringLiteral("pencil"), renameChord, false, false,
         QStringLiteral("rename")},
        {QStringLiteral("Показать запись в файловом менеджере"), QStringLiteral("folder"), {}, false, false,
         QStringLiteral("reveal")},
        {QStringLiteral("Расшифровать заново"), QStringLiteral("arrow.clockwise"), {}, false, false,
         QStringLiteral("retranscribe")},
        {QStringLiteral("Удалить"), QStringLiteral("trash"), {}, true, false, QStringLiteral("delete")},
    };
}

OriginAction originAction(ItemKind kind, const std::optional<QString>& origin,
                          const std::optional<QString>& storedFile) {
    // A document's origin is not looked at: without a stored file the answer is a notice, even
    // when an origin is set.
    if (kind == ItemKind::document) {
        if (storedFile) return {OriginAction::Kind::revealFile, *storedFile, {}, {}};
        return {OriginAction::Kind::notice, {}, {}, QStringLiteral("Оригинал не найден на диске")};
    }
    const OriginAction unknown{OriginAction::Kind::notice, {}, {}, QStringLiteral("Адрес источника неизвестен")};
    if (!origin) return unknown;
    const QString text = origin->startsWith(QStringLiteral("http")) ? *origin : QStringLiteral("https://") + *origin;
    // The scheme as typed: "HTTPS://" or "httpx:" are no web address here.
    const QString scheme = text.section(QLatin1Char(':'), 0, 0);
    // Strict parsing refuses a malformed address instead of repairing it. The host is tested
    // separately because text such as "http:page" can parse and still name no host.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty())
        return unknown;
    return {OriginAction::Kind::openAddress, {}, url, {}};
}

QString originLabel(ItemKind kind) {
    return kind == ItemKind::document ? QStringLiteral("Открыть оригинал") : QStringLiteral("Открыть в браузере");
}

QString originIcon(ItemKind kind) {
    return kind == ItemKind::document ? QStringLiteral("folder") : QStringLiteral("arrow.up.right.square");
}

// Splits at spaces only, so a line feed stays inside a word.
QStringList spokenWords(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int spokenWord(int wordCount, double position, double start, double end) {
    if (wordCount <= 0) return -1;
    // Adding 0.18 lights words a little early, and the floor of 0.5 keeps an empty span from
    // dividing by zero. Ten words from 10 to 15 at position 12 give 2.18 / 5 = 0.436, so index 4.
    const double share = std::clamp((position - start + 0.18) / std::max(end - start, 0.5), 0.0, 1.0);
    // A share of 1 would give wordCount itself, one past the last word.
    return std::min(wordCount - 1, int(share * wordCount));
}

QString highlighted(const QString& text, int spoken, const QString& ink, const QString& accent,
                    const QString& dim) {
    const QStringList words = spokenWords(text);
    QString out;
    out.reserve(text.size() * 2 + 96);
    const auto span = [&](const QString& colour, const QString& body) {
        if (body.isEmpty()) return;
        out += QStringLiteral("<span style=\"color:") % colour % QStringLiteral("\">") % body %
               QStringLiteral("</span>");
    };
    // Each word falls in one of three runs. An index of -1 sends them all to the dim run, and one
    // past the last word sends them all to ink.
    QStringList before, after;
    QString current;
    for (int i = 0; i < words.size(); ++i) {
        const QString escaped = words.at(i).toHtmlEscaped();
        if (i < spoken) before.append(escaped);
        else if (i == spoken) current = escaped;
        else after.append(escaped);
    }
    span(ink, before.join(QLatin1Char(' ')));
    if (!current.isEmpty()) {
        if (!before.isEmpty()) out += QLatin1Char(' ');
        span(accent, current);
    }
    if (!after.isEmpty()) {
        // out is empty when the dim run is the first one drawn, and then no space may come before
        // it.
        if (!out.isEmpty()) out += QLatin1Char(' ');
        span(dim, after.join(QLatin1Char(' ')));
    }
    return out;
}

} // namespace sorvel::proto::DetailRules

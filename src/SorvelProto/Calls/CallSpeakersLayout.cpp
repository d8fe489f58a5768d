#include "Calls/CallSpeakers.h"

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "Notices/NoticeCenter.h"
#include "Playback/Playback.h"
#include "SorvelStorage/Async/Detach.h"
#include "People/Voiceprints.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace sorvel::proto::CallSpeakers {
namespace {

QSet<int>& seen() {
    static QSet<int> records;
    return records;
}

// The key with the most seconds (the first on ties), its seconds and the sum.
struct Best {
    QString key;
    double best = 0;
    double total = 0;
};
Best bestOf(const Seconds& seconds) {
    Best result;
    for (const auto& [key, value] : seconds) {
        if (result.key.isEmpty() || value > result.best) {
            result.key = key;
            result.best = value;
        }
        result.total += value;
    }
    return result;
}

QString countWord(int n, const char* five, const char* one, const char* two) {
    const int hundred = n % 100;
    if (hundred >= 11 && hundred <= 14) return QString::fromUtf8(five);
    if (n % 10 == 1) return QString::fromUtf8(one);
    if (n % 10 >= 2 && n % 10 <= 4) return QString::fromUtf8(two);
    return QString::fromUtf8(five);
}

} // namespace

QString gluedWord(int count) {
    return countWord(count, "стопок", "стопку", "стопки");
}

QString carriedWord(int count) {
    return countWord(count, "реплик", "реплику", "реплики");
}

QString summary(int glued, int carried, const QStringList& named) {
    QStringList parts;
    if (glued >= 1) parts.append(QStringLiteral("по созвону склеил %1 ").arg(glued) + gluedWord(glued));
    if (carried >= 1) parts.append(QStringLiteral("вернул %1 ").arg(carried) + carriedWord(carried));
    if (parts.isEmpty() && named.isEmpty()) return {};
    QString text = parts.join(QStringLiteral(", "));
    if (!text.isEmpty()) text += QStringLiteral(" (Ctrl+Z отменяет)");
    if (!named.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral(" · ");
        text += QStringLiteral("узнал: ") + named.join(QStringLiteral(", "));
    }
    return text;
}

VoiceCheck voicePrintCheck() {
    return [](int item, int kept, int other) -> QCoro::Task<int> {
        auto first = Voiceprints::shared().voiceVector(item, kept, false);
        const auto keptHeard = co_await std::move(first);
        if (!keptHeard) co_return 0;
        auto second = Voiceprints::shared().voiceVector(item, other, false);
        const auto otherHeard = co_await std::move(second);
        if (!otherHeard) co_return 0;
        const double similarity = Voiceprints::similarity(keptHeard->vector, otherHeard->vector);
        if (similarity >= 0.92) co_return 1;
        if (similarity < 0.85) co_return -1;
        co_return 0;
    };
}

QCoro::Task<QSet<int>> glue(Library& library, int item, const std::map<int, QString>& host, const QSet<int>& sure,
                            const std::map<int, Voice>& voices, const std::map<int, int>& count,
                            const QSet<QString>& byAccount, VoiceCheck check) {
    std::map<QString, QList<int>> groups;
    for (const auto& [voice, key] : host)
        if (voice != Voice::meID) groups[key].append(voice);
    QSet<int> merged;
    for (auto& [key, group] : groups) {
        if (group.size() < 2) continue;
        const auto turnsOf = [&count](int voice) {
            const auto found = count.find(voice);
            return found == count.end() ? 0 : found->second;
        };
        std::stable_sort(group.begin(), group.end(), [&](int a, int b) { return turnsOf(a) > turnsOf(b); });
        const auto kept = voices.find(group.first());
        if (kept == voices.end()) continue;
        for (qsizetype i = 1; i < group.size(); ++i) {
            const auto other = voices.find(group[i]);
            if (other == voices.end()) continue;
            int verdict = 1;
            if (!byAccount.contains(key)) {
                auto checking = check(item, kept->first, other->first);
                verdict = co_await std::move(checking);
            }
            const bool bothSure = sure.contains(kept->first) && sure.contains(other->first);
            if (bothSure ? verdict >= 0 : verdict > 0) {
                library.merge(other->second, kept->second, item);
                merged.insert(other->first);
                Trace::write(Trace::Kind::action, QStringLiteral("созвон: «") + plain(other->second.name) +
                                                      QStringLiteral("» и «") + plain(kept->second.name) +
                                                      QStringLiteral("» - один участник"));
            } else {
                Trace::write(Trace::Kind::state, QStringLiteral("созвон: не склеил «") + plain(other->second.name) +
                                                     QStringLiteral("» и «") + plain(kept->second.name) +
                                                     QStringLiteral("» - голос не подтвердил"));
            }
        }
    }
    co_return merged;
}

int carry(Library& library, int item, const CallLog::Talk& talk, const QDateTime& start,
          const std::map<QString, QString>& accounts) {
    const QList<Turn> turns = library.turns(item);
    const Votes counted = votes(turns, talk, start, accounts);
    std::map<QString, int> owners;
    for (const auto& [voice, seconds] : counted.votes) {
        const Best best = bestOf(seconds);
        if (best.best < 3 || best.total <= 0 || best.best / best.total < 0.5) continue;
        const auto owner = owners.find(best.key);
        if (owner == owners.end()) owners[best.key] = voice;
        else if (counted.count.at(voice) > counted.count.at(owner->second)) owner->second = voice;
    }
    if (owners.size() < 2) return 0;
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    QHash<QUuid, int> moves;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns[i];
        const double at = Playback::secondsIfKnown(turn.time).value_or(0);
        const double gap =
            i + 1 < turns.size() ? Playback::secondsIfKnown(turns[i + 1].time).value_or(0) - at : 12.0;
        const double words = double(turn.text.split(blank, Qt::SkipEmptyParts).size());
        const double speaking = std::min(std::max(words / 2.5, 1.5), gap);
        const QDateTime from = plusSeconds(start, at), to = plusSeconds(start, at + speaking);
        Seconds seconds;
        for (const CallLog::Speech& speech : talk.spans) {
            const double shared = overlap(from, to, speech.begin, speech.end);
            if (shared <= 0) continue;
            const auto account = accounts.find(speech.who);
            const QString key = account != accounts.end() ? account->second : speech.who;
            const auto found = std::find_if(seconds.begin(), seconds.end(), [&](const auto& e) { return e.first == key; });
            if (found != seconds.end()) found->second += shared;
            else seconds.append({key, shared});
        }
        if (turn.voice.id == Voice::meID) continue;
        const Best best = bestOf(seconds);
        if (best.total <= 0 || best.best < 2 || best.best / best.total < 0.8) continue;
        const auto owner = owners.find(best.key);
        if (owner == owners.end() || owner->second == turn.voice.id || owner->second == Voice::meID) continue;
        moves.insert(turn.id, owner->second);
    }
    return library.retag(moves, item);
}

QCoro::Task<std::optional<QString>> layout(Library& library, int item, VoiceCheck check) {
    auto matching = match(library, item);
    const std::optional<Matching> found = co_await std::move(matching);
    if (!found) co_return std::nullopt;
    auto gluing = glue(library, item, found->host, found->sure, found->voices, found->count, found->byAccount,
                       std::move(check));
    const QSet<int> merged = co_await std::move(gluing);
    const int carried = carry(library, item, found->talk, found->span.start, found->accounts);
    // A voice glued away in this pass has no lines left to name.
    const QStringList named = name(library, item, found->host, found->byAccount, found->voices, merged);
    const QString text = summary(int(merged.size()), carried, named);
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}

void freshen(int item, const QString& title) {
    freshen(Library::shared(), item, title, voicePrintCheck());
}

void freshen(Library& library, int item, const QString& title, VoiceCheck check) {
    if (seen().contains(item)) return;
    seen().insert(item);
    if (library.turns(item).isEmpty()) return;
    const auto pass = [](Library& library, int item, QString title, VoiceCheck check) -> QCoro::Task<> {
        auto laying = layout(library, item, std::move(check));
        const std::optional<QString> text = co_await std::move(laying);
        if (!text) co_return;
        NoticeCenter::shared().post(NoticeKind::guest, QStringLiteral("Спикеры: ") + Title::shortTitle(title), *text,
                                    qint64(item));
    };
    async::detach(pass(library, item, title, std::move(check)), QStringLiteral("созвон: спикеры записи"), &library);
}

void forgetSeen() {
    seen().clear();
}

} // namespace sorvel::proto::CallSpeakers

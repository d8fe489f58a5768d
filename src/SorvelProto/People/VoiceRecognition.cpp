#include "VoiceRecognition.h"

#include "Design/RussianPlural.h"
#include "Journal/Trace.h"
#include "JournalNumber.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "PeopleHooks.h"
#include "SpeakerAuto.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "People/Voiceprints.h"

#include <QCoroTimer>
#include <QPointer>

namespace sorvel::proto {
namespace {

constexpr double recognitionKeptGuess = 0.7;

QString recognitionGuessKey(int item, int voice) {
    return QString::number(item) + QLatin1Char(':') + QString::number(voice);
}

} // namespace

VoiceRecognition::VoiceRecognition(QObject* parent)
    : QObject(parent) {}

VoiceRecognition& VoiceRecognition::shared() {
    static VoiceRecognition* instance = new VoiceRecognition;
    return *instance;
}

void VoiceRecognition::reset() {
    // A run still in flight sees its generation outdated and applies nothing.
    ++m_generation;
    m_cancelled = false;
    setRunning(false);
    m_done = 0;
    m_total = 0;
    Q_EMIT progressChanged();
    m_named.clear();
    Q_EMIT namedChanged();
    setGuesses({});
    m_finishedAt.reset();
    Q_EMIT finishedAtChanged();
}

void VoiceRecognition::setRunning(bool running) {
    if (running == m_running) return;
    m_running = running;
    Q_EMIT runningChanged();
}

void VoiceRecognition::setGuesses(std::map<QString, Guess> guesses) {
    if (guesses == m_guesses) return;
    m_guesses = std::move(guesses);
    Q_EMIT guessesChanged();
}

QString VoiceRecognition::progressLine() const {
    return QStringLiteral("слушаю %1 из %2").arg(m_done).arg(m_total);
}

std::optional<VoiceRecognition::Guess> VoiceRecognition::guess(int item, int voice) const {
    const auto found = m_guesses.find(recognitionGuessKey(item, voice));
    if (found == m_guesses.end()) return std::nullopt;
    return found->second;
}

void VoiceRecognition::drop(int item, int voice) {
    std::map<QString, Guess> guesses = m_guesses;
    guesses.erase(recognitionGuessKey(item, voice));
    setGuesses(std::move(guesses));
}

QString VoiceRecognition::summary(qint64 named, qint64 guesses) {
    if (named > 0) {
        QString text = QStringLiteral("Узнал %1 ").arg(named) +
                       RussianPlural::form(named, QStringLiteral("голос"), QStringLiteral("голоса"), QStringLiteral("голосов"));
        if (guesses > 0) text += QStringLiteral(", похожих ещё %1").arg(guesses);
        return text;
    }
    if (guesses > 0) return QStringLiteral("Никого не узнал наверняка, похожих: %1").arg(guesses);
    return QStringLiteral("Никого не узнал: голоса не похожи на знакомых");
}

void VoiceRecognition::run() {
    if (m_running) return;
    const Voiceprints& voices = Voiceprints::shared();
    if (voices.model().kind == Voiceprints::ModelPhase::Kind::failed) {
        TransientNotice::show(QStringLiteral("Узнавание голосов не работает. ") + voices.model().text);
        return;
    }
    if (voices.prints().empty()) {
        TransientNotice::show(QStringLiteral("Узнавать пока не по чему: сначала назови кого-нибудь"));
        return;
    }
    const QList<VoicesScreen::UnnamedVoice> unnamed = VoicesScreen::unnamedVoices();
    if (unnamed.isEmpty()) {
        TransientNotice::show(QStringLiteral("Безымянных голосов нет"));
        return;
    }
    m_total = int(unnamed.size());
    m_done = 0;
    Q_EMIT progressChanged();
    if (!m_named.isEmpty()) {
        m_named.clear();
        Q_EMIT namedChanged();
    }
    m_cancelled = false;
    const quint64 generation = ++m_generation;
    setRunning(true);
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: узнаю заново - безымянных %1").arg(unnamed.size()));
    async::detach(work(unnamed, generation), QStringLiteral("голоса: узнаю заново"), this);
}

void VoiceRecognition::cancel() {
    m_cancelled = true;
    setRunning(false);
}

QCoro::Task<> VoiceRecognition::work(QList<VoicesScreen::UnnamedVoice> voices, quint64 generation) {
    QPointer<VoiceRecognition> self(this);
    // The run's task starts from the event loop, so a cancel right after run() is seen first.
    auto start = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(start);
    if (!self) co_return;
    const auto current = [&] { return self && self->m_generation == generation; };
    for (const VoicesScreen::UnnamedVoice& voice : voices) {
        if (!current() || self->m_cancelled) break;
        const int item = voice.item.id;
        auto asking = Voiceprints::shared().candidates(item, voice.voice.id);
        const std::vector<Voiceprints::Match> candidates = co_await std::move(asking);
        if (!self) co_return;
        // A newer run owns the state now: what this one heard is not applied.
        if (!current()) co_return;
        const QString key = recognitionGuessKey(item, voice.voice.id);
        std::map<QString, Guess> guesses = self->m_guesses;
        if (candidates.empty()) {
            guesses.erase(key);
        } else {
            const Voiceprints::Match& best = candidates.front();
            const double second = candidates.size() > 1 ? candidates[1].score : 0.0;
            if (best.score >= Voiceprints::sureScore && best.score - second >= Voiceprints::sureLead) {
                SpeakerAuto::bind(item, voice.voice, best.person);
                self->m_named.append(best.person.name);
                Q_EMIT self->namedChanged();
                guesses.erase(key);
                Trace::write(Trace::Kind::action, QStringLiteral("голоса: узнал заново - «%1» в «%2», сходство %3")
                                                      .arg(best.person.name, Title::shortTitle(voice.item.title),
                                                           journalNumber(best.score)));
            } else if (best.score >= recognitionKeptGuess) {
                guesses[key] = {best.person, best.score};
            } else {
                guesses.erase(key);
            }
        }
        self->setGuesses(std::move(guesses));
        ++self->m_done;
        Q_EMIT self->progressChanged();
    }
    if (!current()) co_return;
    self->setRunning(false);
    self->m_finishedAt = QDateTime::currentDateTimeUtc();
    Q_EMIT self->finishedAtChanged();
    TransientNotice::show(summary(self->m_named.size(), qint64(self->m_guesses.size())));
    if (const auto& balink = PeopleHooks::shared().playBalink) balink();
}

} // namespace sorvel::proto

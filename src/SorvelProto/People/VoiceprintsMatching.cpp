#include "Journal/Trace.h"
#include "Library/Library.h"
#include "People/JournalNumber.h"
#include "People/People.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "Voiceprints.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {
namespace {

constexpr std::size_t matchMostPieces = 12;
constexpr double matchShortestSpeech = 3.0;
constexpr std::size_t matchShortestPiece = 16000;
constexpr std::size_t matchClipSamples = 192000;
constexpr double matchAgreeing = 0.75;
constexpr int matchLongestTurnWords = 12;
constexpr int matchPrintsPerPerson = 5;

struct MeasuredPiece {
    std::vector<float> vector;
    double start = 0;
    double length = 0;
    std::vector<float> samples;
};

void matchState(const QString& text) {
    Trace::write(Trace::Kind::state, text);
}

// Words are what lies between space characters; other white space does not part them.
int matchWordCount(const QString& text) {
    int count = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!word.isEmpty()) ++count;
    return count;
}

} // namespace

QCoro::Task<std::optional<Voiceprints::Heard>> Voiceprints::voiceVector(qint64 item, int voiceID, bool keepClip) {
    const QString key = People::voiceKey(item, voiceID);
    if (!keepClip)
        if (const auto cached = m_known.find(key); cached != m_known.end()) {
            const Measure& measure = cached->second;
            co_return Heard{measure.vector, measure.at, std::nullopt, measure.purity, measure.spoke};
        }
    const std::optional<QString> audio = records().audio(item);
    if (!audio) co_return std::nullopt;
    QPointer<Voiceprints> self(this);
    // The audio is probed and read off the main thread: a walk over the named records of a large
    // library does this for each of them.
    auto chunking = async::offThread([file = *audio, turns = records().turns(item), voiceID] {
        return cleanChunks(turns, voiceID, recorder::AudioFileDuration::seconds(file).value_or(0));
    });
    std::vector<Chunk> chunks = co_await std::move(chunking);
    if (!self) co_return std::nullopt;
    double total = 0;
    for (const Chunk& chunk : chunks)
        total += chunk.length;
    if (total < matchShortestSpeech) {
        matchState(QStringLiteral("голоса: голос %1 в записи %2 - речи %3 с, это обрывок")
                  .arg(voiceID)
                  .arg(item)
                  .arg(journalNumber(total)));
        co_return std::nullopt;
    }
    if (chunks.size() > matchMostPieces) chunks.resize(matchMostPieces);

    Engine engine;
    try {
        auto preparing = this->engine();
        engine = co_await std::move(preparing);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;

    std::vector<MeasuredPiece> measured;
    for (const Chunk& chunk : chunks) {
        auto reading = async::offThread([file = *audio, chunk] {
            try {
                return samples(file, chunk.start, chunk.length);
            } catch (...) {
                return std::vector<float>();
            }
        });
        std::vector<float> read = co_await std::move(reading);
        if (!self) co_return std::nullopt;
        if (read.size() <= matchShortestPiece) continue;
        try {
            auto embedding = engine->embed(read);
            std::vector<float> vector = co_await std::move(embedding);
            measured.push_back({std::move(vector), chunk.start, chunk.length, std::move(read)});
        } catch (...) {
            continue;
        }
        if (!self) co_return std::nullopt;
    }
    if (measured.empty()) co_return std::nullopt;

    Measure measure;
    std::vector<float> clip;
    if (measured.size() < 3) {
        std::vector<std::vector<float>> vectors;
        for (const MeasuredPiece& piece : measured) {
            vectors.push_back(piece.vector);
            measure.spoke += piece.length;
            clip.insert(clip.end(), piece.samples.begin(), piece.samples.end());
        }
        measure.vector = *average(vectors);
        measure.purity = 1.0;
        measure.at = measured.front().start;
    } else {
        const std::size_t n = measured.size();
        std::size_t central = 0;
        double best = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double score = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) score += similarity(measured[i].vector, measured[j].vector);
            if (i == 0 || score > best) {
                best = score;
                central = i;
            }
        }
        const auto toCentral = [&](std::size_t i) { return similarity(measured[i].vector, measured[central].vector); };
        std::vector<std::size_t> agree;
        for (std::size_t i = 0; i < n; ++i)
            if (i == central || toCentral(i) >= matchAgreeing) agree.push_back(i);
        if (agree.size() < 3) {
            std::vector<std::size_t> all(n);
            for (std::size_t i = 0; i < n; ++i)
                all[i] = i;
            std::stable_sort(all.begin(), all.end(),
                             [&](std::size_t a, std::size_t b) { return toCentral(a) > toCentral(b); });
            agree.assign(all.begin(), all.begin() + 3);
        }
        std::vector<std::size_t> core{central};
        for (std::size_t i : agree)
            if (i != central) core.push_back(i);
        double pairs = 0;
        int pairCount = 0;
        for (std::size_t a = 0; a < core.size(); ++a)
            for (std::size_t b = a + 1; b < core.size(); ++b) {
                pairs += similarity(measured[core[a]].vector, measured[core[b]].vector);
                ++pairCount;
            }
        measure.purity = pairCount > 0 ? pairs / pairCount : 1.0;
        std::vector<std::vector<float>> vectors;
        for (std::size_t i : core) {
            vectors.push_back(measured[i].vector);
            measure.spoke += measured[i].length;
            if (clip.size() < matchClipSamples)
                clip.insert(clip.end(), measured[i].samples.begin(), measured[i].samples.end());
        }
        measure.vector = *median(vectors);
        measure.at = measured[central].start;
        matchState(QStringLiteral("голоса: кусков %1, ядро %2, плотность %3, речи %4 с")
                  .arg(n)
                  .arg(core.size())
                  .arg(journalNumber(measure.purity))
                  .arg(qint64(std::floor(measure.spoke))));
    }
    m_known[key] = measure;
    Heard heard{measure.vector, measure.at, std::nullopt, measure.purity, measure.spoke};
    if (keepClip) {
        if (clip.size() > matchClipSamples) clip.resize(matchClipSamples);
        heard.clip = saveClip(clip);
    }
    co_return heard;
}

std::vector<Voiceprints::Match> Voiceprints::ordered(const std::vector<float>& vector) const {
    std::vector<std::pair<QUuid, double>> table;
    for (const Print& print : m_prints) {
        if (!print.person) continue;
        const double score = similarity(vector, print.vector);
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const auto& known) { return known.first == *print.person; });
        if (entry == table.end())
            table.emplace_back(*print.person, std::max(score, 0.0));
        else
            entry->second = std::max(entry->second, score);
    }
    std::vector<Match> matches;
    for (const auto& [id, score] : table)
        if (const auto person = People::shared().person(id)) matches.push_back({*person, score});
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    return matches;
}

QCoro::Task<std::optional<Voiceprints::Match>> Voiceprints::guess(qint64 item, int voiceID) {
    if (m_prints.empty()) co_return std::nullopt;
    QPointer<Voiceprints> self(this);
    auto measuring = voiceVector(item, voiceID, false);
    const std::optional<Heard> heard = co_await std::move(measuring);
    if (!self || !heard) co_return std::nullopt;
    if (heard->purity < lowestPurity) {
        note(true, item, voiceID);
        matchState(QStringLiteral("голоса: молчу - в этих репликах не один голос (плотность %1)")
                  .arg(journalNumber(heard->purity)));
        co_return std::nullopt;
    }
    note(false, item, voiceID);
    const std::vector<Match> matches = ordered(heard->vector);
    if (matches.empty()) co_return std::nullopt;
    const Match& best = matches.front();
    const double second = matches.size() > 1 ? matches[1].score : 0.0;
    matchState(QStringLiteral("голоса: ближе всего «%1» %2, следующий %3")
              .arg(best.person.name, journalNumber(best.score), journalNumber(second)));
    if (best.score < sureScore) co_return std::nullopt;
    if (best.score - second < sureLead) {
        matchState(QStringLiteral("голоса: молчу - два голоса рядом, уверенности нет"));
        co_return std::nullopt;
    }
    co_return best;
}

QCoro::Task<std::vector<Voiceprints::Match>> Voiceprints::candidates(qint64 item, int voiceID) {
    if (m_prints.empty()) co_return std::vector<Match>();
    QPointer<Voiceprints> self(this);
    auto measuring = voiceVector(item, voiceID, false);
    const std::optional<Heard> heard = co_await std::move(measuring);
    if (!self || !heard || heard->purity < lowestPurity) co_return std::vector<Match>();
    co_return ordered(heard->vector);
}

bool Voiceprints::isMessy(qint64 item, int voice) const {
    return m_messy.contains(People::voiceKey(item, voice));
}

QCoro::Task<std::optional<Voiceprints::Learnt>> Voiceprints::learn(qint64 item, int voiceID, Person as) {
    QPointer<Voiceprints> self(this);
    auto measuring = voiceVector(item, voiceID, true);
    const std::optional<Heard> heard = co_await std::move(measuring);
    if (!self || !heard) co_return std::nullopt;
    if (heard->purity < lowestPurity) {
        note(true, item, voiceID);
        matchState(QStringLiteral("голоса: не запомнил «%1» - в этих репликах не один голос (плотность %2)")
                  .arg(as.name, journalNumber(heard->purity)));
        co_return std::nullopt;
    }
    note(false, item, voiceID);
    if (!remember(as, item, *heard)) co_return std::nullopt;
    co_return Learnt{heard->vector, heard->at, heard->clip};
}

QCoro::Task<> Voiceprints::learnFromNamed() {
    // One walk at a time: a speakers tab opened during a walk has it walk once more at its end,
    // never a second walk beside it over the same records.
    if (m_walking) {
        m_walkAgain = true;
        co_return;
    }
    QPointer<Voiceprints> self(this);
    m_walking = true;
    do {
        m_walkAgain = false;
        auto walking = walkNamed();
        co_await std::move(walking);
        if (!self) co_return;
    } while (m_walkAgain);
    m_walking = false;
}

QCoro::Task<> Voiceprints::walkNamed() {
    QPointer<Voiceprints> self(this);
    adoptOldPrints();
    sweepClips();
    // Raised while a run measures, so an update is not installed under it.
    ++m_learning;
    setBusy(true);
    const QList<Item> items = Library::shared().items();
    for (const Item& record : items) {
        if (!self) co_return;
        if (!Library::shared().audio(record.id)) continue;
        const QList<Turn> turns = Library::shared().turns(record.id);
        std::map<QString, int> words;
        for (const Turn& turn : turns) {
            if (isAuto(turn.voice.name)) continue;
            const int count = matchWordCount(turn.text);
            int& entry = words[turn.voice.name];
            entry = std::max(entry, count);
        }
        for (const auto& [spoken, longest] : words) {
            if (longest < matchLongestTurnWords) continue;
            // A lambda may not capture a structured binding before clang 16.
            const QString& name = spoken;
            const QList<Turn> now = Library::shared().turns(record.id);
            const auto first = std::find_if(now.begin(), now.end(), [&](const Turn& turn) { return turn.voice.name == name; });
            if (first == now.end()) continue;
            const Voice voice = first->voice;
            const std::optional<Person> person = People::shared().person(voice, record.id);
            if (!person) continue;
            const auto owned = [&](const Print& print) { return print.person == person->id; };
            if (std::any_of(m_prints.begin(), m_prints.end(),
                            [&](const Print& print) { return owned(print) && print.fromItem == record.id; }))
                continue;
            if (std::count_if(m_prints.begin(), m_prints.end(), owned) >= matchPrintsPerPerson) continue;
            auto learning = learn(record.id, voice.id, *person);
            co_await std::move(learning);
            if (!self) co_return;
        }
    }
    if (--m_learning == 0) setBusy(false);
}

void Voiceprints::retryModel() {
    if (m_model.kind != ModelPhase::Kind::failed) return;
    resetModel();
    Trace::write(Trace::Kind::action, QStringLiteral("голоса: повторяю загрузку модели отпечатков"));
    async::detach(
        [](QPointer<Voiceprints> self) -> QCoro::Task<> {
            try {
                auto preparing = self->engine();
                co_await std::move(preparing);
            } catch (...) {
                co_return;
            }
            if (!self) co_return;
            auto learning = self->learnFromNamed();
            co_await std::move(learning);
        }(QPointer<Voiceprints>(this)),
        QStringLiteral("голоса: повтор модели"), this);
}

} // namespace sorvel::proto

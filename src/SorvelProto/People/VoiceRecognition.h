#pragma once

#include "Library/LibraryHooks.h"
#include "VoicesScreen.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace sorvel::proto {

// Recognising every unnamed voice of the library against the known people's prints, on request:
// sure matches are named, likely ones keep a guess for the user to confirm. Main thread only.
class VoiceRecognition : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY progressChanged)

public:
    struct Guess {
        Person person;
        double score = 0;
        friend bool operator==(const Guess&, const Guess&) = default;
    };

    explicit VoiceRecognition(QObject* parent = nullptr);
    static VoiceRecognition& shared();
    // Stops any run and forgets its progress, names and guesses, as a new start has none. For
    // tests, whose shared recognition outlives each of them while each has a library of its own.
    void reset();

    void run();
    Q_INVOKABLE void cancel();
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] const QStringList& named() const { return m_named; }
    [[nodiscard]] const std::map<QString, Guess>& guesses() const { return m_guesses; }
    [[nodiscard]] const std::optional<QDateTime>& finishedAt() const { return m_finishedAt; }
    // "слушаю <done> из <total>"
    [[nodiscard]] QString progressLine() const;
    [[nodiscard]] std::optional<Guess> guess(int item, int voice) const;
    void drop(int item, int voice);

    // The closing notice for n voices named and g guesses kept.
    static QString summary(qint64 named, qint64 guesses);

Q_SIGNALS:
    void runningChanged();
    void progressChanged();
    void namedChanged();
    void guessesChanged();
    void finishedAtChanged();

private:
    QCoro::Task<> work(QList<VoicesScreen::UnnamedVoice> voices, quint64 generation);
    void setRunning(bool running);
    void setGuesses(std::map<QString, Guess> guesses);

    bool m_running = false;
    int m_done = 0;
    int m_total = 0;
    QStringList m_named;
    std::map<QString, Guess> m_guesses;
    std::optional<QDateTime> m_finishedAt;
    // Each run's number: a cancelled run finishing its voice in flight sees it outdated and
    // leaves the newer run's state alone.
    quint64 m_generation = 0;
    bool m_cancelled = false;
};

} // namespace sorvel::proto

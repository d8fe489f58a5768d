#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The assistant's card feed: the cards the turn and its tools post, newest last. Main thread only.
class Agent : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY cardsChanged)

public:
    struct Line {
        QUuid id = QUuid::createUuid();
        QString text;
        // A warning line.
        bool warn = false;
    };

    struct Action {
        QUuid id = QUuid::createUuid();
        QString title;
        std::function<void()> run;
    };

    // A memory source an answer names: its number, title, day and quote.
    struct Source {
        qint64 number = 0;
        QString title;
        QString day;
        QString quote;
        friend bool operator==(const Source&, const Source&) = default;
    };

    struct Card {
        enum class Kind { person, ask, brief, post, question, answer, mark, shot, status };

        QUuid id = QUuid::createUuid();
        Kind kind = Kind::post;
        QString title;
        std::optional<QString> subtitle;
        QList<Line> lines;
        QList<Action> actions;
        QList<Source> sources;
        std::optional<QUrl> image;
        QDateTime at = QDateTime::currentDateTime();

        // "HH:mm" of `at`.
        [[nodiscard]] QString clock() const;
    };

    static Agent& shared();

    // Adds the card to the feed.
    void post(Card card, bool quiet = false);
    // Removes every card with that card's id.
    void dismiss(const QUuid& id);

    [[nodiscard]] const QList<Card>& cards() const { return m_cards; }
    [[nodiscard]] int count() const { return int(m_cards.size()); }

Q_SIGNALS:
    void cardsChanged();
    // Every post, with whether it was quiet.
    void posted(const QUuid& id, bool quiet);

private:
    explicit Agent(QObject* parent = nullptr);

    QList<Card> m_cards;
};

} // namespace sorvel::proto

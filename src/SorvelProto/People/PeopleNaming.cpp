#include "Journal/Trace.h"
#include "JournalNumber.h"
#include "Library/Graphemes.h"
#include "Library/Library.h"
#include "People.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "People/Voiceprints.h"

#include <QPointer>
#include <algorithm>

namespace sorvel::proto {

void People::name(const Voice& voice, int item, const QString& as) {
    const QString name = as.trimmed();
    if (name.isEmpty()) return;
    if (const std::optional<Person> bound = person(voice, item)) {
        if (bound->name != name) rename(*bound, name);
        return;
    }
    if (namesakes(name).isEmpty()) {
        const Person made = add(name);
        Library::shared().setSpeaker(made.id, voice.id, item);
        return;
    }
    async::detach(
        [](QPointer<People> self, QString name, Voice voice, int item) -> QCoro::Task<> {
            if (!self) co_return;
            auto ensuring = self->ensureByVoice(std::move(name), std::move(voice), item);
            co_await std::move(ensuring);
        }(QPointer<People>(this), name, voice, item),
        QStringLiteral("люди: имя голоса"), this);
}

QCoro::Task<std::optional<Person>> People::ensureByVoice(QString name, Voice voice, int item) {
    name = name.trimmed();
    if (const auto id = Library::shared().speakerPerson(voice.id, item))
        if (const std::optional<Person> bound = person(*id)) {
            if (!name.isEmpty() && name != bound->name) {
                setPersonName(bound->id, name);
                persist();
                Library::shared().restampAll();
                co_return person(bound->id);
            }
            co_return bound;
        }
    // A blank name would make a nameless person.
    if (name.isEmpty()) co_return std::nullopt;
    const QList<Person> found = namesakes(name);
    if (found.isEmpty()) {
        const Person made = add(name);
        Library::shared().setSpeaker(made.id, voice.id, item);
        co_return made;
    }
    const auto hasPrint = [](const Person& person) {
        const auto& prints = Voiceprints::shared().prints();
        return std::any_of(prints.begin(), prints.end(),
                           [&](const Voiceprints::Print& print) { return print.person == person.id; });
    };
    QList<Person> withoutPrints;
    for (const Person& person : found)
        if (!hasPrint(person)) withoutPrints.append(person);

    QPointer<People> self(this);
    auto measuring = Voiceprints::shared().voiceVector(item, voice.id, false);
    const std::optional<Voiceprints::Heard> heard = co_await std::move(measuring);
    if (!self) co_return std::nullopt;
    const auto bind = [&](const Person& person) { Library::shared().setSpeaker(person.id, voice.id, item); };
    if (!heard) {
        bind(found.first());
        co_return found.first();
    }
    std::optional<Person> best;
    double bestScore = 0;
    for (const Person& namesake : found)
        for (const Voiceprints::Print& print : Voiceprints::shared().prints()) {
            if (print.person != namesake.id) continue;
            const double score = Voiceprints::similarity(heard->vector, print.vector);
            if ((!best && score > 0) || (best && score > bestScore)) {
                best = namesake;
                bestScore = score;
            }
        }
    if (best && bestScore >= 0.7) {
        Trace::write(Trace::Kind::state,
                     QStringLiteral("люди: «%1» - это он же, голос %2").arg(name, journalNumber(bestScore)));
        bind(*best);
        co_return best;
    }
    if (!withoutPrints.isEmpty()) {
        Trace::write(Trace::Kind::state,
                     QStringLiteral("люди: «%1» - у тёзки голоса не было, отдал голос ему").arg(name));
        bind(withoutPrints.first());
        co_return withoutPrints.first();
    }
    const Person made = add(name);
    Trace::write(Trace::Kind::action, QStringLiteral("люди: завёл второго «%1» - голос другой (%2)")
                                          .arg(name, journalNumber(best ? bestScore : 0.0)));
    TransientNotice::show(QStringLiteral("Это другой %1 - завёл его отдельно").arg(name));
    bind(made);
    co_return made;
}

People::Pair People::pair(const Person& person) const {
    Pair made{person.name, {}};
    for (const Role& role : roles(person))
        made.roles.append(role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project);
    return made;
}

std::optional<QString> People::referenceText(const QList<Pair>& people, const QStringList& projects) {
    QStringList lines;
    for (const Pair& pair : people) {
        if (pair.name == QStringLiteral("Ты") || pair.roles.isEmpty()) continue;
        lines.append(pair.name + QStringLiteral(" - ") + pair.roles.join(QStringLiteral("; ")));
    }
    if (lines.isEmpty() && projects.isEmpty()) return std::nullopt;
    QString text = lines.mid(0, 40).join(QLatin1Char('\n'));
    if (!projects.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QStringLiteral("Проекты: ") + projects.join(QStringLiteral(", "));
    }
    return Graphemes::prefix(text, 3900);
}

std::optional<QString> People::reference() const {
    QList<Pair> pairs;
    for (const Person& person : m_list)
        pairs.append(pair(person));
    return referenceText(pairs, projects());
}

std::optional<QString> People::reference(const QString& question) const {
    const QString asked = question.toLower();
    QList<Pair> pairs;
    for (const Person& person : m_list) {
        const QString name = person.name.toLower();
        const int length = Graphemes::count(name);
        if (length < 3) continue;
        const QString stem = Graphemes::prefix(name, length >= 5 ? length - 2 : length == 4 ? 3 : 3);
        if (asked.contains(stem)) pairs.append(pair(person));
    }
    if (pairs.isEmpty()) return reference();
    return referenceText(pairs, projects());
}

} // namespace sorvel::proto

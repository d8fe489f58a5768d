#include "Projects.h"

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "People.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/StoreSalvage.h"
#include "StoreFile.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

constexpr double projectLowestScore = 0.3;
constexpr double projectLowestLead = 0.15;

// Non-overlapping occurrences: the pieces a split at the name gives, less one.
qsizetype projectMentions(const QString& text, const QString& name) {
    if (name.isEmpty()) return 0;
    return text.split(name).size() - 1;
}

} // namespace

Projects::Projects(QObject* parent)
    : QObject(parent) {
    load();
}

void Projects::load() {
    const auto bytes = StoreFile::read(fileName, FileBounds::Holds::people);
    if (!bytes) return;
    // Written compact: after damage a member is found again at the comma before its key.
    StoreSalvage::Read read = StoreSalvage::map(*bytes, {",\"", 1, &StoreSalvage::beginsKey});
    for (const nlohmann::json& entry : read.entries) {
        const auto member = entry.begin();
        bool number = false;
        const int item = QString::fromStdString(member.key()).toInt(&number);
        if (!number || !member->is_string()) {
            read.whole = false;
            ++read.lost;
            continue;
        }
        m_chosen[item] = QString::fromStdString(member->get<std::string>());
    }
    if (read.whole) return;
    m_readOnly = !StoreFile::keepDamaged(fileName, QStringLiteral("проект: "),
                                         {QStringLiteral("Проекты записей были повреждены"),
                                          QStringLiteral("записей с проектом: %1").arg(m_chosen.size()), read.lost, {}});
    persist();
}

namespace {
Projects* sharedProjects = nullptr;
}

Projects& Projects::shared() {
    if (!sharedProjects) sharedProjects = new Projects;
    return *sharedProjects;
}

Projects* Projects::existing() {
    return sharedProjects;
}

void Projects::reopen() {
    m_chosen.clear();
    m_guesses.clear();
    m_readOnly = false;
    load();
    Q_EMIT chosenChanged();
}

std::optional<QString> Projects::project(int item) {
    if (const auto chosen = m_chosen.find(item); chosen != m_chosen.end())
        return chosen->second.isEmpty() ? std::nullopt : std::optional(chosen->second);
    if (const auto cached = m_guesses.find(item); cached != m_guesses.end()) return cached->second;
    const std::optional<QString> guessed = guess(item);
    m_guesses[item] = guessed;
    if (guessed)
        Trace::write(Trace::Kind::state, QStringLiteral("проект: запись %1 - похоже, «%2»").arg(item).arg(*guessed));
    return guessed;
}

void Projects::set(const std::optional<QString>& project, int item) {
    m_chosen[item] = project.value_or(QString());
    m_guesses.erase(item);
    Q_EMIT chosenChanged();
    persist();
    Trace::write(Trace::Kind::action, project ? QStringLiteral("проект: запись %1 - %2").arg(item).arg(*project)
                                              : QStringLiteral("проект: запись %1 - не указан").arg(item));
}

std::optional<QString> Projects::guess(int item) const {
    const People& people = People::shared();
    const QStringList projects = people.projects();
    if (projects.isEmpty()) return std::nullopt;
    const QList<Turn> turns = Library::shared().turns(item);
    if (turns.isEmpty()) return std::nullopt;
    const auto table = Library::shared().speakerTable(item);
    double total = 0;
    std::map<QUuid, double> shares;
    QStringList texts;
    for (const Turn& turn : turns) {
        const double weight = double(turn.text.size());
        total += weight;
        texts.append(turn.text);
        const auto bound = table.find(turn.voice.id);
        if (bound != table.end() && people.person(bound->second)) shares[bound->second] += weight;
    }
    if (!(total > 0)) return std::nullopt;
    const QString text = texts.join(QLatin1Char(' ')).toLower();
    std::vector<std::pair<QString, double>> scores;
    for (const QString& project : projects) {
        double score = 0;
        for (const QUuid& id : people.people(project))
            if (const auto share = shares.find(id); share != shares.end()) score += share->second / total;
        score += std::min(double(projectMentions(text, project.toLower())) * 0.1, 0.3);
        scores.emplace_back(project, score);
    }
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Compared in whole ten-thousandths, so sums of shares land on their edges as written.
    const auto at = [](double value) { return std::round(value * 10000); };
    if (at(scores.front().second) < at(projectLowestScore)) return std::nullopt;
    const double lead = scores.size() > 1 ? scores[0].second - scores[1].second : scores[0].second;
    if (at(lead) >= at(projectLowestLead)) return scores.front().first;
    Trace::write(Trace::Kind::state,
                 QStringLiteral("проект: молчу - «%1» и «%2» рядом").arg(scores[0].first, scores[1].first));
    return std::nullopt;
}

void Projects::persist() {
    if (m_readOnly) return;
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [item, project] : m_chosen)
        document[QString::number(item).toStdString()] = project.toStdString();
    StoreFile::write(fileName, QByteArray::fromStdString(document.dump()));
}

} // namespace sorvel::proto

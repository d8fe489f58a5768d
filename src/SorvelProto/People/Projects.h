#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <optional>

namespace sorvel::proto {

// The project of each record: chosen by the user and kept in "proto-record-projects.json", or
// guessed from who spoke and how often a project is named, kept in memory. Main thread only.
class Projects : public QObject {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("proto-record-projects.json");

    explicit Projects(QObject* parent = nullptr);
    static Projects& shared();
    // The shared projects when something has made them already.
    static Projects* existing();
    // Forgets the choices and guesses and reads the file of now again, as a new start would.
    // For tests, whose shared projects outlive each of them while each has a home of its own.
    void reopen();

    // The chosen project, else the guess (computed once and cached).
    std::optional<QString> project(int item);
    // A project for the record, or explicitly none; saved.
    void set(const std::optional<QString>& project, int item);
    [[nodiscard]] const std::map<int, QString>& chosen() const { return m_chosen; }
    // Roles changed: every guess is made again.
    void clearGuesses() { m_guesses.clear(); }

Q_SIGNALS:
    void chosenChanged();

private:
    [[nodiscard]] std::optional<QString> guess(int item) const;
    void persist();
    void load();

    std::map<int, QString> m_chosen;
    std::map<int, std::optional<QString>> m_guesses;
    bool m_readOnly = false;
};

} // namespace sorvel::proto

#pragma once

#include "Search/Found.h"
#include "Search/RecordTexts.h"
#include "SorvelStorage/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;
class CancellableWait;
class Library;
class NotesState;

// The global search behind the search popup: whether it is open, the query, the results of the
// last settled query and the keyboard selection. A search runs 180 ms after the query stops
// changing, for 2 characters or more, and a newer query or a close keeps an older one from
// publishing. Main thread only.
class SearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the search popup is shown.
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    // The popup's field.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The result chosen with the arrow keys.
    Q_PROPERTY(int selection READ selection NOTIFY selectionChanged)
    // The number of all results, listed or not.
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    // The rows the popup lists: id, title, context, symbol, label.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY resultsChanged)
    // "rows", "empty" or "none": what stands below the field.
    Q_PROPERTY(QString body READ body NOTIFY viewChanged)
    Q_PROPERTY(bool countShown READ countShown NOTIFY viewChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY viewChanged)

public:
    static SearchState& shared();
    static SearchState* create(QQmlEngine*, QJSEngine*);
    SearchState(Library& library, NotesState& notes, AppState& app, Clock clock = Clock::monotonic(),
                QObject* parent = nullptr);
    ~SearchState() override;

    [[nodiscard]] bool open() const { return m_open; }
    // Storing the value already held tells nobody; hiding keeps the query and the results.
    void setOpen(bool open);
    [[nodiscard]] const QString& query() const { return m_query; }
    // A different value starts a search.
    void setQuery(const QString& query);
    [[nodiscard]] int selection() const { return m_selection; }
    [[nodiscard]] const QList<Found>& results() const { return m_results; }
    [[nodiscard]] int count() const { return int(m_results.size()); }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] bool countShown() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyText() const;

    Q_INVOKABLE void show();
    // Closes the popup and forgets the search.
    Q_INVOKABLE void close();
    // Moves the selection, held between the first result and the last row the popup lists.
    Q_INVOKABLE void step(int offset);
    // Opens the selected result, plays the select sound and closes; nothing without one.
    Q_INVOKABLE void openSelected();
    // The same for a listed row the pointer clicked.
    Q_INVOKABLE void openRow(int index);
    // The tint under a row and whether its symbol takes the accent.
    Q_INVOKABLE double rowTint(bool active, bool hovering) const;
    Q_INVOKABLE bool accentSymbol(bool active) const;

    // One search over every source, in source order: records, notes, tasks, chats, settings
    // pages. Synchronous; the query is taken as given (trimmed by the caller).
    [[nodiscard]] QList<Found> compute(const QString& query);
    // A library record of kind note is found as a note; every other kind as a record.
    static FoundKind kindOf(ItemKind kind) { return kind == ItemKind::note ? FoundKind::note : FoundKind::record; }
    // The records' prepared texts, for the benchmark's figures.
    [[nodiscard]] const RecordTexts& recordTexts() const { return m_records; }

Q_SIGNALS:
    void openChanged();
    void queryChanged();
    void selectionChanged();
    void resultsChanged();
    void viewChanged();

private:
    void schedule();
    void setResults(QList<Found> results);
    void setSelection(int selection);
    void openResult(const Found& found);
    static QCoro::Task<> settle(QPointer<SearchState> self, quint64 serial, QString query,
                                std::shared_ptr<CancellableWait> wait);

    void addRecords(const QString& query, QList<Found>& into);
    void addNotes(const QString& query, QList<Found>& into);
    void addTasks(const QByteArray& key, QList<Found>& into);
    void addChats(const QByteArray& key, QList<Found>& into);
    void addSettings(const QByteArray& key, QList<Found>& into);

    Library& m_library;
    NotesState& m_notes;
    AppState& m_app;
    Clock m_clock;
    RecordTexts m_records;

    bool m_open = false;
    QString m_query;
    int m_selection = 0;
    QList<Found> m_results;
    std::shared_ptr<CancellableWait> m_searchTask;
    quint64 m_searchSerial = 0;
};

} // namespace sorvel::proto

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What a quit would cut short now, and a quit that waits for it: a window closed while a recording
// is saved or processed hides and lets the work end first, "Выйти" while the recording is saved
// waits for the save. Main thread only.
class QuitGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "recording", "saving", "processing" or "" when nothing runs.
    Q_PROPERTY(QString work READ workName NOTIFY workChanged)
    // A quit is waiting for the work to end.
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)

public:
    enum class Work { none, recording, saving, processing };
    // What runs, as the parts that do it say.
    struct Busy {
        bool recording = false;
        // A stopped recording whose files are still being closed and mixed.
        bool saving = false;
        // A recording being processed or waiting, an import job in work, a retranscription.
        bool processing = false;
    };
    // What ends the wait: no work at all, or the save of the stopped recording.
    enum class Until { nothing, idle, saved };
    // A window's close: quit now, ask first, or hide and let the work end.
    enum class Close { quit, ask, hide };

    struct Parts {
        std::function<Busy()> busy;
        std::function<void()> quit;
    };

    static QuitGuard& shared();
    static QuitGuard* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] static Work workOf(const Busy& busy);
    [[nodiscard]] static Close closing(Work work);
    [[nodiscard]] static bool over(Until until, Work work);
    [[nodiscard]] static QString name(Work work);

    [[nodiscard]] Work work() const { return m_work; }
    [[nodiscard]] QString workName() const { return name(m_work); }
    [[nodiscard]] bool waiting() const { return m_until != Until::nothing; }

    // The window is being closed: "quit", "ask" or "hide" (the caller hides the window and the
    // application ends once the work has). A close that asks goes ahead when the work ends first.
    Q_INVOKABLE QString closeWindow();
    // "Выйти" of the menu, and of its question: quits now, or as soon as the recording is saved.
    // False while work runs and the question was not answered yet; the quit then waits for the
    // answer or for the end of the work, whichever comes first.
    Q_INVOKABLE bool quit(bool answered = false);
    // The question's "Выйти после разбора": the caller hides the window.
    Q_INVOKABLE void quitWhenDone();
    // The question's "Продолжить": the work goes on and no quit waits for its end.
    Q_INVOKABLE void stay();
    // The window is shown again: nobody is waiting to quit any more.
    Q_INVOKABLE void windowShown();
    // Reads what runs again; ends the application when a waiting quit's work is over. The work
    // is over only once the event loop has turned with nothing running.
    void refresh();

    explicit QuitGuard(Parts parts, QObject* parent = nullptr);

Q_SIGNALS:
    void workChanged();
    void waitingChanged();

private:
    void wait(Until until);
    // No quit waits any more; the line says why.
    void giveUp(const QString& line);
    [[nodiscard]] Work current() const;
    void setWork(Work work);
    // Reads the work again once the event loop has turned, and quits when the wait is over.
    void settle();

    Parts m_parts;
    Work m_work = Work::none;
    Until m_until = Until::nothing;
    bool m_settling = false;
};

} // namespace sorvel::proto

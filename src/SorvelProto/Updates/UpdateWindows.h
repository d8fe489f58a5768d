#pragma once

#include <QObject>
#include <QPointer>

class QQmlEngine;
class QQuickWindow;

namespace sorvel::proto {

class Updates;

// The two windows the updater opens beside the main window: What's new, and Stop for a build
// the feed no longer supports. A held window is never opened twice. Main thread only.
class UpdateWindows : public QObject {
    Q_OBJECT

public:
    static UpdateWindows& shared();
    explicit UpdateWindows(Updates& updates, QObject* parent = nullptr);
    ~UpdateWindows() override;

    // Stop when the build is too old (the notes wait), else What's new when notes wait.
    void look();
    void showNotes();
    // The What's new window's close action: its button, and closing it from the title bar.
    Q_INVOKABLE void closeNotes();
    // Both windows gone, the Stop window too: the application is quitting to update.
    void releaseAll();

    [[nodiscard]] QQuickWindow* whatsNewWindow() const;
    [[nodiscard]] QQuickWindow* stopWindow() const;

private:
    void showStop();
    QQuickWindow* open(const QString& file);

    Updates& m_updates;
    QQmlEngine* m_engine = nullptr;
    QPointer<QQuickWindow> m_whatsNew;
    QPointer<QQuickWindow> m_stop;
};

} // namespace sorvel::proto

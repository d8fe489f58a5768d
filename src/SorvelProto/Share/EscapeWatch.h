#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// While it exists, Escape anywhere in the application is taken before any view sees it and
// reported as escape(); other keys pass unchanged. At most one watch is installed: a new one
// replaces the earlier, and a watch removes itself when it goes.
class EscapeWatch : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EscapeWatch(QQuickItem* parent = nullptr);
    ~EscapeWatch() override;

    // Whether this watch is the installed one.
    [[nodiscard]] bool watching() const;

signals:
    void escape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();
};

} // namespace sorvel::proto

#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// An invisible item that gives the window it is placed in a minimum content size, and enlarges
// the window when it is smaller: window managers do not always do that themselves when the
// minimum grows. It never shrinks a window. A minimum wider than the available width of the
// window's screen is held to that width (journalled once), so the window never outgrows its
// screen.
class WindowMinimumSize : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF minimumSize READ minimumSize WRITE setMinimumSize NOTIFY minimumSizeChanged)

public:
    explicit WindowMinimumSize(QQuickItem* parent = nullptr);

    [[nodiscard]] QSizeF minimumSize() const { return m_minimumSize; }
    void setMinimumSize(const QSizeF& size);
    // The minimum width that fits a screen of that available width.
    static int fittedWidth(int minimumWidth, int availableWidth);

Q_SIGNALS:
    void minimumSizeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void apply();

    QSizeF m_minimumSize{900, 620};
    QPointer<QQuickWindow> m_window;
};

} // namespace sorvel::proto

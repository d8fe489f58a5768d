#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// An invisible item that gives the window it is placed in a minimum content size, and enlarges
// the window when it is smaller: window managers do not always do that themselves when the
// minimum grows.
class WindowMinimumSize : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF minimumSize READ minimumSize WRITE setMinimumSize NOTIFY minimumSizeChanged)

public:
    explicit WindowMinimumSize(QQuickItem* parent = nullptr);

    [[nodiscard]] QSizeF minimumSize() const { return m_minimumSize; }
    void setMinimumSize(const QSizeF& size);

Q_SIGNALS:
    void minimumSizeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void apply();

    QSizeF m_minimumSize;
    QPointer<QQuickWindow> m_window;
};

} // namespace sorvel::proto

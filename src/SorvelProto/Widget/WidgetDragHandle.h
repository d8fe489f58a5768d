#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

class WidgetController;

// The invisible handle laid over the floating widget's logo: a press that moves more than 5
// points drags the widget over the screen (the anchor follows the pointer), anything less is a
// click that opens or closes it. Positions are the events' own global ones.
class WidgetDragHandle : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

public:
    explicit WidgetDragHandle(QQuickItem* parent = nullptr);

    // The handle's steps at global y-up points, for the controller it drives.
    void press(WidgetController& controller, QPointF pointer);
    void move(WidgetController& controller, QPointF pointer);
    void release(WidgetController& controller);
    [[nodiscard]] bool dragged() const { return m_dragged; }
    [[nodiscard]] bool pressed() const { return m_start.has_value(); }

Q_SIGNALS:
    // A press that did not drag: the logo's toggle ran.
    void clicked();
    void pressedChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    std::optional<QPointF> m_start;
    bool m_dragged = false;
};

} // namespace sorvel::proto

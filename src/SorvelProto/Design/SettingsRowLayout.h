#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace sorvel::proto {

// Puts a settings row's texts and its control side by side when the row is wide enough for both,
// else the control under the texts; the control is always flush right and top-aligned. The first
// child is the text column, the second the control column.
class SettingsRowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Whether the control sits beside the texts at the last layout.
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY placed)

public:
    static constexpr double defaultWidth = 764;
    static constexpr double sideRoom = 208;
    static constexpr double gap = 28;
    static constexpr double stackGap = 12;

    struct Placement {
        bool sideBySide = false;
        double textWidth = 0;
        double textHeight = 0;
        double controlX = 0;
        double controlY = 0;
        double controlWidth = 0;
        double controlHeight = 0;
        double height = 0;

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // A proposed width of zero or less is no proposal. The text's height follows the width given.
    static Placement place(double proposedWidth, double controlIdealWidth, double controlHeight,
                           const std::function<double(double)>& textHeight);

    explicit SettingsRowLayout(QQuickItem* parent = nullptr);

    [[nodiscard]] bool sideBySide() const { return m_placement.sideBySide; }

Q_SIGNALS:
    void placed();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void watch(QQuickItem* child);

    Placement m_placement;
};

} // namespace sorvel::proto

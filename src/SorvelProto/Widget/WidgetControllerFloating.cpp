// The floating form and the notch strip: their panels, the floating anchor kept on its screen and
// stored, the compact card's height and the collapse by a click outside the card.

#include "Journal/Trace.h"
#include "Platform/Windows/PointerPresses.h"
#include "SorvelStorage/UserDefaults.h"
#include "Widget/WidgetController.h"
#include "Panels/WidgetGeometry.h"
#include "Panels/WidgetPanel.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>

namespace sorvel::proto {

namespace {

const QString widgetPositionKey = QStringLiteral("sorvel.proto.widget.position");

// The main window, which the floating panels stand beside: closing it still ends the application.
QWindow* widgetMainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("SORVEL")) return window;
    return nullptr;
}

} // namespace

void WidgetController::showNotch() {
    const std::optional<WidgetScreen> screen = m_services.screens.main();
    if (!screen) return;
    m_panel = WidgetPanel::make(engine(), QStringLiteral("NotchPanel.qml"), {notchSize, true, false});
    if (!m_panel) return;
    if (m_panel->bypassesManager()) m_panel->window()->setTransientParent(widgetMainWindow());
    WidgetHolder holder{QSizeF(notchSize)};
    // The strip and, while it is open, its assistant panel: elsewhere clicks reach the windows below.
    holder.opaqueArea = [this] {
        const bool open = m_layout.mode() != WidgetMode::collapsed;
        const double height = open ? 46 + 1 + 520 : 46;
        return QRectF(0, notchSize.height() - height, notchSize.width(), height);
    };
    m_panel->setHolder(std::move(holder));
    connect(&m_layout, &WidgetLayout::changed, m_panel.get(), [panel = m_panel.get()] { panel->refreshMask(); });
    const QRectF frame = screen->frame;
    m_panel->setFrameOrigin({frame.x() + frame.width() / 2 - notchSize.width() / 2.0,
                             frame.y() + frame.height() - notchSize.height()},
                            frame);
    m_panel->orderFront();
}

void WidgetController::showFloating() {
    const std::optional<WidgetScreen> main = m_services.screens.main();
    if (!main) return;
    const bool places = placesWindows();
    if (!places && !m_waylandTold) {
        m_waylandTold = true;
        Trace::write(Trace::Kind::state,
                     QStringLiteral("виджет: окна ставит композитор - место виджета не задаётся и не хранится"));
    }
    const QVariant stored = UserDefaults::standard()->value(widgetPositionKey);
    m_floatingAnchor = places && stored.isValid() ? WidgetGeometry::pointFromText(stored.toString())
                                                  : WidgetGeometry::defaultAnchor(main->visibleFrame);
    const QSize canvas = WidgetGeometry::canvas.toSize();
    m_panel = WidgetPanel::make(engine(), QStringLiteral("FloatingPanel.qml"), {canvas, true, true});
    if (!m_panel) return;
    if (m_panel->bypassesManager()) m_panel->window()->setTransientParent(widgetMainWindow());
    WidgetHolder holder{QSizeF(canvas)};
    holder.opaqueArea = [this] {
        return WidgetGeometry::rect(m_layout.visibleSize(), m_layout.growsLeft(), m_layout.growsUp());
    };
    m_panel->setHolder(std::move(holder));
    fitFloatingContent(true);
    m_panel->orderFront();
    followOutsideClick();
}

std::optional<WidgetScreen> WidgetController::screenOf(QPointF anchor) const {
    for (const WidgetScreen& screen : m_services.screens.all())
        if (WidgetGeometry::contains(screen.frame, anchor)) return screen;
    return m_services.screens.main();
}

void WidgetController::fitFloatingContent(bool reorient) {
    if (m_form != WidgetForm::floating || !m_panel || !m_floatingAnchor) return;
    const std::optional<WidgetScreen> screen = screenOf(*m_floatingAnchor);
    if (!screen) return;
    const QPointF anchor = WidgetGeometry::clamped(*m_floatingAnchor, screen->visibleFrame);
    m_floatingAnchor = anchor;
    if (reorient) {
        const QSizeF size = m_layout.mode() == WidgetMode::collapsed ? WidgetGeometry::orientationSize
                                                                     : m_layout.visibleSize();
        const WidgetGeometry::Direction direction = WidgetGeometry::direction(anchor, size, screen->visibleFrame);
        m_layout.setGrowsLeft(direction.left);
        m_layout.setGrowsUp(direction.up);
    }
    m_panel->refreshMask();
    m_panel->setFrameOrigin(anchor - WidgetGeometry::center);
}

void WidgetController::endFloatingDrag() {
    m_dragAnchor.reset();
    fitFloatingContent(true);
    if (m_floatingAnchor && placesWindows())
        UserDefaults::standard()->setValue(widgetPositionKey, WidgetGeometry::pointText(*m_floatingAnchor));
}

void WidgetController::updateCompactHeight(double height) {
    const std::optional<double> value = WidgetGeometry::compactHeight(m_layout.compactHeight(), height);
    if (!value) return;
    m_layout.setCompactHeight(*value);
    if (m_layout.mode() == WidgetMode::compact) fitFloatingContent(true);
}

void WidgetController::followOutsideClick() {
    m_outsideClick = new platform::PointerPresses(this);
    if (m_outsideClick->listening()) {
        connect(m_outsideClick, &platform::PointerPresses::pressed, this,
                [this] { collapseOutsideQuickPanel(); });
        return;
    }
    // No view of other applications' clicks: our own windows' presses still count.
    delete m_outsideClick;
    m_outsideClick = nullptr;
    qApp->installEventFilter(this);
    m_localClick = true;
}

void WidgetController::collapseOutsideQuickPanel() {
    if (m_form != WidgetForm::floating || m_layout.mode() != WidgetMode::compact || !m_panel ||
        !m_panel->holder() || !m_panel->window())
        return;
    // The pointer in the panel's own y-up coordinates.
    const QPointF pointer = m_services.screens.pointer();
    const QRectF frame = WidgetScreens::toYUp(QRectF(m_panel->window()->geometry()));
    if (!m_panel->holder()->hitTest(pointer - frame.topLeft())) setMode(WidgetMode::collapsed);
}

} // namespace sorvel::proto

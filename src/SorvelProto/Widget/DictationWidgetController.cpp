/*
 * Shows and hides the small dictation panel and sizes it to the text of the outcome. show() builds
 * a panel and hide() destroys it, so m_panel doubles as the flag for being shown: show() returns
 * when it is set and fit() when there is no window. linger() fits the panel to the landed text and
 * starts a single-shot timer whose timeout calls hide(). The QML engine is made at the first
 * show() and kept for later panels.
 */
#include "Widget/DictationWidgetController.h"

#include "Design/T.h"
#include "Dictation/Dictation.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/DictationHotkey.h"
#include "Panels/WidgetPanel.h"
#include "Panels/WidgetScreens.h"

#include <QFontMetricsF>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cmath>

namespace sorvel::proto {

namespace {

constexpr double pillWidth = 168;
constexpr double pillHeight = 40;
constexpr int lingerMs = 2200;

} // namespace

DictationWidgetPresentationClient DictationWidgetPresentationClient::live() {
    return {[] { DictationWidgetController::shared().show(); }, [] { DictationWidgetController::shared().hide(); },
            [] { DictationWidgetController::shared().linger(); }};
}

DictationWidgetController& DictationWidgetController::shared() {
    // Lives as long as the application.
    static DictationWidgetController* controller = new DictationWidgetController;
    return *controller;
}

DictationWidgetController::DictationWidgetController(QObject* parent)
    : QObject(parent) {
    m_lingering.setSingleShot(true);
    m_lingering.setInterval(lingerMs);
    connect(&m_lingering, &QTimer::timeout, this, &DictationWidgetController::hide);
}

DictationWidgetController::~DictationWidgetController() = default;

QQuickWindow* DictationWidgetController::window() const {
    return m_panel ? m_panel->window() : nullptr;
}

// The 88 added points surround the text: a measured 200.3 becomes 201 + 88 = 289, while 60 gives
// 148 and is raised to 168. On a screen 1440 wide the cap is 1360. That cap is applied last, so on
// a very narrow screen it wins over the minimum. The 1120 cap counts only when no screen is known.
double DictationWidgetController::width(std::optional<double> measured, std::optional<double> visibleWidth) {
    if (!measured) return pillWidth;
    const double w = std::ceil(*measured) + 86 + 2;
    if (visibleWidth) return std::min(std::max(w, pillWidth), *visibleWidth - 80);
    return w < pillWidth ? pillWidth : std::min(w, 1120.0);
}

double DictationWidgetController::width(const std::optional<QString>& text) {
    const std::optional<WidgetScreen> screen = WidgetScreens::live().main();
    const std::optional<double> visible =
        screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt;
    if (!text || text->isEmpty()) return width(std::nullopt, visible);
    return width(QFontMetricsF(T::sans(11, QFont::Medium)).horizontalAdvance(*text), visible);
}

void DictationWidgetController::show() {
    if (m_panel) return;
    const std::optional<WidgetScreen> screen = WidgetScreens::live().main();
    if (!screen) return;
    if (!m_engine) m_engine = new QQmlEngine(this);
    m_panel = WidgetPanel::make(*m_engine, QStringLiteral("DictationPill.qml"),
                                {QSize(int(pillWidth), int(pillHeight)), true, false},
                                {{QStringLiteral("dictation"), QVariant::fromValue<QObject*>(&Dictation::shared())},
                                 {QStringLiteral("engine"), QVariant::fromValue<QObject*>(&DictationEngine::shared())}});
    if (!m_panel) return;
    QQuickWindow* window = m_panel->window();
    // Clicks go through it to what lies below.
    window->setFlag(Qt::WindowTransparentForInput, true);
    const QRectF& visible = screen->visibleFrame;
    // The y axis of visibleFrame points up, so visible.y() is the bottom edge and the pill stands
    // 12 above it.
    m_panel->setFrameOrigin({visible.center().x() - pillWidth / 2, visible.y() + 12}, visible);
    m_panel->orderFront();
}

void DictationWidgetController::hide() {
    // Stopped first, or a timeout still pending from linger() could close a pill shown after this
    // one.
    m_lingering.stop();
    Dictation::shared().clearLanded();
    m_panel.reset();
}

void DictationWidgetController::linger() {
    fit();
    m_lingering.start();
}

void DictationWidgetController::fit() {
    QQuickWindow* window = this->window();
    if (!window) return;
    const double w = width(Dictation::shared().landed());
    if (std::abs(window->width() - w) <= 0.5) return;
    const QRect before = window->geometry();
    const std::optional<WidgetScreen> screen = WidgetScreens::live().main();
    const double centre = screen ? screen->visibleFrame.center().x() : before.center().x();
    // Equal minimum and maximum pin the width, so both must move along with the geometry. For a
    // centre of 720 and a width of 289, the left edge is 575.5, rounded to 576.
    window->setMinimumWidth(int(w));
    window->setMaximumWidth(int(w));
    window->setGeometry(int(std::lround(centre - w / 2)), before.y(), int(w), int(pillHeight));
}

} // namespace sorvel::proto

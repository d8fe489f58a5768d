#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace sorvel::proto {

class WidgetPanel;

// The dictation pill: a small panel at the bottom centre of the active screen while a dictation
// listens, then for 2.2 s with its outcome. It never takes the focus and lets every click through,
// so the paste typed meanwhile reaches the window in front, never the pill. Main thread.
class DictationWidgetController : public QObject {
    Q_OBJECT

public:
    static DictationWidgetController& shared();
    explicit DictationWidgetController(QObject* parent = nullptr);
    ~DictationWidgetController() override;

    void show();
    void hide();
    void linger();

    [[nodiscard]] QQuickWindow* window() const;
    // The pill's width for its outcome line: from the measured width of the text, within the
    // visible width of the screen when there is one.
    static double width(const std::optional<QString>& text);
    static double width(std::optional<double> measured, std::optional<double> visibleWidth);

private:
    void fit();

    QQmlEngine* m_engine = nullptr;
    std::unique_ptr<WidgetPanel> m_panel;
    QTimer m_lingering;
};

} // namespace sorvel::proto

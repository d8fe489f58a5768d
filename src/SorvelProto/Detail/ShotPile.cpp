/*
 * Holds which strip of screenshots is spread and words the labels of a stack. setOpen() is the one
 * place where m_open changes, and it installs or removes an application-wide event filter to
 * match. That filter turns a later press into setOpen(-1), which in turn removes it.
 */
#include "ShotPile.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace sorvel::proto {

ShotPile& ShotPile::shared() {
    static ShotPile* instance = new ShotPile(nullptr);
    return *instance;
}

ShotPile* ShotPile::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ShotPile::ShotPile(QObject* parent)
    : QObject(parent) {}

// Any negative second means stacked and is folded to -1, so repeated calls emit nothing.
// m_watching keeps the filter installed once when one spread strip replaces another.
void ShotPile::setOpen(int second) {
    if (second < 0) second = -1;
    if (m_open == second) return;
    m_open = second;
    if (m_open < 0 && m_watching) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_watching = false;
    } else if (m_open >= 0 && !m_watching) {
        // Installed after the click that spread the strip, so only later presses stack it.
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    Q_EMIT openChanged();
}

bool ShotPile::eventFilter(QObject* watched, QEvent* event) {
    // An application filter sees events for every object; the window test leaves out the same
    // press as it is passed on to objects inside.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QWindow*>(watched)) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            QTimer::singleShot(0, this, [this] { setOpen(-1); });
    }
    // The press goes on to its target: a click on a card still opens the viewer.
    return false;
}

// 1 and 21 take "снимок", 3 takes "снимка", 0 and 5 take "снимков". 11 to 14 are tested first, or
// 12 would follow its last digit.
QString ShotPile::countWord(int n) {
    const int hundred = n % 100;
    const int ten = n % 10;
    QString ending = QStringLiteral("ков");
    if (hundred >= 11 && hundred <= 14) ending = QStringLiteral("ков");
    else if (ten == 1) ending = QStringLiteral("ок");
    else if (ten >= 2 && ten <= 4) ending = QStringLiteral("ка");
    return QString::number(n) + QStringLiteral(" сним") + ending;
}

// Relies on the list's order and doesn't sort; a single screenshot gives its time twice.
QString ShotPile::span(const QVariantList& shots) {
    if (shots.isEmpty()) return {};
    return shots.constFirst().toMap().value(QStringLiteral("clock")).toString() + QStringLiteral(" - ") +
           shots.constLast().toMap().value(QStringLiteral("clock")).toString();
}

} // namespace sorvel::proto

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The global search as the main window reads it; the search itself (its query, results and
// popup) comes later, and until then only the popup's flag exists. Main thread only.
class SearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the search popup is shown.
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)

public:
    static SearchState& shared();
    static SearchState* create(QQmlEngine*, QJSEngine*);
    explicit SearchState(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] bool open() const { return m_open; }
    // Storing the value already held tells nobody.
    void setOpen(bool open);

Q_SIGNALS:
    void openChanged();

private:
    bool m_open = false;
};

} // namespace sorvel::proto

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The settings screen's state as other screens reach it: the section shown (kept by its case name
// under "sorvel.proto.settingsSection"), the request to bring the data page's support block into
// view, and the transcription language (the choice's own text under "sorvel.proto.language").
// Read from the standard defaults once, at creation; every assignment stores. Main thread only.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "profile", "recognition", "dictation", "calendars", "data", "appearance" or "connections".
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(bool supportExpanded READ supportExpanded WRITE setSupportExpanded NOTIFY supportExpandedChanged)
    Q_PROPERTY(int supportRequest READ supportRequest NOTIFY supportRequestChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    static SettingsState& shared();
    static SettingsState* create(QQmlEngine*, QJSEngine*);
    explicit SettingsState(QObject* parent);

    // The section a stored text names; the earlier layout's "memory", "link" and "about" are
    // read as the sections that hold those pages now; anything else is "profile".
    static QString restoreSection(const std::optional<QString>& stored);

    [[nodiscard]] const QString& section() const { return m_section; }
    void setSection(const QString& section);
    [[nodiscard]] bool supportExpanded() const { return m_supportExpanded; }
    void setSupportExpanded(bool expanded);
    [[nodiscard]] int supportRequest() const { return m_supportRequest; }
    [[nodiscard]] const QString& language() const { return m_language; }
    void setLanguage(const QString& language);
    // The data page with its support block open and brought into view.
    Q_INVOKABLE void showSupport();

Q_SIGNALS:
    void sectionChanged();
    void supportExpandedChanged();
    void supportRequestChanged();
    void languageChanged();

private:
    void setSupportRequest(int request);

    QString m_section;
    bool m_supportExpanded = false;
    int m_supportRequest = 0;
    QString m_language;
};

} // namespace sorvel::proto

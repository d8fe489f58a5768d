#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The settings screen's state as other screens reach it: the section shown (kept by its case name
// under "sorvel.proto.settingsSection"), the request to bring the data page's support block into
// view, and the preferences its pages bind: the transcription language (the choice's own text),
// audio keeping, interface sounds and the launch intro.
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
    Q_PROPERTY(bool keepAudio READ keepAudio WRITE setKeepAudio NOTIFY keepAudioChanged)
    Q_PROPERTY(bool soundsOn READ soundsOn WRITE setSoundsOn NOTIFY soundsOnChanged)
    Q_PROPERTY(bool launchIntroOn READ launchIntroOn WRITE setLaunchIntroOn NOTIFY launchIntroOnChanged)
    // The shown section's title and subtitle.
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY sectionChanged)
    // Every section in display order, as {name, title, subtitle, icon}.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)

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
    [[nodiscard]] bool keepAudio() const { return m_keepAudio; }
    void setKeepAudio(bool keep);
    [[nodiscard]] bool soundsOn() const { return m_soundsOn; }
    // Interface sounds stop or resume at once.
    void setSoundsOn(bool on);
    [[nodiscard]] bool launchIntroOn() const { return m_launchIntroOn; }
    // Read by the launch intro at the next start.
    void setLaunchIntroOn(bool on);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] static QVariantList sections();
    // The data page with its support block open and brought into view.
    Q_INVOKABLE void showSupport();

Q_SIGNALS:
    void sectionChanged();
    void supportExpandedChanged();
    void supportRequestChanged();
    void languageChanged();
    void keepAudioChanged();
    void soundsOnChanged();
    void launchIntroOnChanged();

private:
    void setSupportRequest(int request);

    QString m_section;
    bool m_supportExpanded = false;
    int m_supportRequest = 0;
    QString m_language;
    bool m_keepAudio = true;
    bool m_soundsOn = true;
    bool m_launchIntroOn = true;
};

} // namespace sorvel::proto

#include "Settings/SettingsState.h"

#include "Settings/Preferences.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>

namespace sorvel::proto {

namespace {

const QStringList sections{QStringLiteral("profile"),   QStringLiteral("recognition"), QStringLiteral("dictation"),
                           QStringLiteral("calendars"), QStringLiteral("data"),        QStringLiteral("appearance"),
                           QStringLiteral("connections")};

const QString sectionKey = QStringLiteral("sorvel.proto.settingsSection");
const QString languageKey = QStringLiteral("sorvel.proto.language");

void store(const QString& key, const QString& value) {
    UserDefaults::standard()->setValue(key, value);
}

} // namespace

SettingsState& SettingsState::shared() {
    static SettingsState* instance = new SettingsState(nullptr);
    return *instance;
}

SettingsState* SettingsState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

SettingsState::SettingsState(QObject* parent)
    : QObject(parent)
    , m_section(restoreSection(Preferences::text(sectionKey)))
    , m_language(Preferences::text(languageKey).value_or(QStringLiteral("Определять сам"))) {}

QString SettingsState::restoreSection(const std::optional<QString>& stored) {
    if (!stored) return sections.first();
    if (*stored == QLatin1String("memory")) return QStringLiteral("data");
    if (*stored == QLatin1String("link")) return QStringLiteral("calendars");
    if (*stored == QLatin1String("about")) return QStringLiteral("appearance");
    return sections.contains(*stored) ? *stored : sections.first();
}

void SettingsState::setSection(const QString& section) {
    if (!sections.contains(section)) return;
    store(sectionKey, section);
    if (section == m_section) return;
    m_section = section;
    if (m_supportRequest != 0) setSupportRequest(0);
    Q_EMIT sectionChanged();
}

void SettingsState::setSupportExpanded(bool expanded) {
    if (m_supportExpanded == expanded) return;
    m_supportExpanded = expanded;
    Q_EMIT supportExpandedChanged();
}

void SettingsState::setSupportRequest(int request) {
    if (m_supportRequest == request) return;
    m_supportRequest = request;
    Q_EMIT supportRequestChanged();
}

void SettingsState::setLanguage(const QString& language) {
    store(languageKey, language);
    if (m_language == language) return;
    m_language = language;
    Q_EMIT languageChanged();
}

void SettingsState::showSupport() {
    setSection(QStringLiteral("data"));
    setSupportExpanded(true);
    setSupportRequest(m_supportRequest + 1);
}

} // namespace sorvel::proto

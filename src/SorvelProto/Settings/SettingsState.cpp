/*
 * Carries the settings values between QML and the stored defaults. The constructor fills the
 * members through Preferences, and from then on the getters answer from memory. The preference
 * setters write first, then compare with the member, and emit the change signal only for a new
 * value. The section and the two support values work as a group: showSupport drives all three, and
 * a change of section clears the pending request. The support values are not stored.
 */
#include "Settings/SettingsState.h"

#include "Playback/Sound.h"
#include "Services/Preferences.h"
#include "Settings/SettingsSection.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>

namespace sorvel::proto {

namespace {

const QString sectionKey = QStringLiteral("sorvel.proto.settingsSection");
const QString languageKey = QStringLiteral("sorvel.proto.language");

void store(const QString& key, const QVariant& value) {
    auto defaults = UserDefaults::standard();
    defaults->setValue(key, value);
    UserDefaults::sync(*defaults);
}

} // namespace

SettingsState& SettingsState::shared() {
    static SettingsState* instance = new SettingsState(nullptr);
    return *instance;
}

SettingsState* SettingsState::create(QQmlEngine*, QJSEngine*) {
    // The engine would otherwise own what a singleton factory returns and delete it with itself,
    // while shared() goes on handing out the same pointer.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

SettingsState::SettingsState(QObject* parent)
    : QObject(parent)
    , m_section(restoreSection(Preferences::text(sectionKey)))
    , m_language(Preferences::language())
    , m_keepAudio(Preferences::keepAudio())
    , m_soundsOn(Preferences::sounds())
    , m_launchIntroOn(Preferences::launchIntro()) {}

QString SettingsState::restoreSection(const std::optional<QString>& stored) {
    return SettingsSection::restore(stored).name;
}

QString SettingsState::title() const {
    return SettingsSection::named(m_section).value_or(SettingsSection::all().first()).title;
}

QString SettingsState::subtitle() const {
    return SettingsSection::named(m_section).value_or(SettingsSection::all().first()).subtitle;
}

QVariantList SettingsState::sections() {
    QVariantList list;
    for (const SettingsSection& section : SettingsSection::all())
        list.append(QVariantMap{{QStringLiteral("name"), section.name},
                                {QStringLiteral("title"), section.title},
                                {QStringLiteral("subtitle"), section.subtitle},
                                {QStringLiteral("icon"), section.icon}});
    return list;
}

// An unknown name is dropped before anything is stored or changed.
void SettingsState::setSection(const QString& section) {
    if (!SettingsSection::named(section)) return;
    Preferences::setSettingsSection(section);
    if (section == m_section) return;
    m_section = section;
    // Cleared before sectionChanged, so its handlers do not read a request left from the previous
    // section.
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
    // Stored ahead of the comparison, so assigning the value already held still writes it; the
    // setters below keep this order.
    store(languageKey, language);
    if (m_language == language) return;
    m_language = language;
    Q_EMIT languageChanged();
}

void SettingsState::setKeepAudio(bool keep) {
    store(QStringLiteral("sorvel.proto.keepAudio"), keep);
    if (m_keepAudio == keep) return;
    m_keepAudio = keep;
    Q_EMIT keepAudioChanged();
}

void SettingsState::setSoundsOn(bool on) {
    store(QStringLiteral("sorvel.proto.sounds"), on);
    Sound::setEnabled(on);
    if (m_soundsOn == on) return;
    m_soundsOn = on;
    Q_EMIT soundsOnChanged();
}

void SettingsState::setLaunchIntroOn(bool on) {
    store(QStringLiteral("sorvel.proto.launchIntro"), on);
    if (m_launchIntroOn == on) return;
    m_launchIntroOn = on;
    Q_EMIT launchIntroOnChanged();
}

// The counter makes repeated calls visible: on the data page already, 1 becomes 2 and
// supportRequestChanged fires although section and expansion stay the same. Coming from another
// section, setSection first resets it to 0, and it then becomes 1.
void SettingsState::showSupport() {
    setSection(QStringLiteral("data"));
    setSupportExpanded(true);
    setSupportRequest(m_supportRequest + 1);
}

} // namespace sorvel::proto

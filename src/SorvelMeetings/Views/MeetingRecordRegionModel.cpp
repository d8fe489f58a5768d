/*
 * Presents the recording setup to QML as maps and lists derived from the recording store on each
 * read. A change of any store field raises one changed signal, after which bindings derive their
 * values again; only the icon sources are cached. User input is checked against the same rules
 * that draw the controls, then sent to the store as an action. Tiles are addressed by group name
 * and index, so drawing and choosing must go through the same group function.
 */
#include "MeetingRecordRegionModel.h"

#include "Platform/Desktop/ApplicationIcons.h"

#include <QQmlEngine>

namespace sorvel::meetings {

namespace RegionRules = MeetingRecordRegionRules;

namespace {

// Linear search for the first application with that identifier; an empty name means that there is
// no state or no such application.
QString iconNameOf(const RegionRules::RecordingState* state, const QString& bundleIdentifier) {
    if (!state) return {};
    for (const recorder::RecordableApplication& application : state->recordableApplications) {
        if (application.bundleIdentifier == bundleIdentifier) return application.iconName;
    }
    return {};
}

// The string form QML carries between an error action and openPrivacySettings, which maps it back;
// both must use the same spelling.
QString paneName(RegionRules::Pane pane) {
    return pane == RegionRules::Pane::microphone ? QStringLiteral("microphone") : QStringLiteral("screenCapture");
}

} // namespace

MeetingRecordRegionModel::MeetingRecordRegionModel(QObject* parent)
    : QObject(parent) {}

// Every icon gets an iconSource key, empty unless its kind is "application", so QML can read it
// without testing the kind.
QVariantMap MeetingRecordRegionModel::iconMap(const RegionRules::SourceIcon& icon) const {
    QVariantMap map{{QStringLiteral("kind"), icon.kind}, {QStringLiteral("name"), icon.name}};
    QString source;
    if (icon.kind == QLatin1String("application")) {
        auto cached = m_iconSources.constFind(icon.name);
        // For an application, the icon's name is its bundle identifier and serves as the cache
        // key. The list is searched for an icon name only on a miss, and whatever source comes
        // back is kept until the cache is cleared.
        if (cached == m_iconSources.constEnd())
            cached = m_iconSources.insert(icon.name,
                                          platform::ApplicationIcons::source(icon.name, iconNameOf(state(), icon.name)));
        source = *cached;
    }
    map.insert(QStringLiteral("iconSource"), source);
    return map;
}

QVariantList MeetingRecordRegionModel::tileList(const std::vector<RegionRules::PickerTile>& tiles) const {
    QVariantList list;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        QVariantMap tile = iconMap(tiles[i].icon);
        tile.insert(QStringLiteral("title"), tiles[i].title);
        tile.insert(QStringLiteral("isSelected"), tiles[i].isSelected);
        // The position within its group; QML hands it back to choose together with the group's
        // name.
        tile.insert(QStringLiteral("index"), int(i));
        list.append(tile);
    }
    return list;
}

// Qt calls this before the object's QML properties are set, so the engine is offered to
// ApplicationIcons before a binding can ask for an icon. An object created outside QML has no
// engine and skips the step.
void MeetingRecordRegionModel::classBegin() {
    if (QQmlEngine* engine = qmlEngine(this)) platform::ApplicationIcons::offer(*engine);
}

void MeetingRecordRegionModel::setRecordingStore(MeetingRecordingStoreObject* store) {
    if (m_recordingStore == store) return;
    // Drops the previous store's connection first, or its field changes would keep raising changed
    // for a store that is no longer shown.
    QObject::disconnect(m_connection);
    m_recordingStore = store;
    // Every field the region reads is cheap to derive again; one signal keeps the maps in step.
    m_iconSources.clear();
    if (store && store->store()) {
        m_connection = connect(store->store(), &store::StoreBase::fieldChanged, this, [this](int index) {
            // Icon names come from this list, so cached sources may be outdated once it changes.
            // Clearing must precede the signal, because bindings call iconMap again while changed
            // is being emitted.
            if (index == store::fieldIndex(&RegionRules::RecordingState::recordableApplications)) m_iconSources.clear();
            Q_EMIT changed();
        });
    }
    // Both signals go out for a null store too, so the region falls back to what the rules give
    // without a state.
    Q_EMIT storesChanged();
    Q_EMIT changed();
}

// Null when either the wrapper or the store inside it is missing; the rules take that null as an
// ordinary input.
const RegionRules::RecordingState* MeetingRecordRegionModel::state() const {
    return m_recordingStore && m_recordingStore->store() ? &m_recordingStore->store()->state() : nullptr;
}

// Actions are dropped without a store, so callers need no check before sending.
void MeetingRecordRegionModel::send(MeetingRecordingFeature::Action action) const {
    if (m_recordingStore && m_recordingStore->store()) m_recordingStore->store()->send(std::move(action));
}

bool MeetingRecordRegionModel::canEditRecordingSetup() const { return RegionRules::canEditRecordingSetup(state()); }

QVariantMap MeetingRecordRegionModel::microphone() const {
    const RegionRules::MicrophoneSwitch toggle = RegionRules::microphoneSwitch(state());
    return {{QStringLiteral("isOn"), toggle.isOn},
            {QStringLiteral("enabled"), toggle.enabled},
            {QStringLiteral("opacity"), toggle.opacity},
            {QStringLiteral("tooltip"), toggle.tooltip},
            {QStringLiteral("stateLine"), toggle.stateLine}};
}

QVariantMap MeetingRecordRegionModel::selectedSourceIcon() const {
    return iconMap(RegionRules::selectedSourceIcon(state()));
}

QString MeetingRecordRegionModel::selectedSourceTitle() const { return RegionRules::selectedSourceTitle(state()); }
QString MeetingRecordRegionModel::audioSourceHint() const { return RegionRules::audioSourceHint(state()); }
bool MeetingRecordRegionModel::showsRefreshButton() const { return RegionRules::showsRefreshButton(state()); }

// Availability comes from the host and not from the store's state, so it is handed to the rule as
// a separate argument.
bool MeetingRecordRegionModel::showsCardCallout() const {
    return RegionRules::showsCardCallout(state(), privacySettingsAvailable());
}

bool MeetingRecordRegionModel::showsPickerCallout() const {
    return RegionRules::showsPickerCallout(state(), privacySettingsAvailable());
}

bool MeetingRecordRegionModel::showsPickerLoading() const { return RegionRules::showsPickerLoading(state()); }

// Single source of tile order for both the drawn lists and choose. An unknown name gives an empty
// group, in which no index is valid.
std::vector<RegionRules::PickerTile> MeetingRecordRegionModel::group(const QString& name) const {
    if (name == QLatin1String("fixed")) return RegionRules::fixedTiles(state());
    if (name == QLatin1String("withAudio")) return RegionRules::applicationTiles(state(), true);
    if (name == QLatin1String("withoutAudio")) return RegionRules::applicationTiles(state(), false);
    return {};
}

QVariantList MeetingRecordRegionModel::fixedTiles() const { return tileList(group(QStringLiteral("fixed"))); }

QVariantList MeetingRecordRegionModel::applicationsWithAudio() const {
    return tileList(group(QStringLiteral("withAudio")));
}

QVariantList MeetingRecordRegionModel::applicationsWithoutAudio() const {
    return tileList(group(QStringLiteral("withoutAudio")));
}

QVariantMap MeetingRecordRegionModel::recordingCard() const {
    const RegionRules::RecordingCard card = RegionRules::recordingCard(state(), privacySettingsAvailable());
    QVariantList actions;
    // Panes travel as strings because QML passes the value straight back to openPrivacySettings.
    for (const RegionRules::ErrorAction& action : card.errorActions)
        actions.append(QVariantMap{{QStringLiteral("title"), action.title}, {QStringLiteral("pane"), paneName(action.pane)}});
    QVariantMap map{{QStringLiteral("buttonIcon"), card.buttonIcon},
                    {QStringLiteral("buttonColor"), card.buttonColor},
                    {QStringLiteral("canUseButton"), card.canUseButton},
                    {QStringLiteral("looksAvailable"), card.looksAvailable},
                    {QStringLiteral("title"), card.title},
                    {QStringLiteral("message"), card.message},
                    {QStringLiteral("showsDiarization"), card.showsDiarization},
                    {QStringLiteral("diarizationCaption"), card.diarizationCaption},
                    {QStringLiteral("errorActions"), actions},
                    {QStringLiteral("canRetryTranscription"), card.canRetryTranscription}};
    // Optional values are left out rather than set to a default, so QML reads undefined and can
    // tell no fraction from a fraction of 0.
    if (card.diarizationFraction) map.insert(QStringLiteral("diarizationFraction"), *card.diarizationFraction);
    if (card.errorMessage) map.insert(QStringLiteral("errorMessage"), *card.errorMessage);
    return map;
}

QVariantMap MeetingRecordRegionModel::runtimeCard() const {
    const RegionRules::RuntimeCard card = RegionRules::runtimeCard(state());
    QVariantMap map{{QStringLiteral("iconName"), card.iconName},
                    {QStringLiteral("iconColor"), card.iconColor},
                    {QStringLiteral("title"), card.title},
                    {QStringLiteral("message"), card.message},
                    {QStringLiteral("showsProgress"), card.showsProgress},
                    {QStringLiteral("showsPrepareButton"), card.showsPrepareButton},
                    {QStringLiteral("prepareLabel"), card.prepareLabel},
                    {QStringLiteral("prepareEnabled"), card.prepareEnabled}};
    // The fraction and its text are added together or not at all, so the percentage never appears
    // without a value behind it.
    if (card.progressFraction) {
        map.insert(QStringLiteral("progressFraction"), *card.progressFraction);
        map.insert(QStringLiteral("percentText"), RegionRules::runtimeProgressPercent(*card.progressFraction));
    }
    return map;
}

// Two stores take part in the setup: the list store hears of it first, then the recording store.
// Either may be missing without holding back the other.
void MeetingRecordRegionModel::appeared() {
    if (m_listStore) m_listStore->recordSetupAppeared();
    send(MeetingRecordingActions::RecordViewAppeared{});
}

// The rule turns the switch position into a complete source selection, sent with the same action
// that choose uses; it may also yield none.
void MeetingRecordRegionModel::setMicrophone(bool on) {
    if (auto sources = RegionRules::microphoneWrite(state(), on)) send(MeetingRecordingActions::AudioSourcesChanged{*sources});
    else Q_EMIT changed(); // the switch goes back to the store's value
}

void MeetingRecordRegionModel::refreshApplications() {
    // Tests the rule that shows the button, so a call arriving after the button has gone sends
    // nothing.
    if (RegionRules::showsRefreshButton(state())) send(MeetingRecordingActions::ApplicationSourceRequested{});
}

void MeetingRecordRegionModel::pressSourceRow() {
    const auto* current = state();
    // This must come before the list is read: the next line dereferences the state and relies on
    // the rule refusing a null one.
    if (!RegionRules::canEditRecordingSetup(current)) return;
    // Asks for applications only while none are known; an already filled list is left to
    // refreshApplications.
    if (current->recordableApplications.empty()) send(MeetingRecordingActions::RecordableApplicationsRequested{});
}

void MeetingRecordRegionModel::choose(const QString& name, int index) {
    const std::vector<RegionRules::PickerTile> tiles = group(name);
    // The tiles were derived just now, so the index is checked against the current group: with
    // three tiles, 2 is accepted while 3 and -1 are ignored.
    if (!state() || index < 0 || std::size_t(index) >= tiles.size()) return;
    send(MeetingRecordingActions::AudioSourcesChanged{RegionRules::choiceSources(state(), tiles[std::size_t(index)])});
}

void MeetingRecordRegionModel::toggleRecording() {
    const auto* current = state();
    // Only canUseButton is read from this card, and the availability argument is simply passed as
    // false.
    if (!RegionRules::recordingCard(current, false).canUseButton) return;
    // The rule picks the action that fits the current state, and may pick none, in which case the
    // press does nothing.
    if (auto action = RegionRules::toggleRecording(current)) send(*action);
}

void MeetingRecordRegionModel::retryTranscription() {
    // Asks the state itself whether a retry is possible, so a late press does not send the action.
    if (state() && state()->canRetryTranscription()) send(MeetingRecordingActions::RetryTranscription{});
}

void MeetingRecordRegionModel::prepareRuntime() {
    send(MeetingRecordingActions::PrepareTranscriptionRuntimeTapped{});
}

void MeetingRecordRegionModel::openPrivacySettings(const QString& pane) {
    if (!privacySettingsAvailable()) return;
    // Reverses paneName: "microphone" opens that pane, and any other string opens the screen
    // capture one.
    privacySettings.open(pane == QLatin1String("microphone") ? RegionRules::Pane::microphone : RegionRules::Pane::screenCapture);
}

} // namespace sorvel::meetings

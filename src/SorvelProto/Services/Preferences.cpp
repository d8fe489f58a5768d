#include "Services/Preferences.h"

#include "Journal/Trace.h"
#include "Services/AppIcon.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"
#include "SorvelProto/Design/ThemeSet.h"
#include "SorvelStorage/UserDefaults.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <QVariantList>
#include <algorithm>

namespace sorvel::proto::Preferences {

namespace {

bool isIntegerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QVariant storedPreference(const QString& key) {
    return UserDefaults::standard()->value(key);
}

void redrawIcon() {
    const ProtoTheme& current = Palette::shared().theme();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(
            QIcon(QPixmap::fromImage(AppIcon::render(current.bg, 512, PaletteStore::laneIsLight(current)))));
}

} // namespace

bool flagOf(const QVariant& value, bool fallback) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (isIntegerValue(value) || value.typeId() == QMetaType::Double) return value.toDouble() != 0;
    return fallback;
}

QSet<int> integerSetOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList) return {};
    QSet<int> set;
    for (const QVariant& element : value.toList()) {
        if (!isIntegerValue(element)) return {};
        bool fits = false;
        const int number = element.toInt(&fits);
        if (!fits) return {};
        set.insert(number);
    }
    return set;
}

bool flag(const QString& key, bool fallback) {
    return flagOf(storedPreference(key), fallback);
}

std::optional<QString> text(const QString& key) {
    const QVariant value = storedPreference(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

QSet<int> integerSet(const QString& key) {
    return integerSetOf(storedPreference(key));
}

QSet<int> favourites() {
    return integerSet(QStringLiteral("sorvel.proto.favourites"));
}

bool sounds() {
    return flag(QStringLiteral("sorvel.proto.sounds"), true);
}

bool launchIntro() {
    return flag(QStringLiteral("sorvel.proto.launchIntro"), true);
}

bool keepAudio() {
    return flag(QStringLiteral("sorvel.proto.keepAudio"), true);
}

QString language() {
    return text(QStringLiteral("sorvel.proto.language")).value_or(QStringLiteral("Определять сам"));
}

std::optional<QString> transcriptionLanguageCode() {
    const QString choice = language();
    if (choice == QStringLiteral("Русский")) return QStringLiteral("ru");
    if (choice == QStringLiteral("Английский")) return QStringLiteral("en");
    return std::nullopt;
}

void setSettingsSection(const QString& name) {
    auto defaults = UserDefaults::standard();
    defaults->setValue(QStringLiteral("sorvel.proto.settingsSection"), name);
    UserDefaults::sync(*defaults);
}

bool demoData() {
    return flag(QStringLiteral("sorvel.proto.demo"), false);
}

QDateTime themePickedAt() {
    const QVariant value = storedPreference(QStringLiteral("sorvel.proto.theme.at"));
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

void restoreTheme() {
    const std::optional<QString> name = theme();
    if (!name) return;
    if (const std::optional<ProtoTheme> found = ThemeSets::named(*name)) Palette::shared().setTheme(*found);
}

void rememberTheme(const ProtoTheme& picked) {
    auto defaults = UserDefaults::standard();
    defaults->setValue(QStringLiteral("sorvel.proto.theme"), picked.name);
    defaults->setValue(QStringLiteral("sorvel.proto.theme.at"), QDateTime::currentDateTimeUtc());
    defaults->sync();
    Trace::write(Trace::Kind::action, QStringLiteral("цвет: ") + picked.name + u' ' +
                                          QStringLiteral("%1").arg(picked.bg, 6, 16, QLatin1Char('0')).toUpper());
    // The icon follows the palette, which the picker has already set.
    redrawIcon();
}

void adoptTheme(const QString& name, const QDateTime& at) {
    const std::optional<ProtoTheme> found = ThemeSets::named(name);
    if (!found || Palette::shared().theme().name == name) return;
    auto defaults = UserDefaults::standard();
    defaults->setValue(QStringLiteral("sorvel.proto.theme"), name);
    defaults->setValue(QStringLiteral("sorvel.proto.theme.at"), at);
    UserDefaults::sync(*defaults);
    Palette::shared().setTheme(*found);
    redrawIcon();
    Trace::write(Trace::Kind::state, QStringLiteral("связка: цвет с телефона - ") + name);
}

std::optional<QString> theme() {
    return text(QStringLiteral("sorvel.proto.theme"));
}

void setFlag(const QString& key, bool value) {
    auto defaults = UserDefaults::standard();
    defaults->setValue(key, value);
    UserDefaults::sync(*defaults);
}

void setIntegerSet(const QString& key, const QSet<int>& values) {
    QList<int> sorted(values.cbegin(), values.cend());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    for (const int value : sorted)
        list.append(value);
    auto defaults = UserDefaults::standard();
    defaults->setValue(key, list);
    UserDefaults::sync(*defaults);
}

} // namespace sorvel::proto::Preferences

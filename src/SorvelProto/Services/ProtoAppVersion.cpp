/*
 * Turns three texts of an information map into a checked version, build number and channel, and
 * joins them into one line for display. The map constructor passes its values on to the one taking
 * optional texts, so a missing key and a value of another type end alike. Nothing here reports an
 * error: what does not parse becomes 0.0.0, build 0 or the dev channel, and the rendered line
 * shows it.
 */
#include "ProtoAppVersion.h"

#include "SorvelStorage/AppInfo.h"

namespace sorvel::proto {
namespace {

// Exactly three dot-separated numbers in ASCII digits without leading zeros: "1.4.0" passes;
// "1.4", "1.04.0" and "1..0" do not.
bool isValidVersion(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 3) return false;
    for (const QString& piece : pieces) {
        if (piece.isEmpty()) return false;
        for (QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        }
        if (piece.size() > 1 && piece.startsWith(QLatin1Char('0'))) return false;
    }
    return true;
}

std::optional<QString> stringValue(const QVariantMap& info, const char* key) {
    const QVariant value = info.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// Zero stands for no number. "+57" and "057" both give 57; "-5" parses but falls to the last test,
// and a number too large for qint64 clears ok.
qint64 parseBuild(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return 0;
    QString digits = *text;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) digits = digits.mid(1);
    if (digits.isEmpty()) return 0;
    // Checked by hand because toLongLong ignores surrounding whitespace and would take " 57".
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    }
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    return ok && number >= 1 ? number : 0;
}

} // namespace

ProtoAppVersion::ProtoAppVersion(const QVariantMap& info)
    : ProtoAppVersion(stringValue(info, "CFBundleShortVersionString"), stringValue(info, "CFBundleVersion"),
                      stringValue(info, "SorvelReleaseChannel")) {}

ProtoAppVersion::ProtoAppVersion(const std::optional<QString>& versionText,
                                 const std::optional<QString>& buildText,
                                 const std::optional<QString>& channelText) {
    // Read before the version check, so a bad version keeps its build: "1.4" with "57" shows as
    // "0.0.0 dev · сборка 57".
    build = parseBuild(buildText);
    if (!versionText || !isValidVersion(*versionText)) {
        version = QStringLiteral("0.0.0");
        channel = Channel::dev;
        return;
    }
    version = *versionText;
    if (channelText == QStringLiteral("beta"))
        channel = Channel::beta;
    else if (channelText == QStringLiteral("stable"))
        channel = Channel::stable;
    else
        channel = Channel::dev;
}

ProtoAppVersion ProtoAppVersion::current() {
    return ProtoAppVersion(AppInfo::main());
}

QString ProtoAppVersion::channelName(Channel channel) {
    switch (channel) {
    case Channel::beta:
        return QStringLiteral("beta");
    case Channel::stable:
        return QStringLiteral("stable");
    case Channel::dev:
        return QStringLiteral("dev");
    }
    return {};
}

QString ProtoAppVersion::versionText() const {
    return channel == Channel::stable ? version : version + QLatin1Char(' ') + channelName(channel);
}

QString ProtoAppVersion::line() const {
    return versionText() + (build >= 1 ? QStringLiteral(" · сборка ") + QString::number(build)
                                       : QStringLiteral(" · сборка без номера"));
}

} // namespace sorvel::proto

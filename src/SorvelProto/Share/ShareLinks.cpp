/*
 * Builds what sharing a transcript by link needs: the request body, the create and revoke
 * endpoints, the public address and the stored names of the choices. body() turns the turns, the
 * summary and the choices into JSON, whose serialized bytes createEndpoint() takes. The slug that
 * comes back in WireMade is the key for both publicLink() and revokeEndpoint(). The functions keep
 * no state between calls, and the name functions work in pairs, one writing a choice as text and
 * the other reading it back.
 */
#include "ShareLinks.h"

#include "SorvelAPI/APIError.h"
#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelStorage/JsonCodec.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace sorvel::proto {

void from_json(const nlohmann::json& json, WireMade& made) {
    // Filled aside and moved over at the end, so if reading a field throws, the caller's object
    // stays unchanged.
    WireMade read;
    read.slug = sorvel::json::field<QString>(json, "slug");
    read.url = sorvel::json::field<QString>(json, "url");
    made = std::move(read);
}

namespace ShareLinks {
namespace {

nlohmann::json strings(const QStringList& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const QString& text : list)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

// Numbers follow first appearance, and a repeated name keeps its label: A, B, A gives "Собеседник
// 1", "Собеседник 2", "Собеседник 1". The result has one label per input name, in the same order,
// which body() relies on when it indexes by turn.
QStringList maskedSpeakers(const QStringList& names) {
    QHash<QString, QString> labels;
    QStringList masked;
    for (const QString& name : names) {
        auto found = labels.find(name);
        if (found == labels.end())
            found = labels.insert(name, QStringLiteral("Собеседник ") + QString::number(labels.size() + 1));
        masked.append(*found);
    }
    return masked;
}

nlohmann::json body(const QString& title, const QList<Turn>& turns, const std::optional<SorvelLink::Digest>& summary,
                    const Choices& choices) {
    nlohmann::json transcript = nlohmann::json::array();
    if (choices.content != ShareContent::summary) {
        QStringList names;
        for (const Turn& turn : turns)
            names.append(turn.voice.name);
        const QStringList masked = maskedSpeakers(names);
        for (qsizetype i = 0; i < turns.size(); ++i) {
            // Stays empty when names are hidden; the "speaker" key is sent all the same.
            QString speaker;
            if (choices.names == ShareNames::asIs) speaker = names[i];
            if (choices.names == ShareNames::masked) speaker = masked[i];
            transcript.push_back({{"speaker", speaker.toStdString()},
                                  {"time", turns[i].time.toStdString()},
                                  {"text", turns[i].text.toStdString()}});
        }
    }
    // False also when a summary is wanted but there is none. The summary fields are then sent
    // empty instead of being left out, so the body keeps the same set of keys.
    const bool withSummary = choices.content != ShareContent::transcript && summary.has_value();
    nlohmann::json wire{
        {"title", title.toStdString()},
        {"summary", withSummary ? summary->text.toStdString() : std::string()},
        {"key_points", strings(withSummary ? summary->points : QStringList())},
        {"decisions", strings(withSummary ? summary->decisions : QStringList())},
        {"actions", strings(withSummary ? summary->tasks : QStringList())},
        {"transcript", std::move(transcript)}};
    // The optional keys appear only when chosen: without a password there is no "password", and a
    // link that lasts forever has no "days".
    if (choices.withPassword) wire["password"] = choices.password.toStdString();
    if (choices.life == ShareLife::week) wire["days"] = 7;
    if (choices.life == ShareLife::month) wire["days"] = 30;
    return wire;
}

bool isStorableSlug(const QString& slug) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return form.match(slug).hasMatch();
}

QString publicLink(const QString& site, const QString& slug) {
    QString base = site;
    // Strips every trailing slash, so a site ending in "//" with the slug "abc" still ends in a
    // single-slashed "/s/abc".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/s/") + slug;
}

QString site(const QVariantMap& info, const QUrl& baseURL) {
    // A missing setting gives an empty URL, which is not valid, so it takes the same fallback as a
    // malformed one: the origin of the API address.
    const QUrl chosen(info.value(QStringLiteral("SorvelShareSiteURL")).toString(), QUrl::StrictMode);
    const bool usable = chosen.isValid() && !chosen.host().isEmpty() && chosen.userInfo().isEmpty() &&
                        (chosen.scheme() == QLatin1String("https") || chosen.scheme() == QLatin1String("http"));
    // Path, query and fragment are dropped, while a port in the setting is kept.
    if (usable) return chosen.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QUrl origin;
    origin.setScheme(baseURL.scheme());
    origin.setHost(baseURL.host());
    // port() is -1 when the address names none, and setting -1 leaves the port out of the result.
    origin.setPort(baseURL.port());
    return origin.toString();
}

QString drawCode() {
    // bounded(10000) gives 0 to 9999, and the padding keeps four digits: 42 becomes "0042". The
    // code has to stay text, or its leading zeros are lost.
    return QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(10000)));
}

api::APIEndpoint<WireMade> createEndpoint(QByteArray body) {
    return api::APIEndpoint<WireMade>(api::HTTPMethod::post, QStringLiteral("/api/shares"), {},
                                      {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                      std::move(body), api::APIAuthRequirement::bearer(true), 30);
}

api::APIEndpoint<api::BinaryResponse> revokeEndpoint(const QString& slug) {
    // Refused before an endpoint exists, so no request path is made from such a slug.
    if (!isStorableSlug(slug))
        throw api::APIError::transport(QStringLiteral("Приложение настроено неверно: некорректный адрес запроса."));
    return api::APIEndpoint<api::BinaryResponse>(
        api::HTTPMethod::delete_, QStringLiteral("/api/shares/") + api::APIRequestBuilder::pathSegment(slug), {}, {},
        std::nullopt, api::APIAuthRequirement::bearer(true), std::nullopt);
}

// No default case, so compilers can warn about an enumerator without a name; the return after the
// switch covers values outside the enumeration.
QString contentName(ShareContent value) {
    switch (value) {
    case ShareContent::summary: return QStringLiteral("summary");
    case ShareContent::transcript: return QStringLiteral("transcript");
    case ShareContent::both: return QStringLiteral("both");
    }
    return {};
}

QString namesName(ShareNames value) {
    switch (value) {
    case ShareNames::asIs: return QStringLiteral("asIs");
    case ShareNames::masked: return QStringLiteral("masked");
    case ShareNames::hidden: return QStringLiteral("hidden");
    }
    return {};
}

QString lifeName(ShareLife value) {
    switch (value) {
    case ShareLife::forever_: return QStringLiteral("forever");
    case ShareLife::week: return QStringLiteral("week");
    case ShareLife::month: return QStringLiteral("month");
    }
    return {};
}

// Compares with contentName() instead of repeating the texts, so the two directions cannot
// disagree. A new enumerator has to join this list as well as the switch, or its stored name reads
// back as nothing; the two lookups below work alike.
std::optional<ShareContent> contentNamed(const QString& name) {
    for (ShareContent value : {ShareContent::summary, ShareContent::transcript, ShareContent::both})
        if (contentName(value) == name) return value;
    return std::nullopt;
}

std::optional<ShareNames> namesNamed(const QString& name) {
    for (ShareNames value : {ShareNames::asIs, ShareNames::masked, ShareNames::hidden})
        if (namesName(value) == name) return value;
    return std::nullopt;
}

std::optional<ShareLife> lifeNamed(const QString& name) {
    for (ShareLife value : {ShareLife::forever_, ShareLife::week, ShareLife::month})
        if (lifeName(value) == name) return value;
    return std::nullopt;
}

} // namespace ShareLinks
} // namespace sorvel::proto

#pragma once

#include "Library/Turn.h"
#include "Library/Digest.h"
#include "SorvelAPI/APIEndpoint.h"
#include "SorvelAPI/APIResponses.h"

#include <QUrl>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::proto {

// What a public page shows, how its speakers are named and how long it lives; raw values are the
// sheet's chip titles, the cases' order is the sheet's.
enum class ShareContent { summary, transcript, both };
enum class ShareNames { asIs, masked, hidden };
// "forever" is a Qt macro, hence the trailing underscore.
enum class ShareLife { forever_, week, month };

// The server's answer to a create.
struct WireMade {
    QString slug;
    QString url;
};
void from_json(const nlohmann::json& json, WireMade& made);

// The pure rules of share links: the request body, the masked names, the slug check and the
// page's address. Nothing here touches the network or the settings.
namespace ShareLinks {

struct Choices {
    ShareContent content = ShareContent::summary;
    ShareNames names = ShareNames::asIs;
    bool withPassword = false;
    QString password;
    ShareLife life = ShareLife::forever_;
};

// "Собеседник N" by order of first appearance of each distinct name.
QStringList maskedSpeakers(const QStringList& names);
// The create body; keys only for what is sent ("password", "days" absent unless chosen).
nlohmann::json body(const QString& title, const QList<Turn>& turns, const std::optional<SorvelLink::Digest>& summary,
                    const Choices& choices);

// Only slugs of this form are stored or joined into an address or a path.
bool isStorableSlug(const QString& slug);
// "<site>/s/<slug>".
QString publicLink(const QString& site, const QString& slug);
// The site of public pages: "SorvelShareSiteURL" of Info.json when it is an http(s) address with a
// host, else the server base's scheme, host and port.
QString site(const QVariantMap& info, const QUrl& baseURL);

// A four-digit code from the system's random source.
QString drawCode();

// POST "/api/shares" with the encoded body, 30 s.
api::APIEndpoint<WireMade> createEndpoint(QByteArray body);
// APIError::transport, with no request made, for a slug that is not storable.
api::APIEndpoint<api::BinaryResponse> revokeEndpoint(const QString& slug);

QString contentName(ShareContent value);
QString namesName(ShareNames value);
QString lifeName(ShareLife value);
std::optional<ShareContent> contentNamed(const QString& name);
std::optional<ShareNames> namesNamed(const QString& name);
std::optional<ShareLife> lifeNamed(const QString& name);

} // namespace ShareLinks
} // namespace sorvel::proto

/*
 * Reads the news answer and vets its addresses. The readers keep image and link as plain text, so
 * a bad address does not fail the feed; httpsURL judges it when asked for.
 */
#include "NewsFeed.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {

std::optional<QUrl> NewsArticle::httpsURL(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || text->section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return std::nullopt;
    return url;
}

void from_json(const nlohmann::json& json, NewsArticle& article) {
    NewsArticle read;
    read.id = sorvel::json::field<QString>(json, "id");
    read.title = sorvel::json::field<QString>(json, "title");
    read.summary = sorvel::json::field<QString>(json, "summary");
    read.bodyText = sorvel::json::field<QString>(json, "body_text");
    read.imageURL = sorvel::json::optionalField<QString>(json, "image_url");
    read.linkURL = sorvel::json::optionalField<QString>(json, "link_url");
    read.publishedAt = sorvel::json::optionalField<QString>(json, "published_at");
    article = std::move(read);
}

void from_json(const nlohmann::json& json, NewsFeed& feed) {
    NewsFeed read;
    for (NewsArticle& article : sorvel::json::field<std::vector<NewsArticle>>(json, "items"))
        read.items.append(std::move(article));
    feed = std::move(read);
}

} // namespace sorvel::api

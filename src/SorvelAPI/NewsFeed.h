#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::api {

// One product news article as the server publishes it.
struct NewsArticle {
    QString id;
    QString title;
    QString summary;
    QString bodyText;
    std::optional<QString> imageURL;
    std::optional<QString> linkURL;
    // Kept as text; the views read it as a date.
    std::optional<QString> publishedAt;

    // The cover and the destination, only as https addresses with a host and no user info.
    [[nodiscard]] std::optional<QUrl> coverURL() const { return httpsURL(imageURL); }
    [[nodiscard]] std::optional<QUrl> destinationURL() const { return httpsURL(linkURL); }

    friend bool operator==(const NewsArticle&, const NewsArticle&) = default;

private:
    static std::optional<QUrl> httpsURL(const std::optional<QString>& text);
};

// The news endpoint's answer: any article missing a required text makes the whole feed unreadable.
struct NewsFeed {
    QList<NewsArticle> items;

    friend bool operator==(const NewsFeed&, const NewsFeed&) = default;
};

void from_json(const nlohmann::json& json, NewsArticle& article);
void from_json(const nlohmann::json& json, NewsFeed& feed);

} // namespace sorvel::api

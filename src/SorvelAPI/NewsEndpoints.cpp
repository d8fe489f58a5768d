/*
 * Only describes the news request, which takes nothing from the caller; nothing is sent here.
 */
#include "NewsEndpoints.h"

namespace sorvel::api::NewsEndpoints {

APIEndpoint<NewsFeed> latest() {
    return APIEndpoint<NewsFeed>(HTTPMethod::get, QStringLiteral("/api/news"), {}, {}, std::nullopt,
                                 APIAuthRequirement::none(), 15);
}

} // namespace sorvel::api::NewsEndpoints

#pragma once

#include "APIEndpoint.h"
#include "NewsFeed.h"

namespace sorvel::api::NewsEndpoints {

// GET "/api/news": no token (a 401 is an ordinary failure, with no refresh), 15 s.
APIEndpoint<NewsFeed> latest();

} // namespace sorvel::api::NewsEndpoints

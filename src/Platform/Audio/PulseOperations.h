#pragma once

#include "PulseContext.h"
#include "PulseError.h"

#include <pulse/introspect.h>

// Within the context's own code only: the requests it answers from the sound server's callbacks.
namespace sorvel::platform::detail {

inline QString textOrEmpty(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// A list of Info read into Items: an answer per item, then one with eol set.
template <typename Info, typename Item>
struct ListRequest : detail::PulseRequest {
    std::vector<Item> items;
    std::function<void(std::optional<std::vector<Item>>)> done;

    static void collect(pa_context*, const Info* info, int eol, void* userdata) {
        auto* request = static_cast<ListRequest*>(userdata);
        if (eol == 0 && info) {
            request->items.push_back(Item::from(*info));
            return;
        }
        const std::unique_ptr<ListRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (eol < 0)
            owned->done(std::nullopt);
        else
            owned->done(std::move(owned->items));
    }
};

// One Info read into an Item.
template <typename Info, typename Item>
struct ItemRequest : detail::PulseRequest {
    std::optional<Item> item;
    std::function<void(std::optional<Item>)> done;

    static void collect(pa_context*, const Info* info, int eol, void* userdata) {
        auto* request = static_cast<ItemRequest*>(userdata);
        if (eol == 0 && info) {
            request->item = Item::from(*info);
            return;
        }
        if (const std::unique_ptr<ItemRequest> owned = request->registry->release(request))
            owned->done(std::move(owned->item));
    }
};

struct ServerRequest : detail::PulseRequest {
    std::function<void(std::optional<PulseServerInfo>)> done;

    static void answer(pa_context*, const pa_server_info* info, void* userdata) {
        auto* request = static_cast<ServerRequest*>(userdata);
        const std::unique_ptr<ServerRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (!info) return owned->done(std::nullopt);
        owned->done(PulseServerInfo{textOrEmpty(info->default_sink_name),
                                    textOrEmpty(info->default_source_name), textOrEmpty(info->server_name),
                                    textOrEmpty(info->server_version)});
    }
};

struct SuccessRequest : detail::PulseRequest {
    std::function<void(int)> done;

    static void answer(pa_context*, int success, void* userdata) {
        auto* request = static_cast<SuccessRequest*>(userdata);
        if (const std::unique_ptr<SuccessRequest> owned = request->registry->release(request))
            owned->done(success);
    }
};

// Starts an operation for a new request that the context owns until it is answered or
// cancelled; without an operation the request is dropped again.
template <typename Request, typename Start>
void begin(pa_context* context, detail::PulseRequests& requests, decltype(Request::done) done,
           const PulseContext::Requests* group, Start start, const char* step) {
    auto request = std::make_unique<Request>();
    request->done = std::move(done);
    Request* raw = requests.adopt(std::move(request), group ? group->id() : 0);
    pa_operation* operation = start(raw);
    if (!operation) {
        requests.release(raw);
        throw PulseError(pa_context_errno(context), QString::fromLatin1(step));
    }
    raw->operation = operation;
}

} // namespace sorvel::platform::detail

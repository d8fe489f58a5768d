#include "Browse.h"

#include "SorvelProto/Link/LinkProtocol.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <cstdio>
#include <string>

namespace sorvel::phone {

namespace {

struct Browsing {
    AvahiSimplePoll* poll = nullptr;
    int resolving = 0;
    bool complete = false;
    int found = 0;
};

void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
              const char* name, const char*, const char*, const char* host, const AvahiAddress* address,
              uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
    auto* browsing = static_cast<Browsing*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND) {
        char text[AVAHI_ADDRESS_STR_MAX] = "";
        avahi_address_snprint(text, sizeof text, address);
        std::printf("%s\t%s\t%s\t%u\n", name, host, text, unsigned(port));
        std::fflush(stdout);
        ++browsing->found;
    }
    avahi_service_resolver_free(resolver);
    if (--browsing->resolving == 0 && browsing->complete) avahi_simple_poll_quit(browsing->poll);
}

void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags, void* userdata) {
    auto* browsing = static_cast<Browsing*>(userdata);
    AvahiClient* client = avahi_service_browser_get_client(browser);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        if (avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                       AvahiLookupFlags(0), resolved, browsing))
            ++browsing->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        browsing->complete = true;
        if (browsing->resolving == 0) avahi_simple_poll_quit(browsing->poll);
        break;
    case AVAHI_BROWSER_FAILURE:
        std::fprintf(stderr, "SorvelPhone: %s\n", avahi_strerror(avahi_client_errno(client)));
        avahi_simple_poll_quit(browsing->poll);
        break;
    default:
        break;
    }
}

} // namespace

int browse() {
    Browsing browsing;
    browsing.poll = avahi_simple_poll_new();
    int error = 0;
    AvahiClient* client =
        avahi_client_new(avahi_simple_poll_get(browsing.poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!client) {
        std::fprintf(stderr, "SorvelPhone: %s\n", avahi_strerror(error));
        avahi_simple_poll_free(browsing.poll);
        return 1;
    }
    const std::string type(proto::SorvelLink::service);
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                  AvahiLookupFlags(0), browsed, &browsing);
    if (browser) avahi_simple_poll_loop(browsing.poll);
    if (browser) avahi_service_browser_free(browser);
    avahi_client_free(client);
    avahi_simple_poll_free(browsing.poll);
    return browsing.found > 0 ? 0 : 1;
}

} // namespace sorvel::phone

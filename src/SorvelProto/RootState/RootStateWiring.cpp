/*
 * Connects services to the root state by filling their callbacks with lambdas that forward to
 * AppState.
 */
#include "RootState/RootStateWiring.h"

#include "RootState/AppState.h"
#include "Services/RootStateHooks.h"
#include "Services/TransientNotice.h"

namespace sorvel::proto::RootStateWiring {

void install() {
    // Each lambda asks for AppState::shared() when it runs, so installing the callbacks does not
    // itself create the root state; calls made before install do not reach it this way.
    TransientNotice::setSink([](const QString& text) { AppState::shared().showNotice(text); });
    RootStateHooks& root = RootStateHooks::shared();
    root.openItem = [](int item, Filter filter) { AppState::shared().openItem(item, filter); };
    root.show = [](Route route) { AppState::shared().show(route); };
    root.route = [] { return AppState::shared().route(); };
    root.startingRecording = [] { return AppState::shared().startingRecording(); };
    root.stopRecording = [] { AppState::shared().stopRecording(std::nullopt); };
    root.refreshAfterDemoSwitch = [] { AppState::shared().refreshAfterDemoSwitch(); };
}

} // namespace sorvel::proto::RootStateWiring

#pragma once

#include "Services/BackendAddress.h"

#include <QVariantMap>
#include <functional>
#include <optional>

namespace sorvel::proto::BuildIntegrity {

enum class Failure { unknownIdentifier, addressMissing, addressInvalid };

// Pure: the identifier first (an unknown one hides the address), then the server address.
std::optional<Failure> check(const QVariantMap& info);
// The alert's informative text for a failure.
QString reasonText(Failure failure);

struct Alert {
    QString message;
    QString informativeText;
    QString button;
};
// Shows a modal critical alert and returns when it is closed. Replaceable for tests.
using AlertPresenter = std::function<void(const Alert&)>;
void setAlertPresenter(AlertPresenter presenter);

// Returns only when the build is sound; otherwise journals, alerts and ends the process with code 1.
void blockLaunchIfBroken(const QVariantMap& info);
void blockLaunchIfBroken();

} // namespace sorvel::proto::BuildIntegrity

/*
 * Reads and writes one yes-or-no setting, opening the settings anew in each call and syncing after
 * a write.
 */
#include "DiagnosticsUploadConsent.h"

#include "SorvelStorage/UserDefaults.h"

namespace sorvel::diagnostics {
namespace {

std::unique_ptr<QSettings> open(const QString& suite) {
    return suite.isEmpty() ? UserDefaults::standard() : UserDefaults::suite(suite);
}

} // namespace

DiagnosticsUploadConsent::DiagnosticsUploadConsent(QString defaultsSuite)
    : m_defaultsSuite(std::move(defaultsSuite)) {}

bool DiagnosticsUploadConsent::isEnabled() const {
    const QVariant value = open(m_defaultsSuite)->value(QLatin1StringView(key));
    // An absent key gives an invalid variant and counts as true. A stored text goes by toBool(),
    // so "false" and "0" read as false.
    return !value.isValid() || value.toBool();
}

void DiagnosticsUploadConsent::setEnabled(bool enabled) {
    auto settings = open(m_defaultsSuite);
    settings->setValue(QLatin1StringView(key), enabled);
    UserDefaults::sync(*settings);
}

} // namespace sorvel::diagnostics

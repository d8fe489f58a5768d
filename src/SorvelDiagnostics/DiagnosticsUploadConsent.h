#pragma once

#include <QString>

namespace sorvel::diagnostics {

// Whether queued diagnostics may be uploaded: "diagnostics.upload.enabled" in a defaults suite,
// true until something stores false. Read again at every use.
class DiagnosticsUploadConsent {
public:
    // An empty suite name is the running flavour's standard defaults.
    explicit DiagnosticsUploadConsent(QString defaultsSuite = {});

    [[nodiscard]] bool isEnabled() const;
    void setEnabled(bool enabled);

    static constexpr const char* key = "diagnostics.upload.enabled";

private:
    QString m_defaultsSuite;
};

} // namespace sorvel::diagnostics

#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace sorvel::proto {

// The small types the updater's parts meet through. UpdateDownload names them as its own
// (UpdateDownload::Trigger, ::Failure, …).

enum class UpdateTrigger { background, button };
QString rawValue(UpdateTrigger trigger);

// Why a preparation or an installation failed, with its user, diagnostics and journal texts.
class UpdateFailure final : public SorvelError {
public:
    enum class Case { transport, status, noLink, space, signature, verification, unpack, version, system, storage };

    static UpdateFailure transport(int urlErrorCode) { return UpdateFailure(Case::transport, urlErrorCode); }
    static UpdateFailure status(int httpStatus) { return UpdateFailure(Case::status, httpStatus); }
    static UpdateFailure noLink() { return UpdateFailure(Case::noLink); }
    static UpdateFailure space() { return UpdateFailure(Case::space); }
    static UpdateFailure signature() { return UpdateFailure(Case::signature); }
    static UpdateFailure verification() { return UpdateFailure(Case::verification); }
    static UpdateFailure unpack() { return UpdateFailure(Case::unpack); }
    static UpdateFailure version() { return UpdateFailure(Case::version); }
    static UpdateFailure system() { return UpdateFailure(Case::system); }
    static UpdateFailure storage() { return UpdateFailure(Case::storage); }

    [[nodiscard]] Case which() const { return m_case; }
    // The URL error code of `transport`, the HTTP status of `status`; 0 otherwise.
    [[nodiscard]] int payload() const { return m_payload; }

    [[nodiscard]] QString reason() const;
    [[nodiscard]] QString kind() const;
    [[nodiscard]] QString trace() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.UpdateDownload.Failure"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return reason(); }
    [[nodiscard]] QString codeName() const override { return kind(); }
    [[nodiscard]] QString traceText() const override { return trace(); }

    friend bool operator==(const UpdateFailure& a, const UpdateFailure& b) {
        return a.m_case == b.m_case && a.m_payload == b.m_payload;
    }

private:
    explicit UpdateFailure(Case which, int payload = 0)
        : m_case(which)
        , m_payload(payload) {}

    Case m_case;
    int m_payload;
};

// What a verified application says of itself.
struct UpdateInspected {
    QString identifier;
    QString version;
    qint64 build = 0;
    std::optional<QString> minimumSystem;
    // ELF machine numbers of the main executable (62: x86-64).
    QList<qint64> architectures;

    bool operator==(const UpdateInspected&) const = default;
};

// Where a new build goes.
struct UpdatePlacement {
    enum class Case { replaceable, fresh, alreadyInstalled, readOnly, noPermission };
    Case which = Case::noPermission;
    // The install tree for the first three cases.
    QString location;

    bool operator==(const UpdatePlacement&) const = default;
};

struct UpdateStaged {
    QString app;
    UpdateInspected inspected;

    bool operator==(const UpdateStaged&) const = default;
};

namespace UpdateInstall {

class StageTimeout final : public SorvelError {
public:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.UpdateInstall.StageTimeout"); }
    friend bool operator==(const StageTimeout&, const StageTimeout&) { return true; }
};

// The errno the failed exchange left.
class SwapError final : public SorvelError {
public:
    explicit SwapError(int errorCode)
        : m_code(errorCode) {}
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.UpdateInstall.SwapError"); }
    [[nodiscard]] int code() const override { return m_code; }
    friend bool operator==(const SwapError& a, const SwapError& b) { return a.m_code == b.m_code; }

private:
    int m_code;
};

} // namespace UpdateInstall

// A shared handle on the relaunch process.
struct UpdateRelaunch {
    std::function<bool()> running;
    std::function<void()> stop;
};

// A fraction from 0 to 1, or nothing while the total is unknown; callable from any thread.
using UpdateProgress = std::function<void(std::optional<double>)>;

// The operations on packages the download reaches the system through.
struct UpdatePackage {
    // Returns the downloaded file, a hidden file in the cache folder, so the move into its name is a rename.
    std::function<QCoro::Task<QString>(QString url, UpdateProgress progress)> download;
    std::function<void(const QString& folder)> ensureSpace;
    std::function<QCoro::Task<UpdateInspected>(QString image)> inspect;
    std::function<QCoro::Task<>(QString image)> verifyImage;
    std::function<bool(const QString& image)> open;

    static UpdatePackage live();
};

// The operations of an installation.
struct UpdateInstaller {
    std::function<std::optional<QString>()> busy;
    std::function<std::optional<QString>()> quitBusy;
    std::function<QString()> running;
    std::function<UpdatePlacement(qint64 build)> placement;
    std::function<QCoro::Task<UpdateStaged>(QString image, QString target)> stage;
    std::function<UpdateStaged(const QString& image, const QString& target, double seconds)> stageNow;
    std::function<std::optional<std::shared_ptr<UpdateRelaunch>>(const QString& target)> startRelaunch;
    std::function<void(const UpdateStaged& staged, const QString& target)> swap;
    std::function<void(const UpdateStaged& staged, const QString& target)> place;
    std::function<bool(const QString& location)> trash;
    std::function<void(const QString& location)> discard;
    std::function<bool()> quit;

    // The real one: the busy check, the running install tree, staging with the built-in key, the
    // exchange after one more check of the staged tree, the relaunch of <target>/bin/SorvelProto.
    static UpdateInstaller live();
    // Every operation that would change the installed copy refuses with `storage`, and the
    // placement says the running copy may not be written (for tests that install nothing).
    static UpdateInstaller refusing();
};

} // namespace sorvel::proto

#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

// Why the local model server could not be had.
class LocalModelFailure final : public SorvelError {
public:
    enum class Case { noEngine, noModel, silent };
    // How a person gets the engine on Linux: llama.cpp's own program, beside the application or in PATH.
    static inline const QString engineRemedy = QStringLiteral("поставь llama-server из llama.cpp, чтобы он был в PATH");

    static LocalModelFailure noEngine() { return LocalModelFailure(Case::noEngine); }
    static LocalModelFailure noModel() { return LocalModelFailure(Case::noModel); }
    static LocalModelFailure silent() { return LocalModelFailure(Case::silent); }

    [[nodiscard]] Case kind() const { return m_case; }
    // "Движка нет: поставь llama-server…", "Модель не скачалась", "Движок не отвечает".
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("LocalModel.Failure"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override;

    friend bool operator==(const LocalModelFailure& a, const LocalModelFailure& b) {
        return a.m_case == b.m_case;
    }

private:
    explicit LocalModelFailure(Case kind)
        : m_case(kind) {}

    Case m_case;
};

} // namespace sorvel::proto

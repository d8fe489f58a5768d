#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace sorvel::whisper {

// One command from the application to the transcription worker.
struct BatchSessionCommand {
    static constexpr qint64 currentVersion = 3;

    struct Prepare {
        friend bool operator==(const Prepare&, const Prepare&) = default;
    };
    struct Transcribe {
        QString audioPath;
        // A Whisper language code ("ru", "en"); none: the model detects the language.
        std::optional<QString> language;
        // The application records or a call runs: the worker's engines leave a core to it.
        bool recording = false;
        friend bool operator==(const Transcribe&, const Transcribe&) = default;
    };
    struct Cancel {
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    struct Shutdown {
        friend bool operator==(const Shutdown&, const Shutdown&) = default;
    };
    using Operation = std::variant<Prepare, Transcribe, Cancel, Shutdown>;

    qint64 version = currentVersion;
    QUuid requestID;
    Operation operation;

    [[nodiscard]] bool isValid() const;

    // One compact JSON object, without the line feed.
    [[nodiscard]] QByteArray encoded() const;
    // Throws DecodingError.
    static BatchSessionCommand decode(const QByteArray& bytes);

    friend bool operator==(const BatchSessionCommand&, const BatchSessionCommand&) = default;
};

} // namespace sorvel::whisper

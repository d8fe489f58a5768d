#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto {

// What the live recording page draws of the level meters: the levels it shows, whether its line
// moves, which sources it shows and why the microphone line cannot move.
struct LiveWavePresentation {
    enum class MeterWarning { permissionDenied, unavailable };
    // The meter's access, as AudioLevels::Access counts it.
    enum class Access { unknown, granted, denied, unavailable };

    struct Inputs {
        bool recording = false;
        bool paused = false;
        // The running recording's sources; both false while none are known.
        bool microphoneSource = false;
        bool systemSource = false;
        double mic = 0;
        double system = 0;
        Access access = Access::unknown;
    };

    std::optional<double> microphoneLevel;
    std::optional<double> systemLevel;
    bool animates = false;
    bool showsMicrophoneSource = false;
    bool showsSystemSource = false;
    std::optional<MeterWarning> meterWarning;

    bool operator==(const LiveWavePresentation&) const = default;

    static LiveWavePresentation make(const Inputs& inputs);
    // Limited to 0 … 1; a value that is not finite counts as 0.
    static double clampLevel(double level);
    // "permissionDenied", "unavailable" or empty.
    [[nodiscard]] QString warningName() const;
};

} // namespace sorvel::proto

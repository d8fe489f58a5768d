#pragma once

namespace sorvel::proto {

// Every deadline of a worker request, in seconds; the defaults are the application's.
struct TranscriptionSessionLimits {
    // Longest time without download growth while the worker provisions the model.
    double provisioningStall = 600;
    // Longest warm preparation, from the request start or from the start of runtime preparation.
    double preparationDeadline = 600;
    // The same for a cold one: the first on this system, or one that downloaded the model.
    double coldPreparationDeadline = 1800;
    double slowPreparationNotice = 300;
    double verifyDeadline = 30;
    // The wait for the first decoding progress: the base plus so much per minute of audio.
    double firstProgressBase = 60;
    double firstProgressPerAudioMinute = 1;
    // Longest time without decoding progress growth.
    double decodingStall = 600;
    // The whole decoding: the base plus so much per second of audio.
    double decodingDeadlineBase = 600;
    double decodingDeadlinePerAudioSecond = 1;
    double finalizationDeadline = 120;
    // The worker's time to answer a cancel, and to exit by itself before it is terminated.
    double cancelGrace = 15;
    double shutdownGrace = 5;

    friend bool operator==(const TranscriptionSessionLimits&, const TranscriptionSessionLimits&) = default;
};

} // namespace sorvel::proto

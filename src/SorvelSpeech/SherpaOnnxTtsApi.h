/*
 * Describes the library's C structs and functions so that a caller can fill a configuration,
 * create an engine, generate audio and release both. The configurations nest by value: each model
 * family has its own struct, all of them sit inside the model configuration, and that one opens
 * the top-level configuration. A change of size in any inner struct therefore moves every field
 * after it. Strings are plain pointers, and memory the library returns goes back through its
 * matching destroy function.
 */
#pragma once

// Our declarations of the offline text-to-speech part of the sherpa-onnx 1.13.4 C API, written
// from sherpa-onnx/c-api/c-api.h at tag v1.13.4 (the npm package ships the library without a
// header). The structs are passed by pointer, so their layout must match the library exactly:
// the static_asserts below hold the sizes and offsets that header gives on x86-64. Only the voice
// engine wrapper (PiperVoiceEngine.cpp) includes this file.

#include <cstddef>
#include <cstdint>

extern "C" {

// Four pointers take 32 bytes and three floats 12, ending at 44; the compiler pads to 48 so that
// dict_dir is aligned, which makes 56 in all.
typedef struct SherpaOnnxOfflineTtsVitsModelConfig {
    const char* model;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float noise_scale_w;
    float length_scale;
    const char* dict_dir;
} SherpaOnnxOfflineTtsVitsModelConfig;

// Five pointers and two floats end exactly at 48, so dict_dir follows without padding. The total
// of 56 equals that of the VITS struct although the fields differ.
typedef struct SherpaOnnxOfflineTtsMatchaModelConfig {
    const char* acoustic_model;
    const char* vocoder;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float length_scale;
    const char* dict_dir;
} SherpaOnnxOfflineTtsMatchaModelConfig;

// The lone float at 32 is followed by four bytes of padding, so dict_dir starts at 40 and the
// three last pointers end at 64.
typedef struct SherpaOnnxOfflineTtsKokoroModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
    const char* dict_dir;
    const char* lexicon;
    const char* lang;
} SherpaOnnxOfflineTtsKokoroModelConfig;

// Ends at 36 and is padded to 40, because a struct's size is a multiple of its 8-byte alignment.
typedef struct SherpaOnnxOfflineTtsKittenModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
} SherpaOnnxOfflineTtsKittenModelConfig;

// Six pointers and four floats fill 48 + 16 = 64 bytes with no padding.
typedef struct SherpaOnnxOfflineTtsZipvoiceModelConfig {
    const char* tokens;
    const char* encoder;
    const char* decoder;
    const char* vocoder;
    const char* data_dir;
    const char* lexicon;
    float feat_scale;
    float t_shift;
    float target_rms;
    float guidance_scale;
} SherpaOnnxOfflineTtsZipvoiceModelConfig;

// Seven pointers and one int32_t make 60 bytes, padded at the end to 64.
typedef struct SherpaOnnxOfflineTtsPocketModelConfig {
    const char* lm_flow;
    const char* lm_main;
    const char* encoder;
    const char* decoder;
    const char* text_conditioner;
    const char* vocab_json;
    const char* token_scores_json;
    int32_t voice_embedding_cache_capacity;
} SherpaOnnxOfflineTtsPocketModelConfig;

typedef struct SherpaOnnxOfflineTtsSupertonicModelConfig {
    const char* duration_predictor;
    const char* text_encoder;
    const char* vector_estimator;
    const char* vocoder;
    const char* tts_json;
    const char* unicode_indexer;
    const char* voice_style;
} SherpaOnnxOfflineTtsSupertonicModelConfig;

// Holds every family at once, not a union, so the unused ones still take space and have to be
// zeroed. The two integers after vits share one 8-byte slot at 56 and 60, which puts provider at
// 64.
typedef struct SherpaOnnxOfflineTtsModelConfig {
    SherpaOnnxOfflineTtsVitsModelConfig vits;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    SherpaOnnxOfflineTtsMatchaModelConfig matcha;
    SherpaOnnxOfflineTtsKokoroModelConfig kokoro;
    SherpaOnnxOfflineTtsKittenModelConfig kitten;
    SherpaOnnxOfflineTtsZipvoiceModelConfig zipvoice;
    SherpaOnnxOfflineTtsPocketModelConfig pocket;
    SherpaOnnxOfflineTtsSupertonicModelConfig supertonic;
} SherpaOnnxOfflineTtsModelConfig;

// Each 4-byte field here stands before a pointer or the end and so costs 8 bytes:
// max_num_sentences at 424 pushes rule_fars to 432, and silence_scale at 440 rounds the size up to
// 448.
typedef struct SherpaOnnxOfflineTtsConfig {
    SherpaOnnxOfflineTtsModelConfig model;
    const char* rule_fsts;
    int32_t max_num_sentences;
    const char* rule_fars;
    float silence_scale;
} SherpaOnnxOfflineTtsConfig;

// Here n counts samples; divided by sample_rate it gives the length in seconds.
typedef struct SherpaOnnxGeneratedAudio {
    const float* samples;
    int32_t n;
    int32_t sample_rate;
} SherpaOnnxGeneratedAudio;

// Return 1 to go on, 0 to stop; the samples live only during the call.
typedef int32_t (*SherpaOnnxGeneratedAudioProgressCallbackWithArg)(const float* samples, int32_t n, float p,
                                                                   void* arg);

// The first three fields end at 12, and padding moves reference_audio to 16. The two integers at
// 24 and 28 need none before reference_text, while num_steps at 40 is again padded up to extra at
// 48.
typedef struct SherpaOnnxGenerationConfig {
    float silence_scale;
    float speed;
    int32_t sid;
    const float* reference_audio;
    int32_t reference_audio_len;
    int32_t reference_sample_rate;
    const char* reference_text;
    int32_t num_steps;
    const char* extra;
} SherpaOnnxGenerationConfig;

// Left incomplete on purpose of layout: callers hold only a pointer, so no size of the engine has
// to match.
typedef struct SherpaOnnxOfflineTts SherpaOnnxOfflineTts;

const SherpaOnnxOfflineTts* SherpaOnnxCreateOfflineTts(const SherpaOnnxOfflineTtsConfig* config);
void SherpaOnnxDestroyOfflineTts(const SherpaOnnxOfflineTts* tts);
int32_t SherpaOnnxOfflineTtsSampleRate(const SherpaOnnxOfflineTts* tts);
int32_t SherpaOnnxOfflineTtsNumSpeakers(const SherpaOnnxOfflineTts* tts);
// PiperVoiceEngine::generate accepts a null result as no sound; arg is handed to the callback
// unchanged and has to stay valid while the call runs.
const SherpaOnnxGeneratedAudio*
SherpaOnnxOfflineTtsGenerateWithConfig(const SherpaOnnxOfflineTts* tts, const char* text,
                                       const SherpaOnnxGenerationConfig* config,
                                       SherpaOnnxGeneratedAudioProgressCallbackWithArg callback, void* arg);
void SherpaOnnxDestroyOfflineTtsGeneratedAudio(const SherpaOnnxGeneratedAudio* p);

} // extern "C"

// Sizes and offsets computed from the v1.13.4 header (gcc, x86-64).
static_assert(sizeof(void*) == 8, "the layout below is that of a 64-bit build");
// Sizes and offsets cannot tell neighbours of the same type apart: with model and tokens swapped
// these would still hold. The order of fields has to be kept by hand.
static_assert(sizeof(SherpaOnnxOfflineTtsVitsModelConfig) == 56);
static_assert(offsetof(SherpaOnnxOfflineTtsVitsModelConfig, data_dir) == 24);
static_assert(offsetof(SherpaOnnxOfflineTtsVitsModelConfig, noise_scale) == 32);
static_assert(offsetof(SherpaOnnxOfflineTtsVitsModelConfig, length_scale) == 40);
static_assert(offsetof(SherpaOnnxOfflineTtsVitsModelConfig, dict_dir) == 48);
static_assert(sizeof(SherpaOnnxOfflineTtsMatchaModelConfig) == 56);
static_assert(sizeof(SherpaOnnxOfflineTtsKokoroModelConfig) == 64);
static_assert(sizeof(SherpaOnnxOfflineTtsKittenModelConfig) == 40);
static_assert(sizeof(SherpaOnnxOfflineTtsZipvoiceModelConfig) == 64);
static_assert(sizeof(SherpaOnnxOfflineTtsPocketModelConfig) == 64);
static_assert(sizeof(SherpaOnnxOfflineTtsSupertonicModelConfig) == 56);
// These form a running sum: matcha at 72 plus 56 gives kokoro at 128, plus 64 gives kitten at 192,
// and so on to 416. The first one to fail points at the struct before it.
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, num_threads) == 56);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, debug) == 60);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, provider) == 64);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, matcha) == 72);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, kokoro) == 128);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, kitten) == 192);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, zipvoice) == 232);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, pocket) == 296);
static_assert(offsetof(SherpaOnnxOfflineTtsModelConfig, supertonic) == 360);
static_assert(sizeof(SherpaOnnxOfflineTtsModelConfig) == 416);
static_assert(offsetof(SherpaOnnxOfflineTtsConfig, rule_fsts) == 416);
static_assert(offsetof(SherpaOnnxOfflineTtsConfig, max_num_sentences) == 424);
static_assert(offsetof(SherpaOnnxOfflineTtsConfig, rule_fars) == 432);
static_assert(offsetof(SherpaOnnxOfflineTtsConfig, silence_scale) == 440);
static_assert(sizeof(SherpaOnnxOfflineTtsConfig) == 448);
static_assert(sizeof(SherpaOnnxGeneratedAudio) == 16);
static_assert(offsetof(SherpaOnnxGeneratedAudio, sample_rate) == 12);
// Zeroing by sizeof in generate() covers exactly these 56 bytes.
static_assert(sizeof(SherpaOnnxGenerationConfig) == 56);
static_assert(offsetof(SherpaOnnxGenerationConfig, sid) == 8);
static_assert(offsetof(SherpaOnnxGenerationConfig, reference_audio) == 16);
static_assert(offsetof(SherpaOnnxGenerationConfig, reference_audio_len) == 24);
static_assert(offsetof(SherpaOnnxGenerationConfig, reference_sample_rate) == 28);
static_assert(offsetof(SherpaOnnxGenerationConfig, reference_text) == 32);
static_assert(offsetof(SherpaOnnxGenerationConfig, num_steps) == 40);
static_assert(offsetof(SherpaOnnxGenerationConfig, extra) == 48);

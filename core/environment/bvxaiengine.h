#pragma once

// Interface of the AI engine library ("libBVXAIEngine.so"). The library makes one IBVXAIEngine
// object per model file through its single entry point createBVXAIEngine. The object is shared
// between the library and this program, so its operations keep their declared order.

#include <cstddef>

// What a model is and how it wants its input.
struct BVXAIModelInfo
{
    int kind;        // one of BVXAIModelKind
    int inputSize;   // input size in pixels
    int resize;      // the input must be resized to inputSize
    int squareInput; // the input must be inputSize x inputSize
    int valid;       // the other fields are meaningful
    int uid;         // model uid of a scene classifier; -2 a face detector; other: face-mesh model
};

// Answer of one model run.
struct BVXAIResult
{
    int values[4]; // values[0] is the class id of a classifier
    int valid;
    int darkSkin;
};

enum BVXAIModelKind
{
    BVXAI_KIND_DYNAMIC = 1,
    BVXAI_KIND_SCENE = 4,
    BVXAI_KIND_FACE = 5,
    BVXAI_KIND_AICOLOR = 6,
};

// Model uid that marks a face detector (kind 5); other uids of kind 5 are face-mesh models.
constexpr int BVXAI_FACE_DETECTOR_UID = -2;

// Sizes of the three output areas that dynamic-correction and face models fill.
constexpr std::size_t BVXAI_OUT1_SIZE = 216;
constexpr std::size_t BVXAI_OUT2_SIZE = 55296; // 16 x 16 blocks of 216 bytes
constexpr std::size_t BVXAI_OUT3_SIZE = 1024;

class IBVXAIEngine
{
public:
    // Runs the model on 8-bit pixels (width, height, row stride in bytes); the three flags
    // describe the pixel layout as the caller sets them; out1..out3 are optional output areas.
    virtual BVXAIResult run(const void *input, int width, int height, int stride, int flagA, int flagB,
                            int flagC, void *out1, void *out2, void *out3) = 0;
    // Like run, with the result of a scene classification as prior (skin-tone model).
    virtual BVXAIResult runWithPrior(const void *input, int width, int height, int stride, int flagA,
                                     int flagB, int flagC, const BVXAIResult &prior) = 0;
    // Whether this (skin-tone) model applies to the given classification.
    virtual bool accepts(const BVXAIResult &prior) = 0;
    virtual void reserved1() = 0;
    virtual void reserved2() = 0;
    virtual BVXAIModelInfo info(int index) = 0;
    virtual void reserved3() = 0;
    virtual void reserved4() = 0;
    // Destroys the object. Every engine is released exactly once by its owner.
    virtual void release() = 0;

protected:
    ~IBVXAIEngine() = default;
};

// The library's entry point: makes an engine from a model file (UTF-8 path); null on failure.
extern "C" {
typedef IBVXAIEngine *(*createBVXAIEngine_t)(const char *modelPath);
}

static_assert(sizeof(BVXAIModelInfo) == 24, "BVXAIModelInfo is six ints");
static_assert(sizeof(BVXAIResult) == 24, "BVXAIResult is six ints");
static_assert(offsetof(BVXAIModelInfo, uid) == 20 && offsetof(BVXAIResult, darkSkin) == 20,
              "AI record layout");

#pragma once

// The records that travel between the editor, the Qt platform wrapper, the face mesh and the
// platform: the scene classifier's answer and the detection a correction takes (the engine
// analysis's face record is params/bvxrecords.h's). One definition each, so that every caller
// passes what the callee reads.

#include "environment/bvxaiengine.h"
#include "params/bvxrecords.h"
#include "vorelle_export.h"

#include <cstdint>

// The scene classifier's answer, laid out as the engine's BVXAIResult.
struct VORELLE_EXPORT BVXAIDetection
{
    int sceneClass = -1; // -1: nothing found; + 1000: dark skin without skin-tone detection
    int second = 0;      // the classifier's second value
    int skinTone = 0;    // the classifier's third value, or the skin-tone model's first
    int fourth = 0;      // the classifier's fourth value
    int valid = 0;
    int darkSkin = 0;

    static BVXAIDetection fromResult(const BVXAIResult &r)
    {
        BVXAIDetection d;
        d.sceneClass = r.values[0];
        d.second = r.values[1];
        d.skinTone = r.values[2];
        d.fourth = r.values[3];
        d.valid = r.valid;
        d.darkSkin = r.darkSkin;
        return d;
    }
};
static_assert(sizeof(BVXAIDetection) == sizeof(BVXAIResult), "BVXAIDetection is laid out as BVXAIResult");
static_assert(offsetof(BVXAIDetection, skinTone) == offsetof(BVXAIResult, values) + 2 * sizeof(int) &&
                  offsetof(BVXAIDetection, valid) == offsetof(BVXAIResult, valid) &&
                  offsetof(BVXAIDetection, darkSkin) == offsetof(BVXAIResult, darkSkin),
              "BVXAIDetection fields sit where BVXAIResult has them");

// The detection a correction takes: what the editor keeps of the scene classification and of the
// AI colour model.
struct VORELLE_EXPORT QBVXAIDetection
{
    int32_t sceneClass = -1;
    int32_t skinTone = 0; // chooses the automatic skin-tone parameters; 0: none detected
    int32_t valid = 0;
    int32_t darkSkin = 0;
    int32_t aiColorValid = 0; // the red and blue deltas below come from the AI colour model
    int32_t redDelta = 0;
    int32_t blueDelta = 0;
};
static_assert(sizeof(QBVXAIDetection) == 28, "QBVXAIDetection is seven 32-bit values");

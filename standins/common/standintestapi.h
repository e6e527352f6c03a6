#pragma once

// Test-only control surface of the stand-in libraries. These entry points are exported beside the
// real ones; the system never calls them. Tests open the libraries and look them up by name.

#include <cstdint>

// Kinds of live objects counted by the correction engine stand-in.
enum BVXTestObject
{
    BVXTEST_ENGINES = 0,
    BVXTEST_PROFILES = 1,
    BVXTEST_BGPROFILES = 2,
};

// Faults the correction engine stand-in can inject.
enum BVXTestFault
{
    BVXTEST_FAULT_CALC_ERROR = 0,       // value: error code of a failed analysis (0 = off)
    BVXTEST_FAULT_CALC_NULL = 1,        // value 1: BVX_Calc returns no profile
    BVXTEST_FAULT_NO_NOISE = 2,         // value 1: profiles say noise was not analysed
    BVXTEST_FAULT_NO_CARTOON = 3,       // value 1: no cartoon descriptors
    BVXTEST_FAULT_APPLY_RESULT = 4,     // value: what BVX_Apply returns instead of correcting (0 = off)
    BVXTEST_FAULT_NO_BGPROFILE = 5,     // value 1: BVX_CreateBGProfile returns null
    BVXTEST_FAULT_FACE_COUNT_SHORT = 6, // value n: BVX_FAEFaceCount answers n fewer than it enumerates
    BVXTEST_FAULT_BG_COLOUR = 7,        // value 1: BVX_RGBFromBGProfile gives 300.9, -7.5, 127.9;
                                        // value 2: NaN, +infinity, 64.2
    BVXTEST_FAULT_CALC_DELAY = 8,       // value: milliseconds BVX_Calc waits before it analyses (0 = off)
    BVXTEST_FAULT_COUNT = 9,
};

// Faults of the red-eye stand-in.
enum RETestFault
{
    RETEST_FAULT_DETECT_RESULT = 0,  // value: what ReDetectAutoEx returns, detecting nothing (0 = off)
    RETEST_FAULT_CORRECT_RESULT = 1, // value: what ReCorrectRegions returns, correcting nothing (0 = off)
    RETEST_FAULT_COUNT = 2,
};

// Faults of the AI engine stand-in.
enum BVXAITestFault
{
    BVXAITEST_FAULT_CREATE_NULL = 0, // value 1: createBVXAIEngine returns null
    BVXAITEST_FAULT_RUN_INVALID = 1, // value 1: run answers with the valid flag clear
    BVXAITEST_FAULT_COUNT = 2,
};

class IBVXAIEngine;
struct BVXPARAM;
struct BVX_FAE_FACE;

extern "C" {
// Correction engine stand-in.
typedef void (*BVXTest_Reset_t)(void);                    // clears log, faults, faces, last record
typedef int (*BVXTest_CallCount_t)(const char *entry);    // calls of one entry since the reset
typedef int (*BVXTest_CallLog_t)(char *buffer, int size); // entry names, one a line; returns length
typedef int (*BVXTest_LastParam_t)(BVXPARAM *out);        // 1 and a copy of the last applied record
typedef void (*BVXTest_SetFault_t)(int fault, int value);
typedef void (*BVXTest_SetFaces_t)(const BVX_FAE_FACE *faces, int count); // faces of later analyses
typedef int (*BVXTest_LiveObjects_t)(int kind);
typedef int (*BVXTest_EngineState_t)(void *engine, int *singleThreaded, IBVXAIEngine **aiEngines5);

// Red-eye stand-in.
typedef void (*RETest_Reset_t)(void);
typedef int (*RETest_CallCount_t)(const char *entry);
typedef int (*RETest_CallLog_t)(char *buffer, int size);
typedef void (*RETest_SetFault_t)(int fault, int value);
typedef int (*RETest_LiveLists_t)(void); // lists holding regions that were not emptied

// AI engine stand-in.
typedef void (*BVXAITest_Reset_t)(void);
typedef int (*BVXAITest_CallCount_t)(const char *operation); // "create", "run", "runWithPrior", ...
typedef int (*BVXAITest_CallLog_t)(char *buffer, int size);  // "create <path>", "release <path>", ...
typedef void (*BVXAITest_SetFault_t)(int fault, int value);
typedef int (*BVXAITest_LiveEngines_t)(void);
typedef int (*BVXAITest_CreatedEngines_t)(void); // engines made since the reset
}

// Faults of the face-beautification kit stand-in: the slot number of an engine operation (its
// result is replaced by the value, and the operation does nothing), or SfbEngineCreate.
enum SFBTestFault
{
    SFBTEST_FAULT_DETECT = 2,
    SFBTEST_FAULT_ANALYZE = 4,
    SFBTEST_FAULT_SETTINGS = 5,
    SFBTEST_FAULT_APPLY = 6,
    SFBTEST_FAULT_ADD = 14,
    SFBTEST_FAULT_CREATE = 15,
    SFBTEST_FAULT_COUNT = 16,
};

struct BVX_FACE;

extern "C" {
// Face-beautification kit stand-in.
typedef void (*SFBTest_Reset_t)(void);                                // log, faults, scripted faces, counters
typedef void (*SFBTest_SetFaces_t)(const BVX_FACE *faces, int count); // faces of later detections
typedef int (*SFBTest_CallCount_t)(const char *operation);            // "DetectFaces", "Apply", ...
typedef int (*SFBTest_CallLog_t)(char *buffer, int size);
typedef void (*SFBTest_SetFault_t)(int fault, int value);
typedef int (*SFBTest_LiveEngines_t)(void);
typedef int (*SFBTest_LiveFaceLists_t)(void);
// Calls that entered an engine while another call was running in the same engine.
typedef int (*SFBTest_ConcurrentEntries_t)(void);
}

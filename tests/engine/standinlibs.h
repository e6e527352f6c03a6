#pragma once

// Opens the stand-in libraries of the bin folder and looks up their test control surface.

#include "environment/bvxaiengine.h"
#include "platform/support/engineloader.h"
#include "standintestapi.h"

#include <QCoreApplication>
#include <QtTest>

namespace standins {

// Looks up an exported symbol and casts it to the function type T. A missing symbol ends the
// process with the loader's message, so the returned pointer is never null.
template <typename T> T entry(DynamicLibrary &library, const char *name)
{
    T f = reinterpret_cast<T>(library.resolve(name));
    if (!f)
        qFatal("%s", qPrintable(library.errorString()));
    return f;
}

inline QString logText(int (*copy)(char *, int))
{
    // Two-call protocol: a null buffer of size 0 asks only for the log length. The second call
    // then fills a buffer one byte longer, so the text ends in a zero byte; for a 10-byte log the
    // buffer holds 11.
    const int length = copy(nullptr, 0);
    QByteArray buffer(length + 1, '\0');
    copy(buffer.data(), buffer.size());
    return QString::fromUtf8(buffer.constData());
}

struct EngineTestApi
{
    BVXTest_Reset_t reset;
    BVXTest_CallCount_t callCount;
    BVXTest_CallLog_t callLog;
    BVXTest_LastParam_t lastParam;
    BVXTest_SetFault_t setFault;
    BVXTest_SetFaces_t setFaces;
    BVXTest_LiveObjects_t liveObjects;
    BVXTest_EngineState_t engineState;

    void resolve(DynamicLibrary &l)
    {
        reset = entry<BVXTest_Reset_t>(l, "BVXTest_Reset");
        callCount = entry<BVXTest_CallCount_t>(l, "BVXTest_CallCount");
        callLog = entry<BVXTest_CallLog_t>(l, "BVXTest_CallLog");
        lastParam = entry<BVXTest_LastParam_t>(l, "BVXTest_LastParam");
        setFault = entry<BVXTest_SetFault_t>(l, "BVXTest_SetFault");
        setFaces = entry<BVXTest_SetFaces_t>(l, "BVXTest_SetFaces");
        liveObjects = entry<BVXTest_LiveObjects_t>(l, "BVXTest_LiveObjects");
        engineState = entry<BVXTest_EngineState_t>(l, "BVXTest_EngineState");
    }
};

struct RedEyeTestApi
{
    RETest_Reset_t reset;
    RETest_CallCount_t callCount;
    RETest_SetFault_t setFault;
    RETest_LiveLists_t liveLists;

    void resolve(DynamicLibrary &l)
    {
        reset = entry<RETest_Reset_t>(l, "RETest_Reset");
        callCount = entry<RETest_CallCount_t>(l, "RETest_CallCount");
        setFault = entry<RETest_SetFault_t>(l, "RETest_SetFault");
        liveLists = entry<RETest_LiveLists_t>(l, "RETest_LiveLists");
    }
};

struct AITestApi
{
    createBVXAIEngine_t create;
    BVXAITest_Reset_t reset;
    BVXAITest_CallCount_t callCount;
    BVXAITest_CallLog_t callLog;
    BVXAITest_SetFault_t setFault;
    BVXAITest_LiveEngines_t liveEngines;
    BVXAITest_CreatedEngines_t createdEngines;

    void resolve(DynamicLibrary &l)
    {
        create = entry<createBVXAIEngine_t>(l, "createBVXAIEngine");
        reset = entry<BVXAITest_Reset_t>(l, "BVXAITest_Reset");
        callCount = entry<BVXAITest_CallCount_t>(l, "BVXAITest_CallCount");
        callLog = entry<BVXAITest_CallLog_t>(l, "BVXAITest_CallLog");
        setFault = entry<BVXAITest_SetFault_t>(l, "BVXAITest_SetFault");
        liveEngines = entry<BVXAITest_LiveEngines_t>(l, "BVXAITest_LiveEngines");
        createdEngines = entry<BVXAITest_CreatedEngines_t>(l, "BVXAITest_CreatedEngines");
    }
};

inline QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// Opens one stand-in library of the bin folder or fails the process with the reason.
inline void open(DynamicLibrary &library, const QString &name)
{
    if (!library.open(EngineLoader::libraryPath(binDir(), name)))
        qFatal("%s", qPrintable(library.errorString()));
}

} // namespace standins

/*
 * Shared helpers for the preset tests. makePreset builds a Preset named under the "user" language,
 * with a uid and contrast switched on in its first parameter set. readAll and writeAll move whole
 * files. FakeEngine stands in where an AI engine only has to exist.
 */
#pragma once

// Presets, files and a fake AI engine for the preset group and file tests.

#include <QFile>
#include <QSharedPointer>
#include <QString>

#include "environment/bvxaiengine.h"
#include "presets/preset.h"

namespace presetfix {

inline QSharedPointer<Preset> makePreset(const QString &name, int uid, float contrast)
{
    QSharedPointer<Preset> p(new Preset);
    p->setName(name, QStringLiteral("user"));
    p->m_uid = uid;
    p->params(0)->contrastOn = true;
    p->params(0)->contrast = contrast;
    return p;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // qFatal aborts the whole test run when the file cannot be opened for writing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

// An AI engine that answers nothing; only its presence counts.
class FakeEngine : public IBVXAIEngine
{
public:
    // Every method returns an empty or false answer, and release does nothing.
    BVXAIResult run(const void *, int, int, int, int, int, int, void *, void *, void *) override
    {
        return {};
    }
    BVXAIResult runWithPrior(const void *, int, int, int, int, int, int, const BVXAIResult &) override
    {
        return {};
    }
    bool accepts(const BVXAIResult &) override { return false; }
    void reserved1() override {}
    void reserved2() override {}
    BVXAIModelInfo info(int) override { return {}; }
    void reserved3() override {}
    void reserved4() override {}
    void release() override {}
    ~FakeEngine() = default;
};

} // namespace presetfix

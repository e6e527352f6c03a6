#pragma once

// Helpers shared by the parameter tests: every field of BVXParams by name with a way to change it
// to another valid value, and groups of field names written out by hand from the comparison and
// conversion rules, so the tests do not read the rules from the code they check.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstring>
#include <functional>

#include "params/bvxparams.h"

namespace paramstest {

inline void change(bool &v)
{
    v = !v;
}
inline void change(int32_t &v)
{
    v += 7;
}
inline void change(uint32_t &v)
{
    v ^= 0x10u;
}
inline void change(float &v)
{
    v += 0.25f;
}
inline void change(BVX_GUID &g)
{
    g.bytes[3] ^= 0x5a;
}
inline void change(BVXSelColorTable &t)
{
    t[5].H += 3;
}

struct Field
{
    QString name;
    size_t offset;
    size_t size;
    std::function<void(BVXParams &)> change;
};

inline QVector<Field> fields()
{
    QVector<Field> list;
#define VOR_TEST_FIELD(type, name, offset, size, ...)                                                        \
    list.append(Field{QStringLiteral(#name), offset, size, [](BVXParams &p) { paramstest::change(p.name); }});
    VOR_BVXPARAMS_FIELDS(VOR_TEST_FIELD)
#undef VOR_TEST_FIELD
    return list;
}

inline Field field(const QString &name)
{
    for (const Field &f : fields()) {
        if (f.name == name)
            return f;
    }
    qFatal("no such field");
    return Field{};
}

inline QSet<QString> names(const char *spaceSeparated)
{
    const QStringList list = QString::fromLatin1(spaceSeparated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

inline void setAllGroups(BVXParams &p, bool on)
{
    p.bGroupTone = p.bGroupColor = p.bGroupDetails = p.bGroupFace = p.bGroupEyes = p.bGroupSkin = on;
    p.bGroupMakeup = p.bGroupLooks = p.bGroupPreprocess = p.bGroupQuickCorrect = p.bGroupFinishing = on;
    p.bGroupSkintone = p.bGroupSelectiveColor = p.bGroupBlackWhite = on;
}

inline bool sameBytes(const BVXParams &a, const BVXParams &b, const Field &f)
{
    return std::memcmp(reinterpret_cast<const char *>(&a) + f.offset,
                       reinterpret_cast<const char *>(&b) + f.offset, f.size) == 0;
}

} // namespace paramstest

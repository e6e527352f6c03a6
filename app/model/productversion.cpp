#include "model/productversion.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

int jsonPart(const QJsonArray &array, int index)
{
    if (index >= array.size())
        return 0;
    const QJsonValue v = array.at(index);
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Only whole numbers that fit the field count; 1.5 or 1e12 give 0.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(d);
}

int textPart(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts.at(index).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

ProductVersion::ProductVersion(int major, int minor, int patch, int build)
    : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
{
}

ProductVersion::ProductVersion(const QJsonArray &array)
    : m_major(jsonPart(array, 0)), m_minor(jsonPart(array, 1)), m_patch(jsonPart(array, 2)),
      m_build(jsonPart(array, 3))
{
}

ProductVersion::ProductVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    m_major = textPart(parts, 0);
    m_minor = textPart(parts, 1);
    m_patch = textPart(parts, 2);
    m_build = textPart(parts, 3);
}

QString ProductVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_major).arg(m_minor).arg(m_patch).arg(m_build);
}

bool ProductVersion::isValid() const
{
    return m_major != 0 || m_minor != 0 || m_patch != 0;
}

int ProductVersion::compare(const ProductVersion &a, const ProductVersion &b)
{
    const int left[4] = {a.m_major, a.m_minor, a.m_patch, a.m_build};
    const int right[4] = {b.m_major, b.m_minor, b.m_patch, b.m_build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] < right[i])
            return -1;
        if (left[i] > right[i])
            return 1;
    }
    return 0;
}

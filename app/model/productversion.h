#pragma once

#include <QJsonArray>
#include <QMetaType>
#include <QString>

// Four-part version (major, minor, patch, build) of the apps manager's products and of the
// manager itself. 0.0.0.0 stands for no version. Plain value type, safe to copy between threads.
class ProductVersion
{
public:
    ProductVersion() = default;
    ProductVersion(int major, int minor, int patch, int build);
    // Elements 0 to 3; a missing element or one that is not a whole number gives 0.
    explicit ProductVersion(const QJsonArray &array);
    // Text of numbers joined by "."; a part that is not a decimal integer gives 0.
    explicit ProductVersion(const QString &text);

    QString toString() const;

    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    int patchVersion() const { return m_patch; }
    int buildNumber() const { return m_build; }

    // True when major, minor or patch is non-zero; the build number is not considered.
    bool isValid() const;

    // -1, 0 or 1, field by field as signed integers.
    static int compare(const ProductVersion &a, const ProductVersion &b);

    friend bool operator==(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) == 0; }
    friend bool operator!=(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) != 0; }
    friend bool operator<(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) < 0; }
    friend bool operator<=(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) <= 0; }
    friend bool operator>(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) > 0; }
    friend bool operator>=(const ProductVersion &a, const ProductVersion &b) { return compare(a, b) >= 0; }

private:
    int m_major = 0;
    int m_minor = 0;
    int m_patch = 0;
    int m_build = 0;
};

Q_DECLARE_METATYPE(ProductVersion)

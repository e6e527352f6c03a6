/*
 * Names the processor architecture of a file by reading the first bytes of its ELF header. It also
 * reports a vendor text that is fixed when the code is compiled.
 */
#include "platform/architecture.h"

#include <QFile>

#include <cstring>

namespace architecture {

namespace {

// ELF identification and the e_machine field, which sits at the same offset in 32- and 64-bit files.
constexpr int kIdentSize = 16;
// e_machine is two bytes at offset 18, after the 16 identification bytes and the 2-byte e_type
// field, so 20 bytes are enough.
constexpr int kMachineOffset = 18;
constexpr char kDataLittle = 1;
constexpr char kDataBig = 2;

QString machineName(unsigned machine)
{
    switch (machine) {
    case 3:
        return QStringLiteral("i386");
    case 40:
        return QStringLiteral("arm");
    case 62:
        return QStringLiteral("x86_64");
    case 183:
        return QStringLiteral("arm64");
    default:
        return QStringLiteral("elf machine %1").arg(machine);
    }
}

} // namespace

QString probeLibrary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A file shorter than 20 bytes, or one whose first four bytes are not the ELF magic, gives
    // empty text.
    const QByteArray header = file.read(kMachineOffset + 2);
    if (header.size() < kMachineOffset + 2 || std::memcmp(header.constData(),
                                                          "\x7f"
                                                          "ELF",
                                                          4) != 0)
        return QString();
    const auto b0 = static_cast<unsigned char>(header.at(kMachineOffset));
    const auto b1 = static_cast<unsigned char>(header.at(kMachineOffset + 1));
    // Byte 5 of the identification tells the byte order of the header. For example, a
    // little-endian header with bytes 62 and 0 gives 62 | (0 << 8) = 62, which maps to "x86_64".
    const char data = header.at(5);
    if (data == kDataLittle)
        return machineName(b0 | (b1 << 8));
    if (data == kDataBig)
        return machineName((b0 << 8) | b1);
    static_assert(kIdentSize <= kMachineOffset, "e_machine follows the identification");
    // Any byte-order value other than little or big endian gives empty text.
    return QString();
}

QString cpuVendor()
{
#if defined(__x86_64__) || defined(__i386__)
    // The result depends only on the build target and not on the processor the program runs on.
    return QStringLiteral("Intel");
#else
    return QString();
#endif
}

} // namespace architecture

#pragma once

#include <QString>

// What the install operation needs to know about processor architectures on Linux.
namespace architecture {

// Names the architecture of an ELF file by reading its header: "x86_64", "arm64", "i386", "arm",
// or "elf machine <n>" for others. Empty text when the file cannot be read or is not ELF.
QString probeLibrary(const QString &path);

// The processor vendor text that chooses between the two installer addresses: "Intel" on x86 and
// x86_64 builds (whatever the maker of the chip: these packages serve every x86 processor), empty
// text elsewhere.
QString cpuVendor();

} // namespace architecture

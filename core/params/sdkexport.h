#pragma once

// Export of a layered correction as source code that sets the same correction through the
// engine SDK's parameter structure.

#include "vorelle_export.h"

#include <QString>

class QBVXParams;

// The whole text, lines separated by a line feed: C and C++, or C# for .NET when `csharp`. Layer 0
// is written as the main parameters, layers 1 to 3 (those the stack has) as the extra layers with
// their masks. Numbers are written independently of the user's locale.
VORELLE_EXPORT QString getAPIStringV10(const QBVXParams *params, bool csharp);

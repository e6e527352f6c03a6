/*
 * Defines the logging category, with debug messages enabled by default.
 */
#include "common/vorlog.h"

Q_LOGGING_CATEGORY(ViduVezuderLibrary, "viduvezuder.lib", QtDebugMsg)

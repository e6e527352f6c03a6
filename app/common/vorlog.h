#pragma once

#include <QLoggingCategory>

// The apps manager's logging category "viduvezuder.lib".
Q_DECLARE_LOGGING_CATEGORY(ViduVezuderLibrary)

#pragma once

#include <QString>

// Extra certificate authority for a loopback apps-manager server (demos, local mirrors).
//
// The manager verifies every TLS peer against the system's authorities. When the manager server is
// a loopback host (CALDERWYN_APP_MANAGER_SERVER), the environment variable
// CALDERWYN_APP_MANAGER_CA_FILE may name a PEM file whose certificates are trusted in addition.
// Nothing here ignores certificate errors; for any other server the variable has no effect.
namespace catrust {

// The variable's name.
QString variableName();

// Adds the authorities of the file to Qt's default TLS configuration when the variable is set
// and the server is a loopback host. Returns the number of certificates added; a file that is
// missing or holds no certificate is reported as a warning and adds none.
int trustConfiguredAuthorities();

} // namespace catrust

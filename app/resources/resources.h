#pragma once

// The compiled-in resource collections of the apps manager. Each init function registers its
// collection (again registering changes nothing) and returns 1; each cleanup function
// unregisters it and returns 1.
int qInitResources_default_message();
int qCleanupResources_default_message();
int qInitResources_install_message();
int qCleanupResources_install_message();
int qInitResources_translations();
int qCleanupResources_translations();
int qInitResources_style();
int qCleanupResources_style();

// Making applications: launchline bundle writes an application folder
// from a runtime, a launcher, the adapter and the application's files (or
// one executable that carries them); launchline installer turns a Windows
// folder into one .msi. The room's header for the other folders: one
// header a job, each included here; the room's own files include the one
// they use.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H
#define TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H

#include "tools/launchline/package/bundle.h"
#include "tools/launchline/package/bundle_parts.h"
#include "tools/launchline/package/bundle_splash.h"
#include "tools/launchline/package/class_jar.h"
#include "tools/launchline/package/installer.h"
#include "tools/launchline/package/packaged_entries.h"
#include "tools/launchline/package/single_file.h"

#endif

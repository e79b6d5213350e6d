#pragma once

#include <QString>

// Modules of our own loaded on first use (libjobslate-<name>.so), so the libraries behind them are
// mapped only in a program that needs them.
namespace Modules {

// The table of entry points the module's entryPoint hands out, whose first member is its version;
// null when no module of that version loads (Diagnostics::line says why, once, with `lost`: what the
// program goes without). Looked for beside the program, in the installed library folder and, for a
// program of this build, at builtPath. A loaded module stays loaded.
const void* load(const QString& fileName, const char* entryPoint, int version, const QString& builtPath,
                 const QString& lost);

} // namespace Modules

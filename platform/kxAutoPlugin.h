#pragma once

// The entry point a provider plugin exports. The factory loads the plugin on first use of an
// identifier that no in-process provider registered, the way an in-process server is loaded.
//
// The function returns a new object (the caller owns it and deletes it through its virtual
// destructor) or nullptr; on nullptr it writes a UTF-8 description of the failure, zero
// terminated, into error (at most errorSize bytes). Member calls on the object raise EKxError.
class IKxAutoObject;

extern "C" {
using KxCreateAutoObjectFn = IKxAutoObject* (*)(const char* progIdUtf8, char* error, int errorSize);
}

#define KX_CREATE_AUTO_OBJECT_SYMBOL "kxCreateAutoObject"
// File name of the LibreOffice provider; looked up beside the program, then in
// <prefix>/lib/corvo, or where CORVO_ENGINE_PLUGIN names it.
#define KX_ENGINE_PLUGIN_FILE "libcorvo_engine.so"

// Seconds one document operation of the presentation engine may take when the program names no
// limit ("FileTimeout"); the option table takes its default from here, so both sides agree.
inline constexpr int KxDefaultFileTimeoutSeconds = 300;
// Megabytes of resident memory an office process may use while it works when the program names
// no limit ("OfficeMemoryLimit").
inline constexpr int KxDefaultOfficeMemoryLimitMb = 2048;

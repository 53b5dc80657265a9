#pragma once

#include "kxTypes.h"

class TkxProject;

// Writes the product's identity into the project, in the order start-up fixes: the convertor
// class first, then masks, filters, extensions, the program identifier, the title (which also
// becomes the application's name) and the version.
void SetProductIdentity(TkxProject& project, TkxConvertorClass convertorClass);

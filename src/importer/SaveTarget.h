#pragma once
// Where a save writes: the path given, or the file its symbolic links lead to, followed only as
// far as they can be trusted. A link in a folder that other accounts can write (sticky or not) may
// have been planted there; it is followed only when it is the user's own or that of the folder's
// owner, the rule the kernel's protected_symlinks applies in sticky folders. The superuser gets no
// exception: what another account planted is not followed for root either.
#include "Result.h"

#include <QString>

// The regular file (or the missing one) to replace for a save to path; a failure names the link
// or what is not a regular file.
Result<QString> resolveSaveTarget(const QString& path);

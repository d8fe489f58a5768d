#pragma once

#include <QString>

namespace sorvel::PrivateFolder {

// Makes the folder with mode 0700, and whatever is missing above it too, as the XDG base rules
// ask; an existing folder of this user (not a link to one) loses the group's and others' access.
// False when no folder is there afterwards.
bool make(const QString& path);

// The running flavour's data folder, its state folder and the logs folder inside it.
void makeApplicationFolders();

} // namespace sorvel::PrivateFolder

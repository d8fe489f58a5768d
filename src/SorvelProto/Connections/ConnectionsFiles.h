#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace sorvel::proto::ConnectionsFiles {

// The memory server's entry in an outside assistant's own configuration file: "mcpServers".<name>
// in a JSON file, the table "[mcp_servers.<name>]" in a ".toml" one. Each edit reads, changes and
// replaces the file in one go on the calling thread (any thread, one edit at a time); a file
// another program changed meanwhile is read again once. Everything they raise is a
// ConnectionsConfigError and leaves the file as it was: also a file that is no regular file (a
// pipe, a device), is larger than 16 MiB, or nests deeper than the bounded JSON reader allows.
//
// The new content goes into a temporary beside the file (".<name>.tmp-<pid>-<random>", 0600),
// flushed to disk, then renamed over it.
//
// Before a write that finds a usable file, its bytes go to "<file name>.sorvel-backup" beside it
// (mode 0600). A new file is created 0600; a replaced one keeps its owner, and its mode too unless
// our entry (which carries a key) is written into it, which leaves it 0600; a symlink is written
// through to its target.
void write(const nlohmann::json& entry, const QString& path, const QString& name);
// Removes only that server's entry; a missing file or entry writes nothing.
void remove(const QString& path, const QString& name);
// What an edit a kill cut short left beside the file (its temporary holds the entry's key): ours
// whose writer is gone, and the ".<name>.sorvel-XXXXXX" of an earlier build once a minute old.
// Every edit sweeps first; the connections page sweeps each assistant's file when it opens.
// Returns how many went.
int sweep(const QString& path);

// The text without the table (such as "mcp_servers.sorvel"), its body and its sub-tables, up to
// the next other table header.
QString stripTOMLSection(const QString& table, const QString& text);

// Called after the new content is ready and before the file is compared and replaced (tests:
// another program writing at that moment). Empty by default.
void setBeforeReplace(std::function<void(const QString& target)> hook);

} // namespace sorvel::proto::ConnectionsFiles

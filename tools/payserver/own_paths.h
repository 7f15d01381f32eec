// The bank's own files kept apart: no two of them are one file, and none
// it writes is another's. An operator who mistypes a path (the control
// secret named over the state, the outbox over its log) would otherwise
// have the bank write over what it keeps: the books, a key.
//
// Checked at start, before any of them is opened: the state and its
// companions (its write-ahead log, the log's index, a rollback journal),
// the files the bank writes (the outbox, the control secret, the state's
// key) and the keys and certificate it reads. Two of them are one file
// when their names are (in their folders as the links to those folders
// lead) or when they are one file by two names (a hard link). A file the
// bank writes is refused besides when it is named as SQLite names a
// database's companion, or is of a state (state_files.h: a database, a
// log, its index, a journal, a state another bank serves). The refusal is
// one line naming the file, and nothing is written.
#pragma once

#include <string>
#include <vector>

namespace payserver {

struct OwnPath {
  std::string what;  // told in a refusal: "the outbox", "the control secret", ...
  std::string path;  // empty: not in use
};

struct OwnPaths {
  std::string state;               // empty: a state in memory
  std::vector<OwnPath> written;    // the files the bank writes into
  std::vector<OwnPath> read;       // the files it only reads
};

// Whether the paths are apart, as above. False with a one-line reason.
bool checkOwnPathsApart(const OwnPaths& paths, std::string* error);

}  // namespace payserver

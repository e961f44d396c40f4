#pragma once
// Paths as four parts: drive, directory, base name, extension.
//
// Each system splits by its own syntax: on POSIX the directory runs to the
// last '/' and there is no drive ("a:b.txt" and "back\slash.txt" are names
// as they stand); on Windows a drive is a letter and a colon at the start
// and the directory runs to the last '/' or '\'. The extension is the last
// dot and what follows it (a dot that starts the name, as in ".profile",
// belongs to the base name). Names are kept whole: nothing is cut to the
// old 8.3 limits.
#include <cstddef>
#include <string>
#include <string_view>

namespace qeb {

struct PathParts {
  std::string drive;
  std::string directory;
  std::string base;
  std::string extension;
};

PathParts splitPath(std::string_view path);

// Whether the byte separates directories in a path on this system.
bool isPathSeparator(char c);

// The length of the drive that starts the path: 2 for a letter and a colon
// on Windows, else 0 (POSIX has no drives).
std::size_t driveLength(std::string_view path);

// The path with this system's separator at its end, so that it names a
// directory to put files into; an empty path stays empty.
std::string asDirectoryPath(std::string_view path);

// Joins the parts, adding '/' after a directory that lacks a separator and a
// dot before an extension that lacks one. Empty parts add nothing.
std::string joinPath(const PathParts& parts);

// The same path by text as this system's file names compare: byte for byte
// on POSIX, where x.qeb and x.QEB are two files; on Windows with the
// letters a-z taken as A-Z. Whether two different texts lead to one file
// is for the files' identities to say.
bool samePathText(std::string_view a, std::string_view b);

}  // namespace qeb

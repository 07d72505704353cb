#pragma once

#include <string>

// The path separator of every path the profile library builds.
extern const char QVDIR_TOKEN_CHR;
extern const char* const QVDIR_TOKEN_STR;

// Path helpers shared by the programs and plug-ins. Paths use '/' as their only
// separator. Every operation is static; failures come back as false, never as
// an exception.
class QVFileSystem {
public:
    QVFileSystem() = default;
    QVFileSystem(const QVFileSystem&) = default;
    QVFileSystem& operator=(const QVFileSystem&) = default;
    virtual ~QVFileSystem() = default;

    // Removes every separator at the end ("/a//" becomes "/a", "//" becomes "").
    static void RemoveTailingBackSlash(std::string& path);

    // True exactly when the path, made absolute, is the file-system root.
    static bool IsFileSystem(const char* path);

    // For the root: strips its trailing separators, appends one and answers
    // true; otherwise leaves the path alone and answers false.
    static bool AddBackSlashIfFileSystem(std::string& path);

    // The directory and the name, each without trailing separators, joined by
    // one separator. An empty directory gives "/name".
    static std::string MakePathName(const std::string& directory, const std::string& name);

    // Splits at the last separator, ignoring trailing ones. A path without a
    // separator gives an empty directory; a name just below the root gives "/".
    static void ParsePathName(const std::string& path, std::string& directory, std::string& name);

    // Creates the directory and every missing parent; true when it exists then.
    static bool CreateFullPath(const char* directory);

    // Copies a file; refuses (false) an existing target, which stays untouched.
    static bool CopyFileA(const char* source, const char* target);

    // True when something (file or directory) exists at the path.
    static bool FileExists(const char* path);

    // Makes an empty file and its directories unless something exists there
    // already; answers whether the path exists afterwards.
    static bool CreateFileA(const char* path);

    // The user's documents folder: the XDG documents folder when it is set and
    // exists, else $HOME, else the temporary folder, else the current directory.
    static std::string GetUserPersonalFolder();
};

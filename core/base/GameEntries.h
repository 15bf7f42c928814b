// Marker bases for the file and directory records of either archive kind (the
// package file and the bundle index). They carry no operations: a caller reads
// a file's content through the archive that owns it.
#pragma once

namespace VuVereZaz {

class IGameFile {
public:
    virtual ~IGameFile() = default;
};

class IGameDirectory {
public:
    virtual ~IGameDirectory() = default;
};

}  // namespace VuVereZaz

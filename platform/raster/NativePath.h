#pragma once
// File paths exactly as the file system spells them, held in QString.
//
// On Unix a file name is any string of bytes; most are UTF-8, but old archives
// hold names in Latin-1 and other 8-bit encodings. QFile::decodeName turns
// such bytes into U+FFFD, and the path no longer names the file. Here every
// byte that is not part of a valid UTF-8 sequence is kept as the lone
// surrogate U+DC00 + byte ("surrogateescape"), so a path goes from bytes to
// QString and back unchanged. Such a QString must be opened through
// NativePathBytes or OpenForReading, never by handing it to QFile or
// QImageReader as a file name.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

namespace orb {

// Decodes a path's bytes: valid UTF-8 as its characters, each other byte as
// U+DC80..U+DCFF.
QString PathFromNative(const QByteArray &bytes);

// The exact inverse of PathFromNative: U+DC80..U+DCFF back to their byte,
// everything else UTF-8. NativePathBytes(PathFromNative(b)) == b for every b.
QByteArray NativePathBytes(const QString &path);

// The path for people to read: each kept byte shown as its Latin-1 character
// (what 8-bit names in old archives mostly are). Only for showing; it may not
// name the file.
QString DisplayPath(const QString &path);

// Opens the file at path for reading, by its exact bytes. Only a regular file
// is opened: a folder, a FIFO or a device is refused at once, without waiting
// for a writer and without reading from it. On failure file stays closed and
// *error (when given) says why.
bool OpenForReading(QFile &file, const QString &path, QString *error = nullptr);

// Whether path (by its exact bytes) is a folder, following links.
bool IsFolder(const QString &path);

// The program's arguments, each decoded as PathFromNative does, so that an
// argument naming a file or folder still names it when it is not UTF-8.
QStringList NativeArguments(int argc, const char *const *argv);

} // namespace orb

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Reading a file whose path came from outside (an argument, a link, a folder another device fills):
// the path may name a named pipe, whose opening waits for a writer, or a device that never ends.
// Any thread.
namespace RegularFile {

enum class Links { Follow, Refuse };

// The bytes of the regular file at path, checked before it is opened and opened without waiting.
// Nothing when the path names anything else (a symbolic link itself with Links::Refuse), cannot be
// read, or holds more than maxBytes; error (may be null) then gets a sentence that names the file.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error = nullptr,
                               Links links = Links::Follow);

} // namespace RegularFile

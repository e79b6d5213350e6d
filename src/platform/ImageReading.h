#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// Pictures read without loading every image plugin: asked for a format it may not own, Qt's reader
// loads them all to ask each, even with the format named. PNG, the format this program writes, is
// read by Qt's own reader alone; anything else is found out from its content.
namespace ImageReading {

bool isPng(const QByteArray& head);
// Sets the reader, its device open, to PNG alone when the device's bytes are one.
void prepare(QImageReader& reader);
// Bytes PngWriter::encode has just written are not decoded again (PngWriter::takeWritten).
QImage fromData(const QByteArray& data);
QImage fromFile(const QString& path);

} // namespace ImageReading

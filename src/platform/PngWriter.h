#pragma once

#include <QByteArray>
#include <QImage>

// PNG bytes of a picture, written by libpng directly: Qt's writer loads every image plugin there is
// to ask each whether it would rather write PNG. Pictures of a depth, colour space or text that only
// Qt's writer keeps go through it.
namespace PngWriter {

// quality as Qt's PNG writer takes it: 0 the smallest file (slowest) to 100 no compression; -1 the
// default. Empty for a null picture or when it can't be written. keep: the picture is kept for
// takeWritten (a preview, read back soon); others are not held on to.
QByteArray encode(const QImage& image, int quality = -1, bool keep = false);

// The picture that reading bytes gives, when they are the bytes encode last wrote and kept on the main
// thread: a picture drawn soon after it was stored (a card's preview in the sheet's) is not decoded
// again. Handed out once; null otherwise. Main thread.
QImage takeWritten(const QByteArray& bytes);

} // namespace PngWriter

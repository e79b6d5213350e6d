/*
 * Reads images by peeking at their first bytes and fixing the reader to PNG when those bytes match
 * the signature, leaving every other format to auto-detection. fromData first asks PngWriter for
 * an image it has just encoded.
 */
#include "ImageReading.h"

#include "PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ImageReading {

namespace {
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
} // namespace

bool isPng(const QByteArray& head) {
    return head.startsWith(kPngSignature);
}

void prepare(QImageReader& reader) {
    QIODevice* device = reader.device();
    // sizeof counts the literal's closing NUL, hence the -1. peek leaves the device's position
    // unchanged, so the reader still starts at the first byte.
    if (!device || !isPng(device->peek(sizeof(kPngSignature) - 1))) return;
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

QImage fromData(const QByteArray& data) {
    // Empty data gives a null image before PngWriter or a reader is asked.
    if (data.isEmpty()) return QImage();
    if (QImage written = PngWriter::takeWritten(data); !written.isNull()) return written;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader);
    return reader.read();
}

QImage fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&file);
    prepare(reader);
    return reader.read();
}

} // namespace ImageReading

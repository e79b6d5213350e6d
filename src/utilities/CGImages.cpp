/*
 * Loads images from local files, resource folders, byte blocks and icons through QImageReader,
 * encodes them as PNG, TIFF or JPEG, and saves them through AtomicFile with kCGImage result codes.
 * Loading gives a null QImage on any failure. Encoding gives empty data for an unknown or
 * unsupported format and null data for a null image or failed write, which CGImageCopyBytes folds
 * into null so a save reports kCGImageNothingEncoded for both. Two named filters, colour inversion
 * and a blur, are plain functions applied by CGImageCopyWithFilter.
 */
#include "CGImages.h"

#include "CGDrawing.h"
#include "foundation/CarbonUtilities.h"
#include "platform/ApplicationInfo.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/ImageReading.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <limits>

namespace CGUtilities {

namespace {

QByteArray formatOfType(const QString& type) {
    // Types other than these three give an empty format name, which CGImageCopyData treats as
    // unknown.
    if (type == kUTTypePNG) return "png";
    if (type == kUTTypeTIFF) return "tiff";
    if (type == kUTTypeJPEG) return "jpeg";
    return {};
}

QImage readFrom(QIODevice* device) {
    QImageReader reader(device);
    // The reader is set up by ImageReading::prepare before reading; a failed read gives a null
    // image.
    ImageReading::prepare(reader);
    QImage image = reader.read();
    return image;
}

} // namespace

QString CGImageTypeForExtension(const QString& extension) {
    // Only the exact lower-case extensions png, tiff and jpg match; any other gets
    // defaultfileUTType.
    if (extension == QLatin1String("png")) return kUTTypePNG;
    if (extension == QLatin1String("tiff")) return kUTTypeTIFF;
    if (extension == QLatin1String("jpg")) return kUTTypeJPEG;
    return defaultfileUTType;
}

QImage CGImageCreateWithURL(const QUrl& url) {
    // Only local files; any other scheme gives a null image.
    if (!url.isLocalFile()) return {};
    return CGImageCreateWithPath(url.toLocalFile());
}

QImage CGImageCreateWithPath(const QString& path) {
    // The path must name a regular file; a folder or missing path gives a null image.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return readFrom(&file);
}

QImage CGImageCreateWithFSRef(const FSRef& fileRef) {
    if (fileRef.isNull() || !QFileInfo::exists(fileRef.path)) return {};
    return CGImageCreateWithPath(fileRef.path);
}

QImage CGImageLoadFromResource(const QString& name) {
    const QString folder = ApplicationInfo::resourcesFolder();
    if (folder.isEmpty() || name.isEmpty()) return {};
    // An empty resources folder or name gives a null image instead of reading from the root or the
    // folder itself.
    return CGImageCreateWithPath(folder + '/' + name);
}

QImage CGImageLoadFromResource(const QString& name, const QString& subfolder) {
    if (subfolder.isEmpty()) return CGImageLoadFromResource(name);
    return CGImageLoadFromResource(subfolder + '/' + name);
}

QImage CGImageCreateWithData(const QByteArray& data) {
    if (data.isEmpty()) return {};
    // QBuffer needs an array it may modify, so it reads a local one and the caller's data stays as
    // it is.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return readFrom(&buffer);
}

QImage CGImageCreateWithBytes(const void* block, qint64 length) {
    // The length must fit the int the QByteArray is built with.
    if (!block || length <= 0 || length > std::numeric_limits<int>::max()) return {};
    return CGImageCreateWithData(QByteArray(static_cast<const char*>(block), static_cast<int>(length)));
}

QImage CGImageCreateWithBytes(const void* block) {
    // The length is taken from ToolboxAll::GetPtrSize for the block.
    return CGImageCreateWithBytes(block, ToolboxAll::GetPtrSize(block));
}

QImage CGImageCreateWithIcon(const QIcon& icon, const QSizeF& size, bool) {
    QImage image = CGBitmapContextCreate(size);
    // A size below one pixel or too large, or a null icon, gives a null image; otherwise the icon
    // is painted centred.
    if (image.isNull() || icon.isNull()) return {};
    QPainter painter(&image);
    icon.paint(&painter, image.rect(), Qt::AlignCenter);
    return image;
}

QByteArray CGImageCopyData(const QImage& image, const QString& type) {
    const QByteArray format = formatOfType(type);
    // An unknown type or a format the writer lacks gives empty but non-null data.
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) return QByteArray("");
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A null image or failed write gives null data, apart from the empty case above.
    if (image.isNull() || !writer.write(image)) return {};
    return data;
}

QByteArray CGImageCopyBytes(const QImage& image, const QString& type) {
    const QByteArray data = CGImageCopyData(image, type);
    // Both the empty and the null result become null here.
    return data.isEmpty() ? QByteArray() : data;
}

QByteArray CGImageCopyBytes(const QImage& image) {
    if (image.isNull()) return {};
    // Raw pixel bytes with no header, including any padding at the end of each line.
    return QByteArray(reinterpret_cast<const char*>(image.constBits()),
                      static_cast<int>(image.sizeInBytes()));
}

qint32 CGImageSaveToFile(const QImage& image, const QString& path) {
    const QByteArray bytes = CGImageCopyBytes(image, CGImageTypeForExtension(QFileInfo(path).suffix()));
    // An extension the writer cannot encode, or a failed encode, gives kCGImageNothingEncoded
    // before any file is touched.
    if (bytes.isNull()) return kCGImageNothingEncoded;
    QString error;
    if (!AtomicFile::write(path, bytes, &error)) {
        Diagnostics::warning(QStringLiteral("could not save the image %1: %2").arg(path, error));
        return kCGImageIOErr;
    }
    return kCGImageNoErr;
}

qint32 CGImageSaveToFile(const QImage& image, const FSRef& fileRef) {
    // Saves over a file that already exists; a missing file gives kCGImageFnfErr.
    if (fileRef.isNull() || !QFileInfo(fileRef.path).isFile()) return kCGImageFnfErr;
    return CGImageSaveToFile(image, fileRef.path);
}

qint32 CGImageSaveToFile(const QImage& image, const FSRef& folderRef, const QString& name) {
    // The name must be one path component inside an existing folder.
    if (folderRef.isNull() || !QFileInfo(folderRef.path).isDir() || name.isEmpty() || name.contains('/'))
        return kCGImageFnfErr;
    const QString path = QDir(folderRef.path).filePath(name);
    // A dangling symbolic link is not seen by exists(), so it is checked apart and also counts as
    // a duplicate.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return kCGImageDupFNErr;
    return CGImageSaveToFile(image, path);
}

QImage CGImageConvertType(const QImage& image, const QString& type) {
    // Encoding and decoding again; a failure at either step gives a null image.
    return CGImageCreateWithData(CGImageCopyBytes(image, type));
}

CIFilter CIFilterWithName(const QString& name) {
    if (name == QLatin1String("CIColorInvert"))
        return [](const QImage& image) {
            // Inverted while unpremultiplied, so each inverted colour is made from the straight
            // value and stays within alpha after premultiplying again.
            QImage straight = image.convertToFormat(QImage::Format_ARGB32);
            straight.invertPixels(QImage::InvertRgb);
            return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
    if (name == QLatin1String("CIGaussianBlur"))
        return [](const QImage& image) { return CGImageCreateBlurred(image, 10); };
    // An unknown name gives an empty function, which CGImageCopyWithFilter turns into a null
    // image.
    return {};
}

QImage CGImageCopyWithFilter(const QImage& image, const CIFilter& filter, bool flipped) {
    QImage bitmap = CGBitmapContextCreate(CGImageGetSize(image));
    if (bitmap.isNull()) {
        Diagnostics::warning(QStringLiteral("CGImageCopyWithFilter failed to allocate context."));
        return {};
    }
    if (!filter) return {};
    QImage output = filter(image);
    // A pixel ratio of 1 makes the filter's output draw at its pixel size.
    output.setDevicePixelRatio(1);
    QPainter painter(&bitmap);
    const QRectF full(QPointF(0, 0), CGImageGetSize(image));
    if (flipped) CGContextFlipVertically(painter, full);
    // Drawn at the image's size from the output's top-left, so larger output is cropped.
    CGContextDrawCIImage(painter, full, output);
    painter.end();
    return bitmap;
}

QSizeF CGImageGetSize(const QImage& image) {
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.width(), image.height());
}

QImage CGImageCreateCopyWithSize(const QImage& image, const QSizeF& size) {
    // A null image or non-positive size gives a null image; the size is cut to whole pixels and
    // the image scaled smoothly to fill it.
    if (image.isNull() || !(size.width() > 0) || !(size.height() > 0)) return {};
    QImage copy = CGBitmapContextCreate(size);
    if (copy.isNull()) return {};
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(copy.rect()), image);
    return copy;
}

} // namespace CGUtilities

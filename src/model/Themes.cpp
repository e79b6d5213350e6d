/*
 * Loads theme bundles (folders holding an info.plist property list) into a process-wide registry
 * keyed by name, and draws card backgrounds, tabs, selections, drop feedback and window button
 * images from a theme's properties. LoadStandardThemes fills the registry once from the resources
 * and library folders, adding a plain theme when none is named "Default"; FindTheme, Default and
 * Standard read it, and UnloadStandardThemes empties it so the next load scans again. Each TTheme
 * reads its info.plist in Initialize and caches decoded images in m_images, which also holds the
 * window button images under ".template" keys. Colour, rect and point strings such as "{{0, 2.5},
 * {1, 1}}" are read by a lenient number scanner.
 */
#include "Themes.h"

#include "platform/ApplicationInfo.h"
#include "platform/Diagnostics.h"
#include "platform/PlistCodec.h"
#include "utilities/CGDrawing.h"
#include "utilities/CocoaUtilities.h"
#include "utilities/ColorUtilities.h"
#include "utilities/ImageUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <optional>

namespace {

// A function-local static, built on first use. An empty optional means "not loaded", which is
// distinct from a loaded but empty map; Standard and FindTheme treat the unloaded state as having
// no themes.
std::optional<QMap<QString, Ref<TTheme>>>& registry() {
    static std::optional<QMap<QString, Ref<TTheme>>> themes;
    return themes;
}

const QString kDefaultName = QStringLiteral("Default");
const QString kThemeExtension = QStringLiteral("qxtheme");

TTheme* createTheme(TObjectClass themeClass, const QString& path) {
    return TTheme::CreateOf(themeClass, path);
}

void registerTheme(TTheme* theme) {
    // Callers engage the registry first. QMap::insert replaces an existing name, so a later theme
    // with the same name wins; the library folder is scanned after the resources folder. The
    // registry keeps its own retained reference.
    registry()->insert(theme->GetName(), Ref<TTheme>::retain(theme));
}

// Every theme bundle directly in the folder, in listing order; unreadable ones are skipped.
void loadFolder(const QString& folder, TObjectClass themeClass) {
    if (folder.isEmpty()) return;
    // Only subdirectories are listed, sorted by name, without "." and "..".
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // The suffix is the text after the last dot, so "a.b.qxtheme" qualifies and registers
        // under the name "a.b".
        if (QFileInfo(name).suffix() != kThemeExtension) continue;
        if (!QFileInfo::exists(path + QStringLiteral("/info.plist"))) {
            // An empty or half-copied folder would shadow a working theme of the same name.
            Diagnostics::warning(QStringLiteral("The theme ") + QFileInfo(name).completeBaseName() +
                                 QStringLiteral(" has no info.plist; skipped."));
            continue;
        }
        try {
            // adopt takes the creation reference and registerTheme retains a second, so once theme
            // goes out of scope the registry holds the only one. A failure thrown as
            // CocoaUtilities::Exception is reported as a warning, and the scan moves to the next
            // folder.
            Ref<TTheme> theme = Ref<TTheme>::adopt(createTheme(themeClass, path));
            registerTheme(theme.get());
            Diagnostics::line(QStringLiteral("* Loaded theme: ") + theme->GetName());
        } catch (const CocoaUtilities::Exception& error) {
            Diagnostics::warning(QString::fromUtf8(error.what()));
        }
    }
}

// Values that are not numeric, such as "abc" or a list, read as 0 instead of failing.
double number(const QVariant& value) {
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : 0.0;
}

// The first count numbers written in the text ("{{0, 2.5}, {-1e2, .5}}"), 0 for each one missing: a
// sign, digits with a point or a point and digits, an exponent.
QList<double> numbersIn(const QString& text, int count) {
    // Example trace of "{{0, 2.5}, {-1e2, .5}}": each brace and comma fails as a number and is
    // stepped over one character at a time. The scan then gives 0, then 2.5, then -1e2 (a sign,
    // digit 1, and the exponent e2) = -100, then .5 = 0.5.
    QList<double> numbers;
    const qsizetype size = text.size();
    const auto isAt = [&](qsizetype at, char16_t c) { return at < size && text.at(at) == c; };
    const auto digitAt = [&](qsizetype at) {
        return at < size && text.at(at) >= u'0' && text.at(at) <= u'9';
    };
    const auto skipDigits = [&](qsizetype at) {
        while (digitAt(at)) ++at;
        return at;
    };
    for (qsizetype start = 0; start < size && numbers.size() < count;) {
        // A sign counts only when a number follows it. For "-x" the mantissa is empty, so start
        // moves past the '-' alone.
        const qsizetype mantissa = isAt(start, u'-') || isAt(start, u'+') ? start + 1 : start;
        qsizetype end = skipDigits(mantissa);
        // A point is part of the number only with a digit on at least one side. "5." ends after
        // the point, while a lone "." is not a number.
        if (isAt(end, u'.') && (end > mantissa || digitAt(end + 1))) end = skipDigits(end + 1);
        if (end == mantissa) {
            ++start;
            continue;
        }
        // The exponent is consumed only when digits follow it. In "2e" the number stays "2", and
        // the 'e' is skipped on the next pass.
        if (isAt(end, u'e') || isAt(end, u'E')) {
            const qsizetype exponent = isAt(end + 1, u'-') || isAt(end + 1, u'+') ? end + 2 : end + 1;
            if (digitAt(exponent)) end = skipDigits(exponent);
        }
        // The slice begins at start, so any sign is included.
        numbers.append(QStringView(text).sliced(start, end - start).toDouble());
        start = end;
    }
    while (numbers.size() < count) numbers.append(0.0);
    return numbers;
}

// A point of the unflipped view, as fractions of the rect, in the painter's y-down coordinates.
QPointF pointInRect(const QRectF& rect, const QPointF& fraction) {
    // y is measured upward from the bottom. Example: rect (10, 20, 100, 50) with fraction (0.5,
    // 0.25) gives x = 10 + 50 = 60 and y = 70 - 12.5 = 57.5.
    return {rect.left() + rect.width() * fraction.x(), rect.bottom() - rect.height() * fraction.y()};
}

double radiusOf(const TTheme& theme, const QVariantMap& input) {
    // A fullscreen card has square corners.
    if (input.value(QStringLiteral("fullscreen")).toBool()) return 0.0;
    return theme.GetIntegerProperty(QStringLiteral("borderRadius"));
}

// Template glyphs standing in for the platform's stop, remove and add images.
QImage templateGlyph(qint32 kind) {
    // A 14×14 transparent image with 2-px round-capped strokes. CloseButton draws an X; any other
    // kind draws a horizontal bar, and ZoomButton adds the vertical bar to make a plus.
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap));
    if (kind == TCardTheme::CloseButton) {
        painter.drawLine(QPointF(3.5, 3.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 3.5), QPointF(3.5, 10.5));
    } else {
        painter.drawLine(QPointF(2.5, 7), QPointF(11.5, 7));
        if (kind == TCardTheme::ZoomButton) painter.drawLine(QPointF(7, 2.5), QPointF(7, 11.5));
    }
    painter.end();
    // This text key marks the image as a template for ImageUtilities.
    image.setText(ImageUtilities::kTemplateKey, QStringLiteral("1"));
    return image;
}

} // namespace

// TTheme

TTheme* TTheme::Create(const QString& path) {
    return CreateOf(StaticClass(), path);
}

// When the class allocates nothing, or allocates a non-TTheme, that object is released and a plain
// TTheme is made instead. The path must be set before Initialize, because Initialize reads
// GetInfoFile.
TTheme* TTheme::CreateOf(TObjectClass themeClass, const QString& path) {
    TObject* object = TObject::AllocateOf(themeClass);
    auto* theme = object && object->IsMember(StaticClass()) ? static_cast<TTheme*>(object) : nullptr;
    if (!theme) {
        if (object) object->Release();
        theme = Allocate();
    }
    theme->m_path = path;
    try {
        theme->Initialize();
    } catch (...) {
        theme->Release();
        throw;
    }
    return theme;
}

// A bundle without info.plist produces a theme with no properties. The fallback default theme
// relies on this.
void TTheme::Initialize() {
    TObject::Initialize();
    m_images.clear();
    m_properties.clear();
    if (QFileInfo::exists(GetInfoFile())) LoadResources();
}

void TTheme::LoadResources() {
    QFile file(GetInfoFile());
    QVariant value;
    if (file.open(QIODevice::ReadOnly)) value = PlistCodec::decode(file.readAll());
    // An unreadable file, or a plist whose root is not a dictionary, is fatal.
    if (value.typeId() != QMetaType::QVariantMap)
        CocoaUtilities::Fatal(QStringLiteral("The theme ") + GetName() + QStringLiteral(" failed to load."));
    m_properties = value.toMap();
}

void TTheme::Draw(QPainter&, const QRectF&, qint32, const QVariantMap&) {}

QString TTheme::GetName() const {
    return QFileInfo(m_path).completeBaseName();
}

QString TTheme::GetInfoFile() const {
    return m_path + QStringLiteral("/info.plist");
}

bool TTheme::GetBooleanProperty(const QString& key) const {
    return GetProperty(key).toBool();
}

qint32 TTheme::GetIntegerProperty(const QString& key) const {
    // The value is clamped to the qint32 range before the cast; for example, 1e12 becomes
    // 2147483647. Missing or non-numeric values give 0.
    return static_cast<qint32>(qBound(-2147483648.0, number(GetProperty(key)), 2147483647.0));
}

QString TTheme::GetStringProperty(const QString& key) const {
    return GetProperty(key).toString();
}

QString TTheme::GetResource(const QString& key) const {
    const QString name = GetStringProperty(key);
    // Empty names, absolute names and names that ApplicationInfo::staysInside rejects give an
    // empty path, which makes GetImage fail.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !ApplicationInfo::staysInside(name)) return {};
    return m_path + QLatin1Char('/') + name;
}

QImage TTheme::GetImage(const QString& key) {
    const auto cached = m_images.constFind(key);
    // A cache hit returns the stored image without touching the disk.
    if (cached != m_images.constEnd()) return *cached;
    QImage image;
    const QString path = GetResource(key);
    if (!path.isEmpty()) {
        const QList<QImage> representations =
            ImageUtilities::initRetinaImageWithContentsOfURL(QUrl::fromLocalFile(path));
        // The last representation the loader returns is the one used.
        if (!representations.isEmpty()) image = representations.last();
    }
    // A failed load is fatal and is not cached, so a later call tries the file again.
    if (image.isNull())
        CocoaUtilities::Fatal(QStringLiteral("The image resource ") + key +
                              QStringLiteral(" failed to load."));
    m_images.insert(key, image);
    return image;
}

// Returned in name order, the QMap key order, and empty before loading. The pointers stay valid
// only while the registry holds them.
QList<TTheme*> TTheme::Standard() {
    QList<TTheme*> themes;
    if (registry())
        for (const Ref<TTheme>& theme : *registry()) themes.append(theme.get());
    return themes;
}

TTheme* TTheme::Default() {
    TTheme* theme = FindTheme(kDefaultName);
    // After LoadStandardThemes this always finds a theme, because of the fallback. Before loading
    // it is fatal.
    if (!theme) CocoaUtilities::Fatal(QStringLiteral("The default theme can not be found."));
    return theme;
}

TTheme* TTheme::FindTheme(const QString& name) {
    if (!registry()) return nullptr;
    const auto found = registry()->constFind(name);
    return found == registry()->constEnd() ? nullptr : found->get();
}

TTheme* TTheme::LoadTheme(const QString& path, TObjectClass themeClass) {
    // Engaging the registry here means a later LoadStandardThemes returns at once without scanning
    // any folders.
    if (!registry()) registry().emplace();
    Ref<TTheme> theme = Ref<TTheme>::adopt(createTheme(themeClass, path));
    registerTheme(theme.get());
    return theme.get();
}

void TTheme::UnloadStandardThemes() {
    // Drops the map and its references; the next LoadStandardThemes scans the folders again.
    registry().reset();
}

void TTheme::Deallocate() {
    m_images.clear();
    m_properties.clear();
    TObject::Deallocate();
}

void LoadStandardThemes(TObjectClass themeClass) {
    // Loads only once while the registry is engaged.
    if (registry()) return;
    registry().emplace();
    const QString resources = ApplicationInfo::resourcesFolder();
    if (!resources.isEmpty()) loadFolder(resources + QStringLiteral("/themes"), themeClass);
    loadFolder(ApplicationInfo::libraryFolder() + QStringLiteral("/Themes"), themeClass);
    if (!TTheme::FindTheme(kDefaultName)) {
        // Without the bundled one: a plain white theme, so a card can always be made.
        Diagnostics::warning(QStringLiteral("The default theme is missing; using a plain one."));
        // The path lies under a folder that does not exist, so Initialize finds no info.plist and
        // the theme is plain white. Its completeBaseName is "Default", so it registers under
        // kDefaultName.
        Ref<TTheme> fallback = Ref<TTheme>::adopt(createTheme(
            themeClass, QStringLiteral("/nonexistent/") + kDefaultName + QLatin1Char('.') + kThemeExtension));
        registerTheme(fallback.get());
    }
}

// TCardTheme

void TCardTheme::Draw(QPainter& context, const QRectF& rect, qint32 part, const QVariantMap& input) {
    // Parts other than Background and Tab draw nothing.
    if (part == Background)
        DrawBackground(context, rect, input);
    else if (part == Tab)
        DrawTab(context, rect, input);
}

// Example: rect (0, 0, 200, 100) with radius 8 gives inner (1, 1, 198, 98) and bands x 9..191 at
// full height or y 9..91 at full width. A clip of (20, 30, 50, 20) fits a band, so middle is true.
// Without a clip, middle is always false.
void TCardTheme::DrawBackground(QPainter& context, const QRectF& rect, const QVariantMap& input) {
    const double radius = radiusOf(*this, input);
    const QPainterPath shape = CGUtilities::CGPathCreateRoundedRect(rect, radius, radius);
    // Clipped to the middle of the card, clear of its rounded corners and edges by a pixel (a row of
    // text typed in): the shape covers every pixel there, so a rectangle fills the same pixels, and
    // nothing needs clipping to the shape.
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    const QRectF area = context.hasClipping() ? context.clipBoundingRect() : rect;
    const bool middle = context.hasClipping() && (inner.adjusted(radius, 0, -radius, 0).contains(area) ||
                                                  inner.adjusted(0, radius, 0, -radius).contains(area));
    context.save();
    context.setRenderHint(QPainter::Antialiasing);
    QImage background;
    // A missing background image is only warned about, and drawing falls back to the colour fill.
    if (ContainsProperty(QStringLiteral("background"))) {
        try {
            background = GetImage(QStringLiteral("background"));
        } catch (const CocoaUtilities::Exception&) {
            Diagnostics::warning(QStringLiteral("The theme image ") +
                                 GetStringProperty(QStringLiteral("background")) +
                                 QStringLiteral(" can not be found."));
        }
    }
    if (background.isNull()) {
        const QVariant colour = input.value(QStringLiteral("color"));
        // The input "color" is used when it converts to a valid QColor; otherwise the fill is
        // white.
        const QColor fill = colour.canConvert<QColor>() && colour.value<QColor>().isValid()
                                ? colour.value<QColor>()
                                : QColor(Qt::white);
        // A pixel wider than the clip: the clip decides the edges, as it does for the shape (on a
        // screen scaled by a fraction the clip's edges fall between device pixels).
        if (middle)
            context.fillRect(area.adjusted(-1, -1, 1, 1), fill);
        else
            context.fillPath(shape, fill);
    } else {
        context.save();
        if (!middle) context.setClipPath(shape, Qt::IntersectClip);
        // The tile size is in logical units. Example: a 64×64 image at ratio 2 makes 32×32 tiles.
        const QSizeF tile = QSizeF(background.size()) / background.devicePixelRatio();
        // Tiles start at the bottom-left corner, as in the unflipped view.
        context.drawTiledPixmap(
            rect, QPixmap::fromImage(background),
            QPointF(0, std::fmod(tile.height() - std::fmod(rect.height(), tile.height()), tile.height())));
        context.restore();
    }
    // Gradients are painted over the fill in list order, each clipped to the shape unless the clip
    // lies in the middle.
    for (const QVariant& entry : GetGradients()) {
        const ThemeGradient gradient = GradientForDictionary(entry.toMap());
        context.save();
        if (!middle) context.setClipPath(shape, Qt::IntersectClip);
        CGUtilities::CGContextDrawRGBGradient(
            context, ColorUtilities::cgRGB(gradient.startColor), ColorUtilities::cgRGB(gradient.endColor),
            pointInRect(rect, gradient.startPoint), pointInRect(rect, gradient.endPoint));
        context.restore();
    }
    context.restore();
}

void TCardTheme::DrawTab(QPainter& context, const QRectF& rect, const QVariantMap& input) {
    const double radius = radiusOf(*this, input);
    // Grown upward by the radius, so its top rounded corners fall above rect. Within rect, the
    // sides run straight to the top edge and only the bottom corners are round.
    QRectF grown = rect;
    grown.setTop(rect.top() - radius); // taller, its bottom-left origin kept
    context.save();
    context.setRenderHint(QPainter::Antialiasing);
    // The background is clipped half a pixel inside the outline. The 2-px stroke is clipped to the
    // outline, so only its inner 1 px shows, and it covers that edge.
    context.setClipPath(
        CGUtilities::CGPathCreateRoundedRect(grown.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius),
        Qt::IntersectClip);
    DrawBackground(context, grown, input);
    context.save();
    const QPainterPath outline = CGUtilities::CGPathCreateRoundedRect(grown, radius, radius);
    context.setClipPath(outline, Qt::IntersectClip);
    context.strokePath(outline, QPen(QColor::fromRgbF(0, 0, 0, 0.55), 2.0));
    context.restore();
    context.restore();
}

QVariantList TCardTheme::GetGradients() const {
    return GetProperty(QStringLiteral("gradients")).toList();
}

// Colours are written as rect strings, "{{r, g}, {b, a}}", with x, y, width and height giving red,
// green, blue and alpha. A missing key gives 0 for every component.
ThemeGradient TCardTheme::GradientForDictionary(const QVariantMap& dictionary) {
    const auto colour = [&](const QString& key) {
        const QRectF r = NSRectFromString(dictionary.value(key).toString());
        return ColorUtilities::colorWithRedGreenBlueAlpha(r.x(), r.y(), r.width(), r.height());
    };
    return {colour(QStringLiteral("startColor")), colour(QStringLiteral("endColor")),
            NSPointFromString(dictionary.value(QStringLiteral("startPoint")).toString()),
            NSPointFromString(dictionary.value(QStringLiteral("endPoint")).toString())};
}

// Active selections are twice as opaque. Style 0 widens the rect by 4 on each side; style 1 widens
// it by 1 and outlines it in the same colour; any other style draws nothing.
void TCardTheme::DrawSelection(QPainter& context, const QRectF& rect, bool active, qint32 style) {
    const QColor colour = QColor::fromRgbF(0, 0, 0, active ? 0.15f : 0.075f);
    if (style == 0) {
        context.fillRect(rect.adjusted(-4, 0, 4, 0), colour);
    } else if (style == 1) {
        const QRectF wide = rect.adjusted(-1, 0, 1, 0);
        context.fillRect(wide, colour);
        context.save();
        context.setPen(QPen(colour, 1.0));
        context.setBrush(Qt::NoBrush);
        context.drawRect(wide);
        context.restore();
    }
}

void TCardTheme::DrawDraggingDestinationFeedback(QPainter& context, const QRectF& rect, bool active) {
    context.save();
    context.setRenderHint(QPainter::Antialiasing);
    context.fillPath(CGUtilities::CGPathCreateRoundedRect(rect.adjusted(4, 0, -4, 0), 8, 8),
                     QColor::fromRgbF(0, 0, 0, active ? 0.2f : 0.1f));
    context.restore();
}

QImage TCardTheme::GetStandardWindowButtonImage(qint32 kind) {
    static const QString keys[] = {QStringLiteral("windowButtonCloseImage"),
                                   QStringLiteral("windowButtonMiniaturizeImage"),
                                   QStringLiteral("windowButtonZoomImage")};
    // kind indexes keys: 0 close, 1 miniaturize, 2 zoom. Any other value gives a null image.
    if (kind < 0 || kind > 2) return {};
    // Made once per theme: every card window of the theme shares the picture.
    const QString templateKey = keys[kind] + QStringLiteral(".template");
    const auto cached = m_images.constFind(templateKey);
    if (cached != m_images.constEnd()) return *cached;
    QImage image;
    if (ContainsProperty(keys[kind])) {
        try {
            image = GetImage(keys[kind]);
        } catch (const CocoaUtilities::Exception& error) {
            Diagnostics::warning(QString::fromUtf8(error.what()));
        }
    }
    // A theme image that fails to load falls back to the drawn glyph. Either way the result is
    // marked as a template.
    if (image.isNull())
        image = templateGlyph(kind);
    else
        image.setText(ImageUtilities::kTemplateKey, QStringLiteral("1"));
    m_images.insert(templateKey, image);
    return image;
}

// Reads the first four numbers as x, y, width and height: "{{1, 2}, {3, 4}}" gives (1, 2, 3, 4),
// and an empty string gives a zero rect.
QRectF NSRectFromString(const QString& text) {
    const QList<double> n = numbersIn(text, 4);
    return {n[0], n[1], n[2], n[3]};
}

// Reads the first two numbers as x and y; each missing one reads as 0.
QPointF NSPointFromString(const QString& text) {
    const QList<double> n = numbersIn(text, 2);
    return {n[0], n[1]};
}

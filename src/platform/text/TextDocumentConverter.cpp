#include "platform/text/TextDocumentConverter.h"

#include "platform/PngWriter.h"

#include <QFileInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

// Attributes Qt cannot show, kept on the formats.
enum Property {
    // The ids sit above QTextFormat::UserProperty, and each following enumerator is one more than
    // the one before.
    FontName = QTextFormat::UserProperty + 0x4A00,
    FontBold,
    FontItalic,
    Underline,
    BaselineOffset,
    Superscript,
    Foreground,
    Background,
    AttachmentName,
    AttachmentData,
    AttachmentFolder,
    LineSpacing,
};

// The exact colour and the colour space it was stored in.
QVariant colorVariant(const ATSURGBAlphaColor& c, const QByteArray& space) {
    // The layout is red, green, blue and alpha as doubles, then the colour space; colorFromVariant
    // accepts exactly five items in this order.
    return QVariantList{double(c.red), double(c.green), double(c.blue), double(c.alpha), space};
}

std::optional<ATSURGBAlphaColor> colorFromVariant(const QVariant& v, QByteArray* space) {
    const QVariantList l = v.toList();
    // An unset property gives an empty list, so a format without an exact colour returns nothing
    // here.
    if (l.size() != 5) return std::nullopt;
    *space = l[4].toByteArray();
    return ATSURGBAlphaColor{float(l[0].toDouble()), float(l[1].toDouble()), float(l[2].toDouble()),
                             float(l[3].toDouble())};
}

QColor toQColor(const ATSURGBAlphaColor& c) {
    // Components are clamped to 0..1, so a red of 1.2 shows as 1.0. attributes() compares toQColor
    // of the stored colour with the brush, so both sides pass through this same clamp.
    auto f = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
    return QColor::fromRgbF(f(c.red), f(c.green), f(c.blue), f(c.alpha));
}

// A font name as Qt shows it: a PostScript name "Family-Style" gives the family and the style's traits.
struct QtFont {
    QString family;
    bool bold = false;
    bool italic = false;
};

// "Helvetica-BoldOblique" gives family "Helvetica", bold and italic. A name with a space, a dash
// at index 0 or no dash at all (lastIndexOf gives -1) is kept whole with no traits.
QtFont qtFont(const QString& name) {
    QtFont f{name};
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (name.contains(QLatin1Char(' ')) || dash <= 0) return f;
    const QString style = name.mid(dash + 1);
    f.family = name.left(dash);
    // The match is by substring, so a style such as "SemiBold" also counts as bold.
    f.bold = style.contains(QLatin1String("Bold")) || style.contains(QLatin1String("Black")) ||
             style.contains(QLatin1String("Heavy"));
    f.italic = style.contains(QLatin1String("Italic")) || style.contains(QLatin1String("Oblique"));
    return f;
}

// Qt gets an approximation of each attribute, and the exact values go into the Property ids so
// that attributes() can restore them.
QTextCharFormat charFormat(const TextAttributes& a) {
    QTextCharFormat f;
    if (!a.font.name.isEmpty()) {
        const QtFont q = qtFont(a.font.name);
        f.setFontFamilies(QStringList{q.family});
        // The full name and the requested traits are stored apart from what Qt shows, so that
        // reading back can tell the traits the style suffix implies from those set explicitly.
        f.setProperty(FontName, a.font.name);
        f.setProperty(FontBold, a.font.bold);
        f.setProperty(FontItalic, a.font.italic);
        if (q.bold || a.font.bold) f.setFontWeight(QFont::Bold);
        if (q.italic || a.font.italic) f.setFontItalic(true);
    } else {
        if (a.font.bold) f.setFontWeight(QFont::Bold);
        if (a.font.italic) f.setFontItalic(true);
    }
    // A size of 0 or less leaves the size unset; 2000 becomes 1000 and, with no exact copy kept,
    // reads back as 1000.
    if (a.font.pointSize > 0) f.setFontPointSize(std::clamp(a.font.pointSize, 1.0, 1000.0));
    if (a.underline != UnderlineStyle::None) {
        f.setFontUnderline(true);
        // Qt has underline only on or off, so the style number is kept to restore it.
        f.setProperty(Underline, int(a.underline));
    }
    if (a.strikethrough) f.setFontStrikeOut(true);
    if (a.foregroundColor) {
        f.setForeground(toQColor(*a.foregroundColor));
        f.setProperty(Foreground, colorVariant(*a.foregroundColor, a.foregroundColorSpace));
    }
    if (a.backgroundColor) {
        f.setBackground(toQColor(*a.backgroundColor));
        f.setProperty(Background, colorVariant(*a.backgroundColor, a.backgroundColorSpace));
    }
    if (!a.link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(a.link);
    }
    if (a.superscript != 0) {
        // Qt knows only super and sub, so the signed level is stored; a level of 2 then reads back
        // as 2, not 1.
        f.setVerticalAlignment(a.superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                 : QTextCharFormat::AlignSubScript);
        f.setProperty(Superscript, a.superscript);
    }
    if (a.baselineOffset != 0) f.setProperty(BaselineOffset, a.baselineOffset);
    return f;
}

// What Qt shows is taken as the truth, and a stored value is used only where it is consistent with
// it.
TextAttributes attributes(const QTextCharFormat& f) {
    TextAttributes a;
    const bool qtBold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold;
    const bool qtItalic = f.hasProperty(QTextFormat::FontItalic) && f.fontItalic();
    a.font.bold = qtBold;
    a.font.italic = qtItalic;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) {
        a.font.name = families.first();
        const QString stored = f.property(FontName).toString();
        const QtFont q = qtFont(stored);
        // The stored name counts only while its family is still the one Qt shows; a family changed
        // in the editor wins, and the stored traits are dropped with it.
        if (!stored.isEmpty() && q.family == families.first()) {
            // The font as it was, unless its traits were changed here.
            a.font.name = stored;
            const bool storedBold = f.property(FontBold).toBool();
            const bool storedItalic = f.property(FontItalic).toBool();
            // "Arial-Bold" with FontBold false was shown bold because of its name; Qt still shows
            // bold, which equals true || false, so the stored false is kept and the boldness stays
            // in the name.
            if (qtBold == (q.bold || storedBold)) a.font.bold = storedBold;
            if (qtItalic == (q.italic || storedItalic)) a.font.italic = storedItalic;
        }
    }
    if (f.hasProperty(QTextFormat::FontPointSize)) a.font.pointSize = f.fontPointSize();
    if (f.fontUnderline()) {
        const int stored = f.property(Underline).toInt();
        // A stored value outside Single..Thick, as for an underline added in the editor, gives
        // Single.
        a.underline = stored >= int(UnderlineStyle::Single) && stored <= int(UnderlineStyle::Thick)
                          ? UnderlineStyle(stored)
                          : UnderlineStyle::Single;
    }
    a.strikethrough = f.fontStrikeOut();
    auto color = [&](int brushProperty, int exactProperty,
                     QByteArray* space) -> std::optional<ATSURGBAlphaColor> {
        if (!f.hasProperty(brushProperty)) return std::nullopt;
        const QBrush brush = f.brushProperty(brushProperty);
        // An explicit NoBrush counts as no colour at all.
        if (brush.style() == Qt::NoBrush) return std::nullopt;
        const QColor c = brush.color();
        QByteArray stored;
        // Unchanged since it was read: the exact value, in its own colour space.
        if (auto exact = colorFromVariant(f.property(exactProperty), &stored);
            exact && toQColor(*exact) == c) {
            *space = stored;
            return exact;
        }
        return ATSURGBAlphaColor{float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
    };
    a.foregroundColor = color(QTextFormat::ForegroundBrush, Foreground, &a.foregroundColorSpace);
    a.backgroundColor = color(QTextFormat::BackgroundBrush, Background, &a.backgroundColorSpace);
    if (f.isAnchor() && !f.anchorHref().isEmpty()) a.link = f.anchorHref();
    // A missing property reads as 0, so super- or subscript set in Qt alone reads back as 1 or -1.
    const int stored = f.property(Superscript).toInt();
    switch (f.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        a.superscript = stored > 0 ? stored : 1;
        break;
    case QTextCharFormat::AlignSubScript:
        a.superscript = stored < 0 ? stored : -1;
        break;
    default:
        break;
    }
    a.baselineOffset = f.property(BaselineOffset).toDouble();
    return a;
}

// Only the fields that differ from the defaults are set, so an unchanged ParagraphStyle gives an
// empty block format.
QTextBlockFormat blockFormat(const ParagraphStyle& p) {
    QTextBlockFormat f;
    switch (p.alignment) {
    case TextAlignment::Natural:
        break;
    case TextAlignment::Left:
        // AlignAbsolute keeps left on the left even in a right-to-left paragraph. Natural sets
        // nothing, so the layout direction decides.
        f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case TextAlignment::Right:
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case TextAlignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case TextAlignment::Justified:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    if (p.headIndent != 0) f.setLeftMargin(p.headIndent);
    if (p.firstLineHeadIndent != p.headIndent) f.setTextIndent(p.firstLineHeadIndent - p.headIndent);
    if (p.tailIndent != 0) f.setRightMargin(p.tailIndent);
    if (p.lineHeightMultiple > 0) {
        // A multiple of 1.5 is stored as 150 percent. Qt holds one line height, so any line
        // spacing alongside it lives only in the LineSpacing property.
        f.setLineHeight(p.lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
        if (p.lineSpacing != 0) f.setProperty(LineSpacing, p.lineSpacing);
    } else if (p.lineSpacing != 0) {
        f.setLineHeight(p.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    if (p.paragraphSpacingBefore != 0) f.setTopMargin(p.paragraphSpacingBefore);
    if (p.paragraphSpacing != 0) f.setBottomMargin(p.paragraphSpacing);
    if (!p.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (const TabStop& t : p.tabStops) {
            switch (t.kind) {
            case TabStop::Kind::Left:
                tabs.append(QTextOption::Tab(t.location, QTextOption::LeftTab));
                break;
            case TabStop::Kind::Center:
                tabs.append(QTextOption::Tab(t.location, QTextOption::CenterTab));
                break;
            case TabStop::Kind::Right:
                tabs.append(QTextOption::Tab(t.location, QTextOption::RightTab));
                break;
            case TabStop::Kind::Decimal:
                // Decimal tabs align on '.'; paragraphStyle maps any delimiter tab back to
                // Decimal, whatever its delimiter.
                tabs.append(QTextOption::Tab(t.location, QTextOption::DelimiterTab, QLatin1Char('.')));
                break;
            }
        }
        f.setTabPositions(tabs);
    }
    if (p.writingDirection == WritingDirection::LeftToRight) f.setLayoutDirection(Qt::LeftToRight);
    if (p.writingDirection == WritingDirection::RightToLeft) f.setLayoutDirection(Qt::RightToLeft);
    return f;
}

ParagraphStyle paragraphStyle(const QTextBlockFormat& f) {
    ParagraphStyle p;
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        // Justify is tested first, then centre, right and left. Without an alignment property the
        // style keeps its default alignment.
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignJustify)
            p.alignment = TextAlignment::Justified;
        else if (a & Qt::AlignHCenter)
            p.alignment = TextAlignment::Center;
        else if (a & (Qt::AlignRight | Qt::AlignTrailing))
            p.alignment = TextAlignment::Right;
        else if (a & (Qt::AlignLeft | Qt::AlignLeading))
            p.alignment = TextAlignment::Left;
    }
    p.headIndent = f.leftMargin();
    p.firstLineHeadIndent = f.leftMargin() + f.textIndent();
    p.tailIndent = f.rightMargin();
    // A multiple of 1.0 is kept too: it was set, unlike the natural line height.
    if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        p.lineHeightMultiple = f.lineHeight() / 100.0;
    if (f.lineHeightType() == QTextBlockFormat::LineDistanceHeight) p.lineSpacing = f.lineHeight();
    // The stored spacing overrides any LineDistanceHeight value; it is only set together with a
    // proportional height.
    if (f.hasProperty(LineSpacing)) p.lineSpacing = f.property(LineSpacing).toDouble();
    p.paragraphSpacingBefore = f.topMargin();
    p.paragraphSpacing = f.bottomMargin();
    for (const QTextOption::Tab& t : f.tabPositions()) {
        TabStop stop{t.position, TabStop::Kind::Left};
        if (t.type == QTextOption::CenterTab)
            stop.kind = TabStop::Kind::Center;
        else if (t.type == QTextOption::RightTab)
            stop.kind = TabStop::Kind::Right;
        else if (t.type == QTextOption::DelimiterTab)
            stop.kind = TabStop::Kind::Decimal;
        p.tabStops.append(stop);
    }
    if (f.hasProperty(QTextFormat::LayoutDirection)) {
        if (f.layoutDirection() == Qt::LeftToRight)
            p.writingDirection = WritingDirection::LeftToRight;
        else if (f.layoutDirection() == Qt::RightToLeft)
            p.writingDirection = WritingDirection::RightToLeft;
    }
    return p;
}

} // namespace

namespace TextDocumentConverter {

namespace {

// Writes the text at the cursor, which stands in an empty document.
void write(const AttributedString& text, QTextDocument* document, QTextCursor& cursor) {
    const QString& s = text.string();
    bool first = true;
    // The document already holds one empty block, so the first paragraph's format is set on that
    // block. Later paragraphs get theirs from insertBlock when their newline is reached.
    bool paragraphStart = true;
    int attachmentNumber = 0;
    for (const AttributeRun& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        const QTextCharFormat format = charFormat(a);
        qsizetype pos = run.start;
        const qsizetype end = run.start + run.length;
        while (pos < end) {
            if (paragraphStart) {
                if (first) cursor.setBlockFormat(blockFormat(a.paragraphStyle));
                first = false;
                paragraphStart = false;
            }
            // Each position of an attachment run becomes one image and advances pos by one
            // character.
            if (a.attachment) {
                const TextAttachment& attachment = *a.attachment;
                QTextImageFormat image;
                image.merge(format);
                // The counter makes each URL distinct, and the name is percent-encoded, for
                // example "attachment:3/my%20file.png".
                const QUrl url(QStringLiteral("attachment:%1/%2")
                                   .arg(++attachmentNumber)
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(attachment.fileName))));
                image.setName(url.toString());
                image.setProperty(AttachmentName, attachment.fileName);
                image.setProperty(AttachmentData, attachment.data);
                if (attachment.isFolder) image.setProperty(AttachmentFolder, true);
                // Only data that QImage can decode gets a resource and a size; any other
                // attachment is inserted without a picture.
                const QImage picture = QImage::fromData(attachment.data);
                if (!picture.isNull()) {
                    document->addResource(QTextDocument::ImageResource, url, picture);
                    image.setWidth(picture.width());
                    image.setHeight(picture.height());
                }
                cursor.insertImage(image);
                ++pos;
                continue;
            }
            // Searched within the run only: a long paragraph of many runs stays linear.
            const qsizetype found = QStringView(s).sliced(pos, end - pos).indexOf(QLatin1Char('\n'));
            const qsizetype nl = found < 0 ? -1 : pos + found;
            if (nl < 0 || nl >= end) {
                cursor.insertText(s.mid(pos, end - pos), format);
                pos = end;
            } else {
                if (nl > pos) cursor.insertText(s.mid(pos, nl - pos), format);
                // The next paragraph's style: the style at its first character.
                const ParagraphStyle& next =
                    nl + 1 < s.size() ? text.attributesAt(nl + 1).paragraphStyle : a.paragraphStyle;
                cursor.insertBlock(blockFormat(next), format);
                pos = nl + 1;
            }
        }
    }
}

} // namespace

// The whole write is one edit block, and so a single undo step.
void toDocument(const AttributedString& text, QTextDocument* document) {
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    write(text, document, cursor);
    cursor.endEditBlock();
}

// The document object is kept, and its content is replaced as one undoable edit. The block and
// character formats are reset so that an empty text leaves no old formats behind.
void replaceDocument(const AttributedString& text, QTextDocument* document) {
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    write(text, document, cursor);
    cursor.endEditBlock();
}

// Each block's paragraph style is applied to every fragment in it, and each fragment's character
// format becomes the attributes of its text.
AttributedString fromDocument(const QTextDocument& document) {
    AttributedString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle paragraph = paragraphStyle(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            TextAttributes a = attributes(format);
            a.paragraphStyle = paragraph;
            const QString text = fragment.text();
            if (!format.isImageFormat()) {
                out.append(text, a);
                continue;
            }
            // One image fragment may hold several replacement characters; each becomes its own
            // attachment built from the same format.
            for (QChar c : text) {
                if (c != QChar::ObjectReplacementCharacter) {
                    out.append(QString(c), a);
                    continue;
                }
                TextAttachment attachment;
                attachment.fileName = format.property(AttachmentName).toString();
                attachment.data = format.property(AttachmentData).toByteArray();
                attachment.isFolder = format.property(AttachmentFolder).toBool();
                // An image with no AttachmentData was not put here by write(). It is rendered from
                // the document's resource and encoded as PNG; "attachment:3/photo.jpg" has the
                // path "3/photo.jpg" and so the name "photo.png".
                if (!format.hasProperty(AttachmentData)) {
                    // An image put in here: keep its picture as PNG.
                    const QString name = format.toImageFormat().name();
                    const QImage picture =
                        document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
                    attachment.data = PngWriter::encode(picture);
                    attachment.fileName =
                        QFileInfo(QUrl(name).path()).completeBaseName() + QStringLiteral(".png");
                }
                out.appendAttachment(attachment, a);
            }
        }
        // A newline is added between blocks but not after the last one, so the text gains no
        // trailing newline. Its character attributes come from the next block and its paragraph
        // style from this one.
        if (block.next().isValid()) {
            TextAttributes a = attributes(block.next().charFormat());
            a.paragraphStyle = paragraph;
            out.append(QStringLiteral("\n"), a);
        }
    }
    return out;
}

TextFont textFont(const QFont& font) {
    TextFont result;
    result.name = font.family();
    // A font sized in pixels reports a point size of -1, which becomes 0, meaning no size;
    // charFormat skips sizes of 0 or less.
    result.pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 0;
    result.bold = font.bold();
    result.italic = font.italic();
    return result;
}

} // namespace TextDocumentConverter

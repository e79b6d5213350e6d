#pragma once

#include <QFont>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Fonts as the stored description {"name": PostScript name, "size": points (a real)}, and as the text
// the preferences show.
namespace FontUtilities {

// The installed family a name stands for: the family itself when installed (in any letter case); for
// the sans-serif faces of the Mac's interface ("Helvetica", "Helvetica Neue", "Lucida Grande",
// "Geneva", ...) the family new rows are drawn in, the desktop's general font, so a row written on a
// Mac and one added beside it look alike; for other Mac families ("Times", "Courier", "Arial", ...) the
// first installed metric-compatible stand-in, so their text keeps its line breaks; empty when none is
// installed.
QString installedFamily(const QString& name);
// Makes those stand-ins Qt's substitutes of the Mac names, so text naming one is drawn in its stand-in.
// Called once at start-up.
void installMacFamilySubstitutes();

// The PostScript name of the face the font is drawn in ("DejaVuSans-Bold"), from the face's name table;
// family and style without spaces when the face has none.
QString postScriptName(const QFont& font);
// {"name": postScriptName, "size"}.
QVariantMap fontInfo(const QFont& font);
// An invalid description: the system font at 12 points. Otherwise the face "name" stands for at
// "size" (12 when missing or not above 0): an installed family (or its stand-in, installedFamily) in
// its regular face, else the face of that PostScript name, else its family (without spaces, or a Mac
// family's stand-in) in the style after the dash; null when no installed font has that name (Qt would
// substitute another) or the description is no dictionary.
std::optional<QFont> fontWithInfo(const QVariant& info);
// "<family> <points>pt", the style after the family unless it is the regular one, the points rounded to the
// nearest whole number, halves to even.
QString nameAndSizeString(const QFont& font);

} // namespace FontUtilities

#pragma once

#include <QFont>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Fonts as the stored description {"name": family, "size": points (a real)}, and as the text the
// preferences show.
namespace FontUtilities {

// The installed family a name stands for: the family itself when installed (in any letter case), else
// the first installed metric-compatible stand-in of a family that files from a Mac name ("Helvetica":
// Liberation Sans or Nimbus Sans, "Times", "Courier", "Lucida Grande", ...), so their text keeps its
// line breaks; empty when none is installed.
QString installedFamily(const QString& name);
// Makes those stand-ins Qt's substitutes of the Mac names, so text naming one is drawn in its stand-in.
// Called once at start-up.
void installMacFamilySubstitutes();

QVariantMap fontInfo(const QFont& font);
// An invalid description: the system font at 12 points. Otherwise the installed family of "name"
// (or its stand-in, installedFamily) at "size" (12 when missing or not above 0); null when no installed
// font has that name (Qt would substitute another) or the description is no dictionary.
std::optional<QFont> fontWithInfo(const QVariant& info);
// "<family> <points>pt", the points rounded to the nearest whole number, halves to even.
QString nameAndSizeString(const QFont& font);

} // namespace FontUtilities

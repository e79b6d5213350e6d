/*
 * Wraps Linux and Qt facilities behind classic Toolbox-style calls: four-character codes, random
 * numbers, version queries, launching URLs and programs, color conversion, icons, raw memory
 * blocks, UTF-16 strings and process lookups. Processes are found by scanning the numeric entries
 * of /proc and reading each one's exe link, comm or environ file, and a ProcessSerialNumber
 * carries only the pid. Memory routines clamp their lengths to a block's size only when ToolboxAll
 * recognises the pointer as one of its own blocks. Most calls report status as a qint32 where 0
 * means success, while GetSystemIcon reports through the shared Err value.
 */
#include "CarbonUtilities.h"

#include "platform/Diagnostics.h"
#include "platform/ImageReading.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <random>
#include <unistd.h>

namespace CarbonUtilities {

namespace {

// Status codes handed back by the routines below; 0 means success throughout.
constexpr qint32 kFileNotFound = -43;
constexpr qint32 kProcessNotFound = -600;
constexpr qint32 kNoSuchIcon = -2580;
constexpr qint32 kLSApplicationNotFound = -10814;

// Builds "/proc/<pid>/<entry>"; an empty entry gives the process directory itself, with a trailing
// slash, which is what the existence checks look for.
QString procPath(qint64 pid, const char* entry) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// Every directory under /proc whose whole name parses as an integer, in the order QDir lists them;
// non-numeric entries such as "self" are skipped.
QList<qint64> runningPids() {
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok) pids << pid;
    }
    return pids;
}

// Takes the leading digits of one dot-separated part of the kernel release, so "6.8.0-45-generic"
// gives 6, 8 and 0 for parts 0 to 2; a missing part or one that starts with a non-digit gives 0.
qint32 kernelVersionPart(int part) {
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    if (part >= parts.size()) return 0;
    QString digits;
    for (QChar c : parts.at(part)) {
        if (!c.isDigit()) break;
        digits += c;
    }
    return digits.toInt();
}

// The text as a URL with a scheme; an invalid URL when it is none.
QUrl openableUrl(const QString& text) {
    const QUrl u(text, QUrl::StrictMode);
    if (text.isEmpty() || !u.isValid() || u.scheme().isEmpty()) return QUrl();
    return u;
}

// True only for pointers ToolboxAll tracks as its own blocks, which is what lets the copy routines
// trust GetPtrSize.
bool validBlock(const void* p) {
    return ToolboxAll::IsPointerValid(p);
}

// An id the kernel can take as one process: wider values would wrap to another pid, 0 or -1.
bool signallablePid(qint64 pid) {
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}

} // namespace

// Packs the first four characters as Latin-1 bytes, the first in the high byte, padding short text
// with zero bytes: "ab" gives 0x61620000 and "" gives 0.
quint32 FCCToInteger(const QString& s) {
    const QByteArray bytes = s.left(4).toLatin1();
    quint32 code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | (i < bytes.size() ? static_cast<quint8>(bytes.at(i)) : 0u);
    return code;
}

quint32 FCC(const QString& s) {
    return FCCToInteger(s);
}

// Always yields four characters, high byte first, including a null character for each zero byte,
// so FCCToString(FCC("ab")) is "ab" followed by two nulls.
QString FCCToString(quint32 code) {
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) s += QChar(static_cast<ushort>((code >> shift) & 0xff));
    return s;
}

// Both bounds are inclusive and may come in either order: (10, 3) draws from 3 to 10.
qint32 GetRandomNumber(qint32 low, qint32 high) {
    std::uniform_int_distribution<qint32> distribution(std::min(low, high), std::max(low, high));
    return distribution(ToolboxAll::RandomEngine());
}

// Surrounding whitespace is ignored; text that is not a whole number gives 0, just as empty text
// does.
double StringToFloat(const QString& s) {
    if (s.isEmpty()) return 0;
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    return ok ? d : 0;
}

// Rounds to the nearest half rather than downward: 2.3 gives 2.5 and 2.2 gives 2.0.
float RoundDown(float x) {
    return std::round(x * 2.0f) / 2.0f;
}

// The comparison is strict, so a tolerance of 0 never reports two values as equal.
bool FloatEquals(double a, double b, double tolerance) {
    return std::abs(a - b) < tolerance;
}

qint32 StringToNumber(const QString& s) {
    return StrN(s);
}

// Only the selectors "sys1", "sys2" and "sys3" are answered, with the kernel's first, second and
// third version parts; any other selector leaves the response untouched.
qint32 Gestalt(quint32 selector, qint32* response) {
    int part = -1;
    if (selector == FCC(QStringLiteral("sys1"))) part = 0;
    if (selector == FCC(QStringLiteral("sys2"))) part = 1;
    if (selector == FCC(QStringLiteral("sys3"))) part = 2;
    if (part < 0) return -5551;
    if (response) *response = kernelVersionPart(part);
    return 0;
}

qint32 MacOSVersion() {
    qint32 minor = 0;
    Gestalt(FCC(QStringLiteral("sys2")), &minor);
    return minor;
}

// The two parts are simply summed, so (6, 8) gives 14.
qint32 MacOSVersion(qint16 a, qint16 b) {
    return static_cast<qint32>(a) + b;
}

// Adds the major and minor kernel parts the same way, so kernel 6.8 yields 14.
qint32 MacOSFullVersion() {
    qint32 major = 0;
    Gestalt(FCC(QStringLiteral("sys1")), &major);
    return major + MacOSVersion();
}

// Text without a scheme returns -1 before anything is launched; the other failure code means the
// desktop could not open a valid URL.
qint32 LSOpenURL(const QString& url) {
    const QUrl u = openableUrl(url);
    if (!u.isValid()) return -1;
    return QDesktopServices::openUrl(u) ? 0 : kLSApplicationNotFound;
}

// Only builds "<application folder>/LoginItems/<name>"; whether such a file exists is never
// checked.
qint32 LSGetLoginItemFSRef(const QString& name, FSRef* ref) {
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) return kFileNotFound;
    if (ref) *ref = FSRef{QDir(folder).filePath(QStringLiteral("LoginItems/") + name)};
    return 0;
}

qint32 LSOpenWithApplication(const FSRef& document, const FSRef& application) {
    if (application.isNull() || !QFileInfo(application.path).isExecutable()) return kLSApplicationNotFound;
    // An absolute path, so the program never reads a name such as "-x" as an option.
    const QString path = QFileInfo(document.path).absoluteFilePath();
    return QProcess::startDetached(application.path, {path}) ? 0 : kLSApplicationNotFound;
}

// Empty text counts as success without starting anything, while text that is not a URL with a
// scheme gives -1 before the application is checked.
qint32 LSOpenURLWithApplication(const QString& url, const FSRef& application) {
    if (url.isEmpty()) return 0;
    // Only a URL goes to the program: it begins with its scheme, never with an option's "-".
    const QUrl u = openableUrl(url);
    if (!u.isValid()) return -1;
    if (application.isNull() || !QFileInfo(application.path).isExecutable()) return kLSApplicationNotFound;
    return QProcess::startDetached(application.path, {u.toString(QUrl::FullyEncoded)})
               ? 0
               : kLSApplicationNotFound;
}

// Maps 16-bit channels onto 0 to 1, so 65535 becomes 1.0 and 32768 about 0.5; alpha is always
// opaque.
ATSURGBAlphaColor RGBColorToATSUColor(const RGBColor& c) {
    return ATSURGBAlphaColor{c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, 1.0f};
}

RGBColor ATSUColorToRGBColor(const ATSURGBAlphaColor& c) {
    // Out-of-range floats are clamped and the product truncated, so 0.5 becomes 32767 rather than
    // 32768.
    auto scale = [](float v) { return static_cast<quint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    return RGBColor{scale(c.red), scale(c.green), scale(c.blue)};
}

bool CompareRGBColor(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Sizes are truncated, and a value reads in megabytes only once it exceeds 1024 kilobytes: 5000000
// bytes gives 4882 kilobytes and so "4M", while 1048576 bytes stays "1024k".
QString GetMemoryString(qint32 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QLatin1Char('b');
    const qint32 kilo = bytes / 1024;
    if (kilo > 1024) return QString::number(kilo / 1024) + QLatin1Char('M');
    return QString::number(kilo) + QLatin1Char('k');
}

void WriteLog(const QString& s) {
    Diagnostics::line(s);
}

QIcon GetSystemIcon(quint32 type) {
    static const QHash<QString, QString> names{
        {QStringLiteral("fldr"), QStringLiteral("folder")},
        {QStringLiteral("trsh"), QStringLiteral("user-trash")},
        {QStringLiteral("docu"), QStringLiteral("text-x-generic")},
        {QStringLiteral("APPL"), QStringLiteral("application-x-executable")},
        {QStringLiteral("hdsk"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("caut"), QStringLiteral("dialog-warning")},
        {QStringLiteral("note"), QStringLiteral("dialog-information")},
        {QStringLiteral("stop"), QStringLiteral("dialog-error")},
        {QStringLiteral("ilht"), QStringLiteral("text-html")},
        {QStringLiteral("ilma"), QStringLiteral("internet-mail")},
    };
    // The type is turned back into its four characters to find a freedesktop icon name; an unknown
    // type sets Err and yields a null icon.
    const QString name = names.value(FCCToString(type));
    if (name.isEmpty()) {
        Err = kNoSuchIcon;
        return QIcon();
    }
    Err = 0;
    // The desktop's icon theme first, then the program's own drawing of that name where it has one.
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull()) return themed;
    const QIcon bundled = LoadIconFromResource(name + QStringLiteral(".png"), QStringLiteral("icons"));
    // When neither source has the icon, the null themed icon is returned while Err stays 0.
    return bundled.isNull() ? themed : bundled;
}

QIcon RetainIconRef(const QIcon& icon) {
    return icon;
}

QIcon LoadIconRef(const FSRef& file) {
    return LoadIconRef(file.path);
}

QIcon LoadIconRef(const QString& path) {
    const QImage image = ImageReading::fromFile(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon LoadIconFromResource(const QString& name) {
    return LoadIconRef(CFUtilities::CFBundleGetResourcePath(name));
}

QIcon LoadIconFromResource(const QString& name, const QString& folder) {
    return LoadIconRef(CFUtilities::CFBundleGetResourcePath(folder + QLatin1Char('/') + name));
}

QIcon RegisterIconRef(quint32, quint32, const QString& name, const QString& folder) {
    return LoadIconFromResource(name, folder);
}

void ReleasePtr(void*& p) {
    ToolboxAll::ReleasePtr(p);
}

void ReleaseHandle(void*& h) {
    ToolboxAll::ReleasePtr(h);
}

bool IsPointerAllocated(const void* p) {
    return validBlock(p);
}

// Unlike IsPointerAllocated, any non-null pointer counts here, whether or not ToolboxAll allocated
// it.
bool IsObjectValid(const void* p) {
    return p != nullptr;
}

void* NewPtrCopy(const void* src, qint64 len) {
    // Lengths must fit the 32-bit size NewPtr takes; a null source or a negative or larger length
    // yields null.
    if (!src || len < 0 || len > 0xffffffffLL) return nullptr;
    void* p = ToolboxAll::NewPtr(static_cast<quint32>(len));
    BlockMove(src, p, len);
    return p;
}

void* CloneObject(const void* p) {
    // Only a recognised block can be cloned, since its size comes from GetPtrSize; any other
    // pointer gives null.
    return validBlock(p) ? NewPtrCopy(p, ToolboxAll::GetPtrSize(p)) : nullptr;
}

void* CopyPointer(const void* p) {
    return CloneObject(p);
}

void* NewPtrCopyRange(const void* base, qint64 offset, qint64 length) {
    if (!base || offset < 0) return nullptr;
    // For a recognised block the length is cut to what lies past the offset: a 10-byte block,
    // offset 4 and length 100 copy 6 bytes, while an offset past the end makes the length negative
    // and yields null.
    if (validBlock(base)) length = std::min(length, ToolboxAll::GetPtrSize(base) - offset);
    if (length < 0) return nullptr;
    return NewPtrCopy(static_cast<const char*>(base) + offset, length);
}

void WriteByteRange(void* dst, const void* src, qint64 offset, qint64 len) {
    if (!dst || !src || len <= 0) return;
    // Offsets of 0 and 1 both mean the first byte, while 2 and above are byte offsets from the
    // start; the same rule holds in CopyByteRange.
    const qint64 start = offset <= 1 ? 0 : offset;
    // Only recognised destination blocks have the length cut to the space left after the start.
    if (validBlock(dst)) len = std::min(len, ToolboxAll::GetPtrSize(dst) - start);
    BlockMove(src, static_cast<char*>(dst) + start, len);
}

void CopyByteRange(const void* src, qint64 offset, qint64 len, void* dst) {
    if (!dst || !src || len <= 0) return;
    const qint64 start = offset <= 1 ? 0 : offset;
    if (validBlock(src)) len = std::min(len, ToolboxAll::GetPtrSize(src) - start);
    BlockMove(static_cast<const char*>(src) + start, dst, len);
}

void SwapPointer(void*& p, qint64 len) {
    // A null pointer or a recognised block is left as it is; any other pointer is replaced by a
    // new block holding len bytes copied from it.
    if (!p || validBlock(p)) return;
    p = NewPtrCopy(p, len);
}

std::u16string UStr(const QString& s) {
    return s.toStdU16String();
}

std::u16string CreateUnicodeString(const QString& s) {
    return s.toStdU16String();
}

std::u16string CreateUnicodeStringP(const QByteArray& s, quint32 encoding) {
    // Only the Latin-1 and ASCII codes decode byte by byte; every other code, MacRoman included,
    // is read as UTF-8.
    const bool latin = encoding == CFUtilities::kCFStringEncodingISOLatin1 ||
                       encoding == CFUtilities::kCFStringEncodingASCII;
    return (latin ? QString::fromLatin1(s) : QString::fromUtf8(s)).toStdU16String();
}

QString UStrP(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

QString UnicodeStringToPascal(const std::u16string& s) {
    return UStrP(s);
}

bool FindProcessWithBundle(const FSRef& bundle, ProcessSerialNumber* psn) {
    if (bundle.isNull()) return false;
    // The bundle may be the executable itself or a folder holding it: a process matches when its
    // exe link equals the canonical path or lies beneath it, and the first match in /proc order
    // wins.
    const QString wanted = QFileInfo(bundle.path).canonicalFilePath();
    if (wanted.isEmpty()) return false; // a missing path would match every executable under "/"
    for (qint64 pid : runningPids()) {
        const QString exe = QFileInfo(procPath(pid, "exe")).symLinkTarget();
        if (!exe.isEmpty() && (exe == wanted || exe.startsWith(wanted + QLatin1Char('/')))) {
            if (psn) psn->pid = pid;
            return true;
        }
    }
    return false;
}

// Matches the trimmed contents of each process's comm file exactly; processes whose file cannot be
// opened are skipped.
bool FindProcessWithName(const QString& name, ProcessSerialNumber* psn) {
    for (qint64 pid : runningPids()) {
        QFile comm(procPath(pid, "comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        if (QString::fromUtf8(comm.readAll()).trimmed() == name) {
            if (psn) psn->pid = pid;
            return true;
        }
    }
    return false;
}

ProcessSerialNumber FindProcessWithPID(qint64 pid) {
    // A pid with no /proc directory gives an empty serial number rather than one carrying the pid.
    return pid > 0 && QFileInfo::exists(procPath(pid, "")) ? ProcessSerialNumber{pid} : ProcessSerialNumber{};
}

ProcessSerialNumber GetCurrentProcess() {
    return ProcessSerialNumber{static_cast<qint64>(::getpid())};
}

bool CompareProcess(const ProcessSerialNumber& a, const ProcessSerialNumber& b) {
    // A pid of 0 never matches, so two empty serial numbers do not compare equal.
    return a.pid != 0 && a == b;
}

bool ProcessIsFront(const ProcessSerialNumber& psn) {
    // Only this process can be reported as front, and only in a GUI application that Qt reports as
    // active.
    return CompareProcess(psn, GetCurrentProcess()) &&
           qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool ProcessIsRunning(const ProcessSerialNumber& psn) {
    return psn.pid > 0 && QFileInfo::exists(procPath(psn.pid, ""));
}

bool ProcessIsBackground(const ProcessSerialNumber& psn) {
    // A process counts as background when its environment has neither DISPLAY nor WAYLAND_DISPLAY;
    // an environment that cannot be read gives false.
    QFile environ(procPath(psn.pid, "environ"));
    if (psn.pid <= 0 || !environ.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& entry : environ.readAll().split('\0'))
        if (entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=")) return false;
    return true;
}

bool ProcessIsHidden(const ProcessSerialNumber& psn) {
    if (!CompareProcess(psn, GetCurrentProcess()) ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // True when no top-level window is visible, including when there are no windows at all.
    return std::none_of(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
}

qint32 QuitProcess(const ProcessSerialNumber& psn) {
    // Sends SIGTERM, which asks the process to end without forcing it; any failure of kill,
    // including lack of permission, is reported as process not found.
    if (!signallablePid(psn.pid) || ::kill(static_cast<pid_t>(psn.pid), SIGTERM) != 0)
        return kProcessNotFound;
    return 0;
}

qint32 ProcessHideOthers(const ProcessSerialNumber&) {
    return -4;
}

QString CopyProcessBundlePath(const ProcessSerialNumber& psn) {
    if (psn.pid <= 0) return QString();
    // The executable's path from the exe link; empty when the link cannot be read.
    return QFileInfo(procPath(psn.pid, "exe")).symLinkTarget();
}

} // namespace CarbonUtilities

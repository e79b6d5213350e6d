/*
 * Shows the update portal: an HTML page fetched from the portal address in the preferences, in a
 * small window with "Remind Me Later" and "Done" buttons. scheduleChecks runs showUpdatePortal 3
 * seconds after it is called and then every 8 hours. Each run builds the request with
 * requestWithMode, makes one controller (held in g_shared while its window lives) and starts the
 * fetch. connectionDidFinish keeps only a complete 2xx text/html reply, decodes it by its charset,
 * passes it through sanitisedPage and shows it without focus; any other answer closes the window.
 * Pictures the page names come through pageResource, which answers from a cache or with a
 * placeholder, fetches same-origin pictures once each and redraws the page as each one arrives.
 */
#include "UpdatePortal.h"

#include "model/Globals.h"
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/NetworkModule.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "utilities/Clock.h"
#include "utilities/NetworkReachability.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrlQuery>
#include <functional>

namespace {
// The controller whose window is open. As a QPointer it reads null once that controller is
// destroyed, and windowWillClose clears it earlier; showUpdatePortal makes no second window while
// it is set.
QPointer<TWebPortalWindowController> g_shared;

// A browser whose every resource comes from the given source, never from a file of its own.
class PortalView : public QTextBrowser {
public:
    PortalView(std::function<QVariant(const QUrl&)> source, QWidget* parent)
        : QTextBrowser(parent), m_source(std::move(source)) {}
    // Every resource the view asks for goes to the source, whatever its type; the type argument is
    // not looked at.
    QVariant loadResource(int, const QUrl& name) override { return m_source(name); }

private:
    std::function<QVariant(const QUrl&)> m_source;
};

} // namespace

TWebPortalWindowController::TWebPortalWindowController() {
    // Set first, so sharedController finds this window while its request runs.
    g_shared = this;
    QWidget* window = this->window();
    window->setWindowTitle(NSBundleName());
    window->resize(500, 340);
    window->setStyleSheet(QStringLiteral("background: white;"));
    // Every resource the page names comes through pageResource, so the view never reads a local file.
    m_portalView = new PortalView([this](const QUrl& url) { return pageResource(url); }, window);
    // The view follows no link by itself; the anchorClicked handler below decides what happens.
    m_portalView->setOpenLinks(false);
    m_portalView->setContextMenuPolicy(Qt::NoContextMenu);
    // Links answer to mouse and keyboard, and with no text-selection flag the page's text can't be
    // selected.
    m_portalView->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Only web and mail links leave the page: a served page must not open local files or programs.
    connect(m_portalView, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // A relative link resolves against the page's address, which showPage sets as the
        // document's base URL.
        const QUrl target = m_portalView->document()->baseUrl().resolved(link);
        const QString scheme = target.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto"))
            Workspace::shared().openURL(target);
    });
    auto* later = new QPushButton(QCoreApplication::translate("Portal", "Remind Me Later"), window);
    m_doneButton = new QPushButton(QCoreApplication::translate("Portal", "Done"), window);
    // Return presses Done, which stores the time of this request; Escape and Remind Me Later only
    // close the window.
    m_doneButton->setDefault(true);
    connect(later, &QPushButton::clicked, this, &TWebPortalWindowController::remindLater);
    connect(m_doneButton, &QPushButton::clicked, this, &TWebPortalWindowController::done);
    auto* escape = new QShortcut(QKeySequence::Cancel, window);
    connect(escape, &QShortcut::activated, this, &TWebPortalWindowController::remindLater);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(later);
    buttons->addWidget(m_doneButton);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(m_portalView, 1);
    layout->addLayout(buttons);
}

TWebPortalWindowController::~TWebPortalWindowController() = default;

TWebPortalWindowController* TWebPortalWindowController::sharedController() {
    return g_shared;
}

namespace {

// The update check's request: an invalid one at level 0 or without a portal address.
QUrl updateRequest() {
    // A stored level of 0 turns the checks off: the invalid URL stops both showUpdatePortal and
    // checkForUpdates before any network use.
    if (UserDefaults::standardUserDefaults().integerForKey(kPreferenceKeyPortalLevel) == 0) return QUrl();
    return TWebPortalWindowController::requestWithMode(QStringLiteral("update"), QSize(500, 300));
}

} // namespace

void TWebPortalWindowController::showUpdatePortal() {
    // A check that would send nothing asks the network nothing and makes no window.
    if (!updateRequest().isValid() || sharedController() ||
        NetworkReachability::GetNetworkReachability() == NetworkReachability::kNotReachable)
        return;
    // At most one portal window comes from here: sharedController() was null just above, and the
    // constructor sets it.
    auto* controller = new TWebPortalWindowController;
    // A request that can't be started leaves no empty window on screen.
    if (!controller->checkForUpdates()) controller->window()->close();
}

void TWebPortalWindowController::scheduleChecks(const void* owner) {
    Scheduler& scheduler = Scheduler::shared();
    // The first check runs 3 seconds later, then one every 28800 seconds (8 hours). Each check
    // does nothing while a portal window is open or the network is unreachable.
    scheduler.performAfterDelay(owner, QStringLiteral("showUpdatePortal"), 3.0, [] { showUpdatePortal(); });
    scheduler.scheduleRepeating(owner, QStringLiteral("showUpdatePortalTimer"), 28800.0,
                                [] { showUpdatePortal(); });
}

QUrl TWebPortalWindowController::requestWithMode(const QString& mode, const QSize& size) {
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The address must be absolute: a value without a scheme, such as a bare host and path, is
    // relative and gives an invalid URL.
    QUrl url(defaults.stringForKey(kPreferenceKeyPortalAddress).trimmed());
    if (url.isEmpty() || url.isRelative()) return QUrl();
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/portal/portal.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sender"), NSBundleName().toLower());
    query.addQueryItem(QStringLiteral("mode"), mode);
    // For QSize(500, 300) this sends size=500x300.
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    query.addQueryItem(QStringLiteral("appstore"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("level"),
                       QString::number(defaults.integerForKey(kPreferenceKeyPortalLevel)));
    // The previous request is sent only when stored as a date-time, as whole seconds since the
    // epoch. Only done() stores it, so before the first Done no previousRequest is sent.
    const QVariant previous = defaults.objectForKey(kPreferenceKeyPreviousPortalRequest);
    if (previous.typeId() == QMetaType::QDateTime)
        query.addQueryItem(QStringLiteral("previousRequest"),
                           QString::number(previous.toDateTime().toSecsSinceEpoch()));
    url.setQuery(query);
    return url;
}

namespace {
// The page limit is applied twice: processRequest passes kLargestPage to the session, and
// connectionDidFinish rejects a larger body anyway.
constexpr qint64 kLargestPage = 4 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 20000;
} // namespace

bool TWebPortalWindowController::checkForUpdates() {
    const QUrl request = updateRequest();
    if (!request.isValid()) return false;
    return processRequest(request);
}

bool TWebPortalWindowController::processRequest(const QUrl& url) {
    // The session is made on first use and reset in windowWillClose; pageResource fetches pictures
    // only while it exists.
    if (!m_network) m_network = std::make_unique<NetworkModule::Session>();
    // A portal page is small: a reply growing past the limit is dropped rather than held in memory.
    m_requestRunning =
        m_network->get(url, kTransferTimeoutMs, kLargestPage,
                       [this](const NetworkModule::Reply& reply) { connectionDidFinish(reply); });
    // False when the session didn't start the request; showUpdatePortal then closes the window.
    return m_requestRunning;
}

void TWebPortalWindowController::connectionDidFinish(const NetworkModule::Reply& reply) {
    // A reply that comes when no page request is running, such as after windowWillClose, is
    // ignored.
    if (!m_requestRunning) return;
    m_requestRunning = false;
    const int status = reply.status;
    // A failure with status 0 means no HTTP answer came at all. Only this case is logged; other
    // failures close the window quietly below.
    if (reply.failed && status == 0) {
        Diagnostics::line(QStringLiteral("web portal failed to load with error: ") + reply.url.toString() +
                          QLatin1Char(' ') + reply.error);
        window()->close();
        return;
    }
    const QByteArray& body = reply.body;
    const QString& type = reply.contentType;
    // Only the media type before any ';' counts: "text/html; charset=ISO-8859-1" gives text/html.
    const bool html = type.section(QLatin1Char(';'), 0, 0)
                          .trimmed()
                          .compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0;
    // A page cut short by a dropped connection is not shown either.
    if (reply.failed || status < 200 || status > 299 || !html || body.trimmed().isEmpty() ||
        body.size() > kLargestPage) {
        window()->close();
        return;
    }
    // Decoding uses UTF-8 unless the content type names a charset; for the example above the loop
    // takes ISO-8859-1, with quotes removed. A name the decoder doesn't know falls back to UTF-8.
    QString charset = QStringLiteral("UTF-8");
    for (const QString& part : type.split(QLatin1Char(';')))
        if (part.trimmed().startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            charset = part.trimmed().mid(8).remove(QLatin1Char('"'));
    QStringDecoder decoder(charset.toUtf8().constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    m_pageUrl = reply.url;
    m_page = sanitisedPage(decoder(body));
    showPage();
    m_connectionFinishedLoading = true;
    showUnasked();
}

void TWebPortalWindowController::showPage() {
    QScrollBar* scroller = m_portalView->verticalScrollBar();
    // setHtml resets the scroll position. Keeping it matters because showPage runs again each time
    // a picture arrives.
    const int scrolled = scroller->value();
    // The base URL makes relative links and picture names resolve against the page's own address.
    m_portalView->document()->setBaseUrl(m_pageUrl);
    m_portalView->setHtml(m_page);
    scroller->setValue(scrolled);
}

namespace {

// Only http and https addresses have an origin here, and hosts compare without case. A missing
// port counts as the scheme's default, so an https address without a port matches one that names
// 443.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QString scheme = a.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(scheme == QLatin1String("https") ? 443 : 80) ==
               b.port(scheme == QLatin1String("https") ? 443 : 80);
}

} // namespace

QVariant TWebPortalWindowController::pageResource(const QUrl& url) {
    // Always a picture, never a null one, so the view never falls back to reading the name as a file.
    const QUrl resolved = m_pageUrl.resolved(url).adjusted(QUrl::RemoveFragment);
    // The fragment was dropped before the lookup, so "a.png#x" and "a.png" share one cache entry
    // and one request.
    if (const auto found = m_images.constFind(resolved); found != m_images.cend()) return *found;
    // Each picture is requested at most once, even when it fails, and at most kMaximumImages in
    // all per controller. Pictures from another origin are never fetched.
    if (sameOrigin(resolved, m_pageUrl) && !m_requestedImages.contains(resolved) &&
        m_requestedImages.size() < kMaximumImages) {
        m_requestedImages.insert(resolved);
        if (m_network)
            m_network->get(
                resolved, kTransferTimeoutMs, kLargestImage,
                [this, resolved](const NetworkModule::Reply& reply) { imageDidFinish(resolved, reply); });
    }
    // The placeholder is shown until the real picture arrives, and for good when it never does;
    // imageDidFinish then swaps it in through showPage.
    static const QImage placeholder = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return placeholder;
}

void TWebPortalWindowController::imageDidFinish(const QUrl& url, const NetworkModule::Reply& reply) {
    // Any failure leaves the placeholder in place; the URL stays in m_requestedImages, so it is
    // not asked for again.
    if (reply.failed || reply.status < 200 || reply.status > 299) return;
    QByteArray bytes = reply.body;
    if (bytes.size() > kLargestImage) return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An image larger than any window shows is not decoded.
    const QSize size = reader.size();
    // reader.size() reads only the header, so a 5000x100 picture is refused before its pixels are
    // decoded. A format that can't report its size is refused too.
    if (!size.isValid() || size.width() > 4096 || size.height() > 4096) return;
    const QImage image = reader.read();
    if (image.isNull()) return;
    m_images.insert(url, image);
    // Laying the page out again makes the view ask pageResource anew, and this time it finds the
    // picture.
    showPage();
}

// Text and tags pass through, but comments and <!...> declarations are dropped and any '<' that
// doesn't start a plain tag becomes &lt;. Block and table tags nested past kMaximumBlockNesting or
// kMaximumTableNesting are left out, along with their matching closing tags. Attributes are copied
// as written.
QString TWebPortalWindowController::sanitisedPage(const QString& html) {
    static const QSet<QString> blocks = {
        QStringLiteral("div"),        QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("dl"),
        QStringLiteral("blockquote"), QStringLiteral("li"), QStringLiteral("dd")};
    // Where each table part may stand; elsewhere the view makes a table for it.
    static const QHash<QString, QStringList> tableParts = {
        {QStringLiteral("tr"), {"table", "thead", "tbody", "tfoot", ""}},
        {QStringLiteral("td"), {"tr"}},
        {QStringLiteral("th"), {"tr"}},
        {QStringLiteral("thead"), {"table", ""}},
        {QStringLiteral("tbody"), {"table", ""}},
        {QStringLiteral("tfoot"), {"table", ""}},
        {QStringLiteral("caption"), {"table", ""}}};
    // Only ASCII letters start a name, so "<1" or "< b" become text: "a < b" comes out as "a &lt;
    // b".
    const auto isNameStart = [](QChar c) { return c.isLetter() && c.unicode() < 128; };
    QString out;
    out.reserve(html.size());
    int nested = 0;
    QStringList open;            // table elements open; "" for a table made for a stray part
    QHash<QString, int> dropped; // opening tags left out, by name, whose closing tags go too
    // Counts the tables open now: real ones plus those the view makes around a stray part.
    const auto tableLevels = [&open] { return open.count(QStringLiteral("table")) + open.count(QString()); };
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype start = html.indexOf(QLatin1Char('<'), i);
        if (start < 0) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, start - i);
        // A comment is removed whole, and a comment never closed removes the rest of the page.
        if (html.mid(start, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), start + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        const bool closing = start + 1 < html.size() && html[start + 1] == QLatin1Char('/');
        const qsizetype nameStart = start + (closing ? 2 : 1);
        // A declaration, such as a doctype, is skipped whole below even though its name isn't
        // plain.
        const bool declaration = !closing && nameStart < html.size() && html[nameStart] == QLatin1Char('!');
        qsizetype nameEnd = nameStart;
        while (nameEnd < html.size() && html[nameEnd].unicode() < 128 && html[nameEnd].isLetterOrNumber())
            ++nameEnd;
        // Only a plain name, ended plainly, makes a tag; any other '<' is text (the view reads
        // names more leniently than this would).
        const bool plainName = nameStart < html.size() && isNameStart(html[nameStart]) &&
                               (nameEnd == html.size() || html[nameEnd].isSpace() ||
                                html[nameEnd] == QLatin1Char('/') || html[nameEnd] == QLatin1Char('>'));
        if (!declaration && !plainName) {
            out += QLatin1String("&lt;");
            i = start + 1;
            continue;
        }
        // The tag's end, past quoted attribute values.
        qsizetype end = nameEnd;
        // A '>' inside a quoted value, as in title="a>b", doesn't end the tag.
        QChar quote;
        for (; end < html.size(); ++end) {
            const QChar c = html[end];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        // With no closing '>', the tag runs to the end of the text and the loop ends.
        const QStringView tag = QStringView(html).mid(start, std::min(end + 1, html.size()) - start);
        i = end + 1;
        if (declaration) continue;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const bool isTable = name == QLatin1String("table");
        const bool isPart = tableParts.contains(name);
        // The rows and cells of a table left out go with it; their content stays.
        if (isPart && dropped.value(QStringLiteral("table")) > 0) continue;
        if (closing) {
            // A closing tag whose opening tag was left out is left out too, one closing tag for
            // each dropped opening.
            if (dropped.value(name) > 0) {
                --dropped[name];
                continue;
            }
            if (isTable || isPart) {
                // Closing a table element removes it and everything opened inside it from open, so
                // an unclosed <td> goes with its </tr>.
                const qsizetype at = open.lastIndexOf(name);
                if (at >= 0) open.resize(at);
            } else if (blocks.contains(name) && nested > 0) {
                --nested;
            }
            out += tag;
            continue;
        }
        if (isTable || isPart) {
            qsizetype parent = -1;
            // The nearest open element that may hold this part becomes its parent, and anything
            // opened after it is closed. In <table><tr><td>, a second <td> finds the tr at index
            // 1, cuts open back to table, tr and appends td.
            if (isPart)
                for (qsizetype k = open.size() - 1; k >= 0 && parent < 0; --k)
                    if (tableParts[name].contains(open[k])) parent = k;
            // A stray part, such as a <td> with no table open, counts as a new table: open gets an
            // empty name, then td, and tableLevels() rises by one.
            const bool newTable = isTable || parent < 0;
            // At the limit the element is left out. If it is a table, its parts are skipped by the
            // check above until its </table>.
            if (newTable && tableLevels() >= kMaximumTableNesting) {
                ++dropped[name];
                continue;
            }
            if (parent >= 0)
                open.resize(parent + 1);
            else if (isPart)
                open.append(QString());
            open.append(name);
        } else if (blocks.contains(name)) {
            // Blocks past the limit are left out, but their content is kept.
            if (nested >= kMaximumBlockNesting) {
                ++dropped[name];
                continue;
            }
            ++nested;
        }
        out += tag;
    }
    return out;
}

void TWebPortalWindowController::showUnasked() {
    // Nobody asked for it: it waits beside the cards, never in the way of typing.
    showWindowWithoutFocus();
}

void TWebPortalWindowController::done() {
    // Done records now as the previous request, which requestWithMode sends with the next check.
    UserDefaults::standardUserDefaults().setObjectForKey(Clock::shared().now(),
                                                         kPreferenceKeyPreviousPortalRequest);
    window()->close();
}

void TWebPortalWindowController::remindLater() {
    // Closing stores no time, so the next check sends the same previousRequest as this one did.
    window()->close();
}

void TWebPortalWindowController::windowWillClose() {
    // Requests still running end unanswered.
    m_network.reset();
    // Cleared along with the session, so a later connectionDidFinish does nothing.
    m_requestRunning = false;
    NSManagedWindowController::windowWillClose();
    // Cleared only while this is still the shared controller, so a newer window keeps its place.
    if (g_shared == this) g_shared = nullptr;
}

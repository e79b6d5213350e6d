/*
 * Parses iCalendar text into a libical tree while keeping each property's lines as the file held
 * them, and writes the tree back using those lines for whatever was not changed. read splits the
 * text into unfolded content lines and builds components on a stack. It hands each property line
 * to libical alone, inside a one-line VCALENDAR wrapper; lines libical rejects become placeholder
 * X properties. m_texts maps every property to a FileText shared by all properties of one file
 * line, m_names keeps the spelling of components libical does not recognise, and m_zones caches
 * zones built on demand. Code that changes or frees a property or component must call forget,
 * forgetComponent, removeProperties or removeComponent first, so these maps never point at changed
 * or freed objects.
 */
#include "platform/calendar/ical/ICalendarDocument.h"

#include "platform/calendar/ical/ICalendarRecurrence.h"

#include <vector>

namespace {

// Real calendars nest four deep (VCALENDAR, VEVENT, PARTICIPANT, VLOCATION); libical frees and we
// write components recursively.
constexpr int kMaxDepth = 32;

struct ContentLine {
    QByteArray text;  // unfolded
    QByteArray lines; // as the file held it, folded lines joined by CRLF
};

// Splits the text into content lines: a line that starts with a space or a tab continues the one
// before it (RFC 5545 3.1). Lines may end in CRLF or LF; empty lines are dropped.
std::vector<ContentLine> contentLines(const QByteArray& bytes) {
    std::vector<ContentLine> result;
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Only true right after a kept line, so a folded line never attaches to nothing or across an
    // empty line.
    bool canContinue = false;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(pos, end - pos);
        // When no newline remains, end is the size and pos passes it, so the loop ends after this
        // last line.
        pos = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) {
            canContinue = false;
            continue;
        }
        const bool indented = line[0] == ' ' || line[0] == '\t';
        if (indented && canContinue) {
            // The unfolded text drops only the one leading space or tab; the raw line keeps its
            // indent so writing reproduces the folding.
            result.back().text += QByteArrayView(line).sliced(1);
            result.back().lines += "\r\n" + line;
            continue;
        }
        // An indented line after an empty one stands alone: it is written back after an empty line.
        result.push_back({line, indented ? "\r\n" + line : line});
        canContinue = true;
    }
    return result;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The name of a content line in capitals, or empty when the line does not start with a name
// followed by ";" or ":".
QByteArray lineName(const QByteArray& line) {
    qsizetype i = 0;
    while (i < line.size() && isNameCharacter(line[i])) ++i;
    // Example: "DTSTART;TZID=X:..." gives DTSTART, while ":x", a bare "DTSTART" or "A B:x" give
    // empty, which addLine turns into an unreadable line.
    if (i == 0 || i == line.size() || (line[i] != ';' && line[i] != ':')) return {};
    return line.left(i).toUpper();
}

// The properties libical reads from one content line (several for a list such as EXDATE:a,b);
// none when it reports any error in it.
std::vector<icalproperty*> readProperties(const QByteArray& line) {
    std::vector<icalproperty*> properties;
    // A carriage return inside the line would split it into more lines inside the wrapper, so such
    // a line counts as unreadable.
    if (line.contains('\r')) return properties;
    const QByteArray text = "BEGIN:VCALENDAR\r\n" + line + "\r\nEND:VCALENDAR\r\n";
    icalcomponent* wrapper = icalparser_parse_string(text.constData());
    if (!wrapper) return properties;
    // The result counts only as a bare VCALENDAR with no child component and no X-LIC-ERROR
    // property, libical's mark for errors it recovered from.
    if (icalcomponent_isa(wrapper) == ICAL_VCALENDAR_COMPONENT &&
        !icalcomponent_get_first_component(wrapper, ICAL_ANY_COMPONENT) &&
        !icalcomponent_get_first_property(wrapper, ICAL_XLICERROR_PROPERTY)) {
        // Taking the first property until none is left moves all of them out, so freeing the
        // wrapper does not free them; the caller owns what is returned.
        while (icalproperty* p = icalcomponent_get_first_property(wrapper, ICAL_ANY_PROPERTY)) {
            icalcomponent_remove_property(wrapper, p);
            properties.push_back(p);
        }
    }
    icalcomponent_free(wrapper);
    return properties;
}

bool readsBack(const QByteArray& written) {
    const std::vector<icalproperty*> properties =
        readProperties(QByteArray(written).replace("\r\n ", "").trimmed());
    for (icalproperty* p : properties) icalproperty_free(p);
    return !properties.empty();
}

bool isUnreadableOfKind(icalproperty* p, icalproperty_kind kind) {
    // Matches the placeholders addLine makes: an unparsable DTSTART line is an X property named
    // DTSTART, compared without case.
    if (icalproperty_isa(p) != ICAL_X_PROPERTY) return false;
    const char* name = icalproperty_get_x_name(p);
    const char* kindName = icalproperty_kind_to_string(kind);
    return name && kindName && qstricmp(name, kindName) == 0;
}

} // namespace

ICalendarDocument::ICalendarDocument(icalcomponent* root) : m_root(root) {}

ICalendarDocument::~ICalendarDocument() {
    // Null entries cached by timezone are skipped; the other zones are freed with the document.
    for (const auto& [tzid, zone] : m_zones) {
        if (zone) icaltimezone_free(zone, 1);
    }
    if (m_root) icalcomponent_free(m_root);
}

std::unique_ptr<ICalendarDocument> ICalendarDocument::read(const QByteArray& text, QString* reason) {
    // libical takes C strings, which end at a NUL, so text past one would be lost without notice.
    if (text.contains('\0')) {
        *reason = QStringLiteral("NUL character in the text");
        return nullptr;
    }
    // The root stays null until the outer VCALENDAR closes, so m_root also marks that the calendar
    // has ended.
    std::unique_ptr<ICalendarDocument> document(new ICalendarDocument(nullptr));
    struct Open {
        icalcomponent* component; // not yet in its parent
        QByteArray name;
    };
    std::vector<Open> open;
    // Components on the stack are attached to no parent yet, so each is freed here; finished inner
    // ones already sit inside an open one and go with it.
    auto fail = [&](const QString& why) {
        for (const Open& o : open) icalcomponent_free(o.component);
        *reason = why;
        return nullptr;
    };
    for (const ContentLine& line : contentLines(text)) {
        // Once the outer VCALENDAR has closed, any further non-empty line, a second calendar
        // included, fails.
        if (document->m_root) return fail(QStringLiteral("text after the end of the calendar"));
        const QByteArray name = lineName(line.text);
        if (name == "BEGIN" || name == "END") {
            // The component name is what follows the first colon, trimmed; parameters on BEGIN or
            // END play no part.
            const QByteArray value = line.text.mid(line.text.indexOf(':') + 1).trimmed();
            if (name == "BEGIN") {
                // The outermost BEGIN must be VCALENDAR in any case of letters; inner ones may
                // name anything.
                if (open.empty() && value.toUpper() != "VCALENDAR")
                    return fail(QStringLiteral("no VCALENDAR"));
                if (value.isEmpty()) return fail(QStringLiteral("BEGIN without a name"));
                // At most kMaxDepth components are open at once, which bounds the recursion of
                // write and of freeing.
                if (open.size() >= kMaxDepth) return fail(QStringLiteral("components nested too deeply"));
                // The file's spelling is kept for matching END and, for unrecognised kinds, for
                // writing back.
                open.push_back({document->newComponent(value), value});
                continue;
            }
            // END must name the innermost open component, without regard to case: BEGIN:VEVENT
            // followed by END:VTODO fails.
            if (open.empty() || value.compare(open.back().name, Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("END:%1 does not close the component that is open")
                                .arg(QString::fromUtf8(value)));
            const Open closed = open.back();
            open.pop_back();
            // Added when complete: libical reads a VTIMEZONE's TZID when it is added.
            if (open.empty())
                document->m_root = closed.component;
            else
                icalcomponent_add_component(open.back().component, closed.component);
            continue;
        }
        // A property line before BEGIN:VCALENDAR has no component to go to.
        if (open.empty()) return fail(QStringLiteral("text outside the calendar"));
        document->addLine(open.back().component, name, line.text, line.lines);
    }
    // No root means either no BEGIN at all, as for empty text, or a calendar whose END never came.
    if (!document->m_root)
        return fail(open.empty() ? QStringLiteral("not iCalendar data")
                                 : QStringLiteral("the calendar does not end"));
    return document;
}

icalcomponent* ICalendarDocument::newComponent(const QByteArray& name) {
    const QByteArray upper = name.toUpper();
    // For a name libical does not recognise, or one of the listed kinds, an X component is made
    // under the capitalised name and the file's spelling goes into m_names, so vlocation is
    // written back as vlocation.
    const icalcomponent_kind kind = icalcomponent_string_to_kind(upper.constData());
    switch (kind) {
    case ICAL_NO_COMPONENT:
    case ICAL_ANY_COMPONENT:
    case ICAL_XROOT_COMPONENT:
    case ICAL_X_COMPONENT:
    case ICAL_XLICINVALID_COMPONENT:
    case ICAL_XLICMIMEPART_COMPONENT:
        break;
    default:
        return icalcomponent_new(kind);
    }
    icalcomponent* component = icalcomponent_new_x(upper.constData());
    m_names[component] = name;
    return component;
}

void ICalendarDocument::addLine(icalcomponent* component, const QByteArray& name, const QByteArray& line,
                                const QByteArray& fileLines) {
    // One FileText is shared by every property this line yields, so the line is written once and a
    // change to any of them reaches all.
    auto text = std::make_shared<FileText>(FileText{fileLines});
    std::vector<icalproperty*> properties;
    if (!name.isEmpty()) properties = readProperties(line);
    // A line without a name, or one libical rejects, becomes an X property named as the line, or
    // X- without a name, with an empty value; only its file text carries the content.
    if (properties.empty()) {
        icalproperty* unreadable = icalproperty_new(ICAL_X_PROPERTY);
        icalproperty_set_x_name(unreadable, name.isEmpty() ? "X-" : name.constData());
        icalproperty_set_value(unreadable, icalvalue_new_x(""));
        properties.push_back(unreadable);
    }
    for (icalproperty* p : properties) {
        icalcomponent_add_property(component, p);
        m_texts[p] = text;
    }
}

QByteArray ICalendarDocument::text(QString* error) const {
    QByteArray out;
    QByteArray unreadable;
    std::unordered_set<const FileText*> written;
    // The written set makes a line that yielded several properties appear once, at its first
    // property.
    if (m_root) write(m_root, out, written, &unreadable);
    // Any property libical wrote that it cannot read back empties the whole result, so the text is
    // either all readable or nothing.
    if (unreadable.isEmpty()) return out;
    if (error)
        *error = QStringLiteral("libical cannot read what it writes: %1").arg(QString::fromUtf8(unreadable));
    return {};
}

void ICalendarDocument::write(icalcomponent* component, QByteArray& out,
                              std::unordered_set<const FileText*>& written, QByteArray* unreadable) const {
    QByteArray name;
    if (icalcomponent_isa(component) == ICAL_X_COMPONENT) {
        auto known = m_names.find(component);
        // An X component not made by newComponent has no kept name and is written as X-UNNAMED.
        name = known != m_names.end() ? known->second : QByteArray("X-UNNAMED");
    } else {
        name = icalcomponent_kind_to_string(icalcomponent_isa(component));
    }
    out += "BEGIN:" + name + "\r\n";
    // All properties are written before all child components, whatever order the file had.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        auto text = m_texts.find(p);
        // Kept text is used only while none of the line's properties changed; its lines carry no
        // final CRLF, so one is added.
        if (text != m_texts.end() && text->second->whole) {
            if (written.insert(text->second.get()).second) out += text->second->lines + "\r\n";
            continue;
        }
        // libical's string is already folded and ends in CRLF; the buffer belongs to the caller
        // and is freed right after copying.
        char* s = icalproperty_as_ical_string_r(p);
        const QByteArray line(s);
        icalmemory_free_buffer(s);
        // Only the first property that fails to read back is recorded, and text reports that one.
        if (unreadable->isEmpty() && !readsBack(line)) *unreadable = line.trimmed();
        out += line;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        write(c, out, written, unreadable);
    out += "END:" + name + "\r\n";
}

icaltimezone* ICalendarDocument::timezone(const char* tzid) const {
    const QByteArray id(tzid);
    auto known = m_zones.find(id);
    if (known != m_zones.end()) return known->second;
    icaltimezone* zone = nullptr;
    // Only VTIMEZONEs directly under the root are searched, and the loop ends at the first one
    // that yields a zone.
    for (icalcomponent* c = icalcomponent_get_first_component(m_root, ICAL_VTIMEZONE_COMPONENT); c && !zone;
         c = icalcomponent_get_next_component(m_root, ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
        if (!p || id != icalproperty_get_tzid(p)) continue;
        icalcomponent* bounded = ICalendarRecurrence::boundedTimezone(c);
        // When the matching VTIMEZONE keeps no observance, the search stops and null is cached for
        // the TZID.
        if (!bounded) break;
        zone = icaltimezone_new();
        // On failure the zone and the copy are both freed and the search goes on to a later
        // VTIMEZONE with the same TZID.
        if (!icaltimezone_set_component(zone, bounded)) {
            icaltimezone_free(zone, 1);
            icalcomponent_free(bounded);
            zone = nullptr;
        }
    }
    // Null results are cached too, so a missing or dropped zone is not searched for again; cached
    // zones live until the document is destroyed.
    m_zones[id] = zone;
    return zone;
}

bool ICalendarDocument::hasProperty(icalcomponent* component, icalproperty_kind kind) const {
    if (icalcomponent_get_first_property(component, kind)) return true;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        if (isUnreadableOfKind(p, kind)) return true;
    }
    return false;
}

void ICalendarDocument::removeProperties(icalcomponent* component, icalproperty_kind kind) {
    // Collected first and removed afterwards, so the walk over the component's properties is not
    // changed under it.
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        if (icalproperty_isa(p) == kind || isUnreadableOfKind(p, kind)) found.push_back(p);
    }
    for (icalproperty* p : found) {
        // Forgotten before the free so m_texts keeps no freed pointer, which also marks siblings
        // from the same file line as changed.
        forget(p);
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

void ICalendarDocument::forget(icalproperty* property) {
    auto text = m_texts.find(property);
    if (text == m_texts.end()) return;
    // Siblings from the same file line share this text, so they too are written from their values
    // from now on: changing one date of EXDATE:a,b makes libical write both.
    text->second->whole = false;
    m_texts.erase(text);
}

// Walks the whole subtree so that no freed property or component stays a key in m_texts or
// m_names, where a later object at the same address would take over its text or name.
void ICalendarDocument::forgetComponent(icalcomponent* component) {
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY))
        forget(p);
    m_names.erase(component);
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        forgetComponent(c);
}

void ICalendarDocument::removeComponent(icalcomponent* parent, icalcomponent* component) {
    // The maps are cleared first, while the subtree can still be walked.
    forgetComponent(component);
    icalcomponent_remove_component(parent, component);
    icalcomponent_free(component);
}

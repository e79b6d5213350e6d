#include "TextSpellChecker.h"

#include "platform/Diagnostics.h"
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLibrary>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTextObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <hunspell/hunspell.h>
#include <memory>

namespace {

// libhunspell's calls, opened with a dictionary and closed with it, so the library's code is in
// memory only while a dictionary is.
class HunspellLibrary {
public:
    HunspellLibrary() {
        // The folder the build found it in first, then wherever the loader looks, with and without
        // the soname's version.
        const auto load = [this](const QString& name, int version) {
            if (version < 0)
                m_library.setFileName(name);
            else
                m_library.setFileNameAndVersion(name, version);
            return m_library.load();
        };
        const QString name = QStringLiteral(JOBSLATE_HUNSPELL_LIBRARY);
        if (load(QStringLiteral(JOBSLATE_HUNSPELL_LIBDIR "/lib") + name, 0) || load(name, 0) ||
            load(name, -1)) {
            create = resolve<decltype(&Hunspell_create)>("Hunspell_create");
            destroy = resolve<decltype(&Hunspell_destroy)>("Hunspell_destroy");
            encoding = resolve<decltype(&Hunspell_get_dic_encoding)>("Hunspell_get_dic_encoding");
            spell = resolve<decltype(&Hunspell_spell)>("Hunspell_spell");
            suggest = resolve<decltype(&Hunspell_suggest)>("Hunspell_suggest");
            freeList = resolve<decltype(&Hunspell_free_list)>("Hunspell_free_list");
        }
        // Said once a run: without it no word is ever marked.
        static std::atomic<bool> told = false;
        if (!isValid() && !told.exchange(true))
            Diagnostics::warning(QStringLiteral("Spell checking is off: ") + m_library.errorString());
    }
    ~HunspellLibrary() {
        if (m_library.isLoaded()) m_library.unload();
    }
    HunspellLibrary(const HunspellLibrary&) = delete;
    HunspellLibrary& operator=(const HunspellLibrary&) = delete;

    bool isValid() const { return create && destroy && encoding && spell && suggest && freeList; }

    decltype(&Hunspell_create) create = nullptr;
    decltype(&Hunspell_destroy) destroy = nullptr;
    decltype(&Hunspell_get_dic_encoding) encoding = nullptr;
    decltype(&Hunspell_spell) spell = nullptr;
    decltype(&Hunspell_suggest) suggest = nullptr;
    decltype(&Hunspell_free_list) freeList = nullptr;

private:
    template <class Function> Function resolve(const char* name) {
        return reinterpret_cast<Function>(m_library.resolve(name));
    }
    QLibrary m_library;
};

class Dictionary {
public:
    Dictionary() {
        if (!m_hunspell.isValid()) return;
        const QStringList folders{QStringLiteral("/usr/share/hunspell"),
                                  QStringLiteral("/usr/share/myspell")};
        const QStringList names{QLocale().name(), QStringLiteral("en_US"), QStringLiteral("en_GB")};
        for (const QString& name : names) {
            for (const QString& folder : folders) {
                const QString base = QDir(folder).filePath(name);
                if (!QFile::exists(base + QStringLiteral(".aff")) ||
                    !QFile::exists(base + QStringLiteral(".dic")))
                    continue;
                m_handle = m_hunspell.create(QFile::encodeName(base + QStringLiteral(".aff")).constData(),
                                             QFile::encodeName(base + QStringLiteral(".dic")).constData());
                if (m_handle) {
                    const QByteArray encoding = QByteArray(m_hunspell.encoding(m_handle)).toUpper();
                    m_utf8 = encoding == "UTF-8" || encoding == "UTF8";
                    // The script of the dictionary's language, as its own name for itself is written.
                    for (const QChar c : QLocale(name).nativeLanguageName())
                        if (c.isLetter()) {
                            m_script = c.script();
                            break;
                        }
                    return;
                }
            }
        }
    }
    ~Dictionary() {
        if (m_handle) m_hunspell.destroy(m_handle);
    }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    bool isValid() const { return m_handle != nullptr; }
    QByteArray encode(const QString& word) const { return m_utf8 ? word.toUtf8() : word.toLatin1(); }
    QString decode(const char* word) const {
        return m_utf8 ? QString::fromUtf8(word) : QString::fromLatin1(word);
    }
    // A word with a letter of a script the dictionary's language is not written in is left alone.
    bool covers(const QString& word) const {
        return std::all_of(word.begin(), word.end(), [this](QChar c) {
            return !c.isLetter() || c.script() == m_script || c.script() == QChar::Script_Common ||
                   c.script() == QChar::Script_Inherited;
        });
    }
    bool spell(const QString& word) const {
        return !covers(word) || m_hunspell.spell(m_handle, encode(word).constData()) != 0;
    }
    QStringList suggest(const QString& word) const {
        char** list = nullptr;
        const int count = m_hunspell.suggest(m_handle, &list, encode(word).constData());
        QStringList result;
        for (int i = 0; i < count; ++i) result.append(decode(list[i]));
        if (list) m_hunspell.freeList(m_handle, &list, count);
        return result;
    }

private:
    HunspellLibrary m_hunspell;
    Hunhandle* m_handle = nullptr;
    bool m_utf8 = true;
    QChar::Script m_script = QChar::Script_Latin;
};

using DictionaryPointer = std::shared_ptr<const Dictionary>;

// The words of a block found misspelt at its last check, so its marks can follow its text while the
// dictionary is away, and whether the block was shown while it was away (checked again once it is in).
class MisspeltWords : public QTextBlockUserData {
public:
    explicit MisspeltWords(QSet<QString> words) : words(std::move(words)) {}
    const QSet<QString> words;
    bool unchecked = false;
};

// Each word of the text, a letter and the letters and apostrophes after it, as (start, length).
template <class Visit> void forEachWord(const QString& text, Visit visit) {
    const qsizetype size = text.size();
    // Whether a letter starts at the position, and its length in UTF-16 units.
    const auto letterAt = [&](qsizetype at, qsizetype* length) {
        *length = 1;
        char32_t c = text.at(at).unicode();
        if (QChar::isHighSurrogate(c) && at + 1 < size && text.at(at + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            *length = 2;
        }
        return QChar::isLetter(c);
    };
    qsizetype length = 0;
    for (qsizetype at = 0; at < size;) {
        if (!letterAt(at, &length)) {
            at += length;
            continue;
        }
        const qsizetype start = at;
        at += length;
        while (at < size) {
            if (text.at(at) == u'\'')
                ++at;
            else if (letterAt(at, &length))
                at += length;
            else
                break;
        }
        visit(start, at - start);
    }
}

} // namespace

// The one dictionary of the process: loaded when asked for, let go when unused.
class SpellDictionaries {
public:
    // The dictionary, loaded here first if need be; null when none is installed.
    static const Dictionary* now() {
        State& s = state();
        if (!s.dictionary && !s.unavailable) {
            if (s.loading) {
                s.loading->waitForFinished();
                // Taken out, so the last copy is never let go on the worker.
                adopt(s.loading->future().takeResult());
            } else {
                adopt(std::make_shared<const Dictionary>());
            }
        }
        return use();
    }

    // The dictionary when it is in memory; otherwise null, and a checker that asks is told when it came.
    static const Dictionary* ifLoaded(TTextSpellChecker* waiting) {
        State& s = state();
        if (!s.dictionary && !s.unavailable) {
            if (!s.waiting.contains(waiting)) s.waiting.append(waiting);
            loadInBackground();
        }
        return use();
    }

    static bool isUnavailable() { return state().unavailable; }
    static bool isLoaded() { return state().dictionary != nullptr; }

    static void setLoadingHeld(bool held) {
        State& s = state();
        s.held = held;
        if (!held && !s.waiting.isEmpty() && !s.dictionary && !s.unavailable) loadInBackground();
    }

    static void release() {
        State& s = state();
        if (!s.dictionary) return;
        s.dictionary.reset();
        ProcessMemory::releaseFreedWhenIdle();
    }

private:
    struct State {
        DictionaryPointer dictionary;
        // No dictionary is installed: asked once, not again.
        bool unavailable = false;
        bool held = false;
        QPointer<QFutureWatcher<DictionaryPointer>> loading;
        QPointer<QTimer> releaseTimer;
        QList<QPointer<TTextSpellChecker>> waiting;
    };

    static State& state() {
        static State shared;
        return shared;
    }

    static const Dictionary* use() {
        State& s = state();
        if (!s.dictionary) return nullptr;
        if (!s.releaseTimer && QCoreApplication::instance()) {
            s.releaseTimer = new QTimer(QCoreApplication::instance());
            s.releaseTimer->setSingleShot(true);
            s.releaseTimer->setInterval(TTextSpellChecker::kReleaseDelay);
            QObject::connect(s.releaseTimer, &QTimer::timeout, &SpellDictionaries::release);
        }
        if (s.releaseTimer) s.releaseTimer->start();
        return s.dictionary.get();
    }

    static void loadInBackground() {
        State& s = state();
        QCoreApplication* application = QCoreApplication::instance();
        if (s.loading || s.held || !application) return;
        auto* watcher = new QFutureWatcher<DictionaryPointer>(application);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher] {
            watcher->deleteLater();
            // A lookup that could not wait took the result already.
            if (state().loading != watcher) return;
            adopt(watcher->future().takeResult());
        });
        s.loading = watcher;
        watcher->setFuture(QtConcurrent::run([] { return std::make_shared<const Dictionary>(); }));
    }

    static void adopt(DictionaryPointer dictionary) {
        State& s = state();
        s.loading = nullptr;
        if (dictionary && dictionary->isValid())
            s.dictionary = std::move(dictionary);
        else
            s.unavailable = true;
        const QList<QPointer<TTextSpellChecker>> waiting = std::exchange(s.waiting, {});
        for (const QPointer<TTextSpellChecker>& checker : waiting) {
            // After the event at hand, which may be the highlighting of another text.
            if (checker)
                QMetaObject::invokeMethod(
                    checker, [checker] { checker->markUnchecked(); }, Qt::QueuedConnection);
        }
    }
};

TTextSpellChecker::TTextSpellChecker(QTextEdit* textView)
    : QSyntaxHighlighter(textView->document()), m_textView(textView) {}

bool TTextSpellChecker::isAvailable() {
    return SpellDictionaries::now() != nullptr;
}

bool TTextSpellChecker::isMisspelled(const QString& word) {
    const Dictionary* dictionary = SpellDictionaries::now();
    if (!dictionary || word.isEmpty()) return false;
    return !dictionary->spell(word);
}

QStringList TTextSpellChecker::suggestions(const QString& word) {
    const Dictionary* dictionary = SpellDictionaries::now();
    if (!dictionary || word.isEmpty()) return {};
    return dictionary->suggest(word);
}

bool TTextSpellChecker::isLoaded() {
    return SpellDictionaries::isLoaded();
}

void TTextSpellChecker::releaseDictionary() {
    SpellDictionaries::release();
}

void TTextSpellChecker::setLoadingHeld(bool held) {
    SpellDictionaries::setLoadingHeld(held);
}

void TTextSpellChecker::highlightBlock(const QString& text) {
    if (!m_textView->property("continuousSpellCheckingEnabled").toBool()) return;
    const Dictionary* dictionary = SpellDictionaries::ifLoaded(this);
    if (!dictionary && SpellDictionaries::isUnavailable()) return;
    // Until the dictionary is in, the words found misspelt last time stay marked wherever they are now.
    // The block is flagged in its own data: Qt calls this while it moves its cursors, so no cursor may be
    // made or let go here.
    auto* known = static_cast<MisspeltWords*>(currentBlockUserData());
    if (!dictionary) {
        if (!known) {
            known = new MisspeltWords({});
            setCurrentBlockUserData(known);
        }
        known->unchecked = true;
        m_hasUnchecked = true;
        if (known->words.isEmpty()) return;
    }
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    marked.setUnderlineColor(Qt::red);
    QSet<QString> misspelt;
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        QString word = text.mid(start, length);
        while (word.endsWith(QLatin1Char('\''))) word.chop(1);
        if (dictionary ? dictionary->spell(word) : !known->words.contains(word)) return;
        setFormat(static_cast<int>(start), static_cast<int>(word.size()), marked);
        misspelt.insert(word);
    });
    if (dictionary)
        setCurrentBlockUserData(misspelt.isEmpty() ? nullptr : new MisspeltWords(std::move(misspelt)));
}

void TTextSpellChecker::markUnchecked() {
    if (!std::exchange(m_hasUnchecked, false)) return;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const auto* data = static_cast<const MisspeltWords*>(block.userData());
        if (data && data->unchecked) rehighlightBlock(block);
    }
}

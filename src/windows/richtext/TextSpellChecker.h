#pragma once

#include <QList>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <chrono>

class QTextEdit;

// Continuous spell checking of a text view: misspelt words get a wavy underline while the view's
// "continuousSpellCheckingEnabled" property is on, and the context menu offers their suggestions.
// Words are checked with hunspell against the dictionary of the user's language (English when that
// one is not installed); without any dictionary nothing is marked.
//
// The dictionary, a few megabytes, is shared by every view and kept only while it is used: marking
// text loads it on a worker thread (the text shows meanwhile with the marks it had, and is marked once
// it is in), and it is let go kReleaseDelay after its last lookup. Main thread only.
class TTextSpellChecker : public QSyntaxHighlighter {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReleaseDelay{10};

    explicit TTextSpellChecker(QTextEdit* textView);

    // These load the dictionary on the spot when it is not in memory.
    // Whether a dictionary could be loaded.
    static bool isAvailable();
    static bool isMisspelled(const QString& word);
    static QStringList suggestions(const QString& word);

    // Whether the dictionary is in memory now.
    static bool isLoaded();
    // Lets go of the dictionary at once, as kReleaseDelay without a lookup does.
    static void releaseDictionary();
    // While held (a start, until the first windows are drawn), marking text starts no load; let go, the
    // load the marking asked for starts. A lookup that cannot wait still loads on the spot.
    static void setLoadingHeld(bool held);

    // Marks again after the switch changed.
    void update() { rehighlight(); }

protected:
    void highlightBlock(const QString& text) override;

private:
    friend class SpellDictionaries;
    void markUnchecked();

    QTextEdit* m_textView;
    // Whether a block was shown before the dictionary was in.
    bool m_hasUnchecked = false;
};

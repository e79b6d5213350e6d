#include "platform/AutoreleasePool.h"
#include "platform/Questions.h"
#include "platform/app/AutoreleasingApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
// Freed memory is overwritten, so a use after free inside Qt, which is built without the sanitizer,
// fails here too instead of reading what the sanitizer's quarantine still holds. The leak check's
// tracking of dynamically loaded libraries' thread-local blocks is off: with this compiler's runtime and
// glibc 2.36 it can read a stale table and crash the check at exit.
extern "C" const char* __asan_default_options() {
    return "max_free_fill_size=4096:free_fill_byte=251:intercept_tls_get_addr=0";
}
#endif

namespace {
// A test of a stop leaves the quit asked for; every other test starts as a program that runs.
class QuitForgetter : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Questions::reset(); }
};
// A test skipped for what the machine lacks (a dictionary, a bus, a font) passes unseen inside its
// shard. Where every test must run (JOBSLATE_NO_SKIPS set, as CI runs them), such a skip fails the
// program; only what no run as the superuser can give stays a skip.
class SkipWatch : public ::testing::EmptyTestEventListener {
public:
    QStringList skipped;

private:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult* result = info.result();
        if (!result->Skipped()) return;
        QString message;
        for (int i = 0; i < result->total_part_count(); ++i)
            message += QString::fromUtf8(result->GetTestPartResult(i).message());
        for (const char* allowed : {"permissions do not bind the superuser", "needs to become another user"})
            if (message.contains(QLatin1String(allowed))) return;
        skipped << QStringLiteral("%1.%2: %3")
                       .arg(QLatin1String(info.test_suite_name()), QLatin1String(info.name()),
                            message.trimmed());
    }
};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test program keeps its settings and sheets in a home of its own: never the person's, nor that
    // of another test program running beside it.
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    for (const auto& [name, folder] : {std::pair{"HOME", "home"},
                                       {"XDG_CONFIG_HOME", "config"},
                                       {"XDG_DATA_HOME", "data"},
                                       {"XDG_CACHE_HOME", "cache"},
                                       {"XDG_RUNTIME_DIR", "run"}}) {
        const QString path = home.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AutoreleasingApplication app(argc, argv);
    QCoreApplication::setApplicationName("Jobslate");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuitForgetter);
    auto* skips = new SkipWatch;
    ::testing::UnitTest::GetInstance()->listeners().Append(skips);
    int result = RUN_ALL_TESTS();
    if (qEnvironmentVariableIsSet("JOBSLATE_NO_SKIPS") && !skips->skipped.isEmpty()) {
        std::fprintf(stderr, "Skipped, where every test must run:\n  %s\n",
                     qPrintable(skips->skipped.join(QStringLiteral("\n  "))));
        result = 1;
    }
    // What tests left in the root pool goes while the program's services still stand.
    AutoreleasePool::drainRoot();
    return result;
}

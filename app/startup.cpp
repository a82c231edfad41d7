/*
 * Turns the command line into a file to load or an exit code, picks and installs the window's
 * language, and queues the first load. ParseArguments only prints and fills StartArguments; ending
 * the program is left to its caller. InstallLanguage works on one shared translator and reads
 * WindowLanguage to tell whether that translator is in place, so it must run before ParseArguments
 * if the help and errors are to come out in English.
 */
#include "app/startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "app/main_window.h"
#include "app/results_model.h"

namespace zantor::app {

namespace {

// The help in the window's language, the options as the man page lists them.
QString HelpText() {
    return QCoreApplication::translate(
        "zantor::app::Startup",
        "Használat: zantor [KAPCSOLÓK] [FÁJL]\n"
        "Homelab kazetták hangfelvételeiből .Htp szalagképeket készítő ablak.\n"
        "\n"
        "  FÁJL              induláskor betöltendő felvétel\n"
        "  -h, --help        a kapcsolók listája\n"
        "  --help-all        ugyanez\n"
        "  --version         a verzió\n");
}

}  // namespace

StartArguments ParseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // The descriptions stay empty since HelpText, not the parser, writes the help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help"),
                                   QStringLiteral("help-all")},
                                  QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOption(help);
    parser.addOption(version);
    StartArguments start;
    // The parser takes the first argument for the program name, so two positional arguments mean
    // two files. This check precedes the help: `zantor --help --foo` is a usage error with exit
    // code 2.
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        QString error = QCoreApplication::translate("zantor::app::Startup",
                                                    "Csak egy felvétel tölthető be induláskor.");
        // An unknown option outranks a surplus file, and just the first one is named.
        if (!parser.unknownOptionNames().isEmpty()) {
            error = QCoreApplication::translate("zantor::app::Startup", "Ismeretlen kapcsoló: %1")
                        .arg(parser.unknownOptionNames().first());
        }
        std::fprintf(stderr, "zantor: %s\n%s", qPrintable(error), qPrintable(HelpText()));
        start.exitCode = 2;
        return start;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(HelpText()), stdout);
        start.exitCode = 0;
        return start;
    }
    if (parser.isSet(version)) {
        std::printf("zantor %s\n", ZANTOR_VERSION);
        start.exitCode = 0;
        return start;
    }
    if (!parser.positionalArguments().isEmpty()) start.file = parser.positionalArguments().first();
    return start;
}

namespace {

// A function static lives until the program ends, so the pointer given to installTranslator stays
// valid.
QTranslator& EnglishTranslator() {
    static QTranslator translator;
    return translator;
}

}  // namespace

Language StartLanguage() {
    const QString chosen = QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor"))
                               .value(QStringLiteral("language"))
                               .toString();
    // A stored value that ParseLanguage does not take falls through to the system's language.
    if (const auto language = ParseLanguage(chosen.toStdString())) return *language;
    return SystemLanguage();
}

void InstallLanguage(Language language) {
    QTranslator& english = EnglishTranslator();
    if (language == Language::English) {
        // Loaded at the first switch to English and kept for later ones; after a failed load it is
        // still empty, so the next switch tries again.
        if (english.isEmpty() && !english.load(QStringLiteral(":/i18n/zantor_en.qm"))) {
            std::fputs("zantor: the English texts are missing from this build\n", stderr);
        }
        // Without this test a second call for English would install the same translator twice.
        if (WindowLanguage() != Language::English) QCoreApplication::installTranslator(&english);
    } else if (WindowLanguage() == Language::English) {
        QCoreApplication::removeTranslator(&english);
    }
    // Set last, because the tests above need the language that was in force before the call.
    SetWindowLanguage(language);
}

void LoadAtStart(MainWindow& window, const QString& file) {
    if (file.isEmpty()) return;
    // file is captured by value, as the caller's string may be gone when the timer fires. With
    // window as the context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &window, [&window, file] { window.LoadFile(file); });
}

}  // namespace zantor::app

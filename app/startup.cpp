#include "app/startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "app/main_window.h"

namespace zantor::app {

StartArguments ParseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns recordings of Homelab cassettes (WAV) into .Htp tape images."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A recording to load at start."),
                                 QStringLiteral("[FILE]"));
    StartArguments start;
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("Only one recording can be loaded.")
                                  : parser.errorText();
        std::fprintf(stderr, "zantor: %s\n%s", qPrintable(error), qPrintable(parser.helpText()));
        start.exitCode = 2;
        return start;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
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

Language installed = Language::Hungarian;

QTranslator& EnglishTranslator() {
    static QTranslator translator;
    return translator;
}

}  // namespace

Language StartLanguage() {
    const QString chosen = QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor"))
                               .value(QStringLiteral("language"))
                               .toString();
    if (const auto language = ParseLanguage(chosen.toStdString())) return *language;
    return SystemLanguage();
}

void InstallLanguage(Language language) {
    QTranslator& english = EnglishTranslator();
    if (language == Language::English) {
        if (english.isEmpty() && !english.load(QStringLiteral(":/i18n/zantor_en.qm"))) {
            std::fputs("zantor: the English texts are missing from this build\n", stderr);
        }
        if (installed != Language::English) QCoreApplication::installTranslator(&english);
    } else if (installed == Language::English) {
        QCoreApplication::removeTranslator(&english);
    }
    installed = language;
}

Language WindowLanguage() { return installed; }

void LoadAtStart(MainWindow& window, const QString& file) {
    if (file.isEmpty()) return;
    QTimer::singleShot(0, &window, [&window, file] { window.LoadFile(file); });
}

}  // namespace zantor::app

// The main window's menus, toolbar, empty page and texts; its behaviour is in
// main_window.cpp.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/results_view.h"
#include "app/settings_panel.h"
#include "app/startup.h"

namespace zantor::app {

namespace {

// RememberRecent writes the list under this key and RecentFiles reads it back, so a changed key
// would leave users with an empty list.
constexpr const char* kRecentKey = "recentFiles";
// RememberRecent cuts the list to this length from its end, where the oldest files are.
constexpr int kRecentCount = 8;

// Every call opens the same per-user store anew. Within one process Qt shares unsaved changes
// between such objects, so a value set through one is seen at once through the next.
QSettings UserSettings() { return QSettings(QStringLiteral("Zantor"), QStringLiteral("zantor")); }

}  // namespace

// The provider is kept by reference and must outlive the dialog. The owner is only handed on to
// the provider with each request.
OpenDialog::OpenDialog(DialogProvider& provider, QWidget* owner)
    : provider_(provider), owner_(owner) {}

// The texts go through MainWindow::tr because OpenDialog has no translation context of its own.
// The list is built at each call, so a language switched in between shows in the next dialog.
// Extensions stand in both cases for file systems and dialogs that tell them apart.
QStringList OpenDialog::Filters() {
    return {MainWindow::tr("Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF "
                           "*.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus *.mp3 *.MP3)"),
            MainWindow::tr("WAV fájlok (*.WAV *.wav)"), MainWindow::tr("Minden fájl (*)")};
}

// No member changes until a choice is confirmed, which is what keeps fileName and files intact
// after a cancel.
bool OpenDialog::Execute() {
    OpenFileRequest request{fileName, defaultExt, Filters(), QString(), multiple};
    if (fileName.isEmpty()) request.directory = initialDir;
    QStringList chosen;
    if (multiple) {
        const auto names = provider_.GetOpenFileNames(owner_, request);
        // An empty list counts as a cancel too; without that check files.first() below would have
        // nothing to return.
        if (!names || names->isEmpty()) return false;
        chosen = *names;
    } else {
        const auto name = provider_.GetOpenFileName(owner_, request);
        if (!name) return false;
        chosen << *name;
    }
    // Absolute, so that the names still hold whatever the current directory becomes.
    files.clear();
    for (const QString& file : chosen) files << QFileInfo(file).absoluteFilePath();
    // With a single choice files holds that one name as well, so a caller can read files in either
    // mode.
    fileName = files.first();
    return true;
}

// Has to run before BuildMenus, which puts these actions into menus and hangs the recent files on
// loadButton. The actions get no texts here apart from the language names; Retranslate fills in
// the others.
void MainWindow::BuildActions() {
    const auto make = [this](const char* name, QStyle::StandardPixmap icon,
                             const QKeySequence& keys) {
        auto* action = new QAction(style()->standardIcon(icon), QString(), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // A shortcut works only through a widget that holds its action. Adding it to the window
        // itself keeps the keys working whatever menu or toolbar shows the action.
        addAction(action);
        return action;
    };
    openAction = make("openAction", QStyle::SP_DialogOpenButton, QKeySequence::Open);
    mergeAction = make("mergeAction", QStyle::SP_FileDialogListView, QKeySequence());
    convertAction = make("convertAction", QStyle::SP_MediaPlay, QKeySequence(Qt::Key_F5));
    // Nothing is loaded at the start, so there is nothing to convert, and likewise nothing to
    // cancel below.
    convertAction->setEnabled(false);
    cancelAction = make("cancelAction", QStyle::SP_BrowserStop, QKeySequence(Qt::Key_Escape));
    cancelAction->setEnabled(false);
    settingsAction = make("settingsAction", QStyle::SP_FileDialogDetailedView, QKeySequence());
    settingsAction->setCheckable(true);
    aboutAction = make("aboutAction", QStyle::SP_MessageBoxInformation, QKeySequence());
    quitAction = make("quitAction", QStyle::SP_DialogCloseButton, QKeySequence::Quit);
    // The language names are not translated, so that users find their own whichever language the
    // window is in.
    hungarianAction = new QAction(QStringLiteral("Magyar"), this);
    englishAction = new QAction(QStringLiteral("English"), this);
    // An action group is exclusive by default: checking one language unchecks the other, and
    // SetLanguage needs to check only the new one.
    auto* languages = new QActionGroup(this);
    for (QAction* a : {hungarianAction, englishAction}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    hungarianAction->setObjectName(QStringLiteral("hungarianAction"));
    englishAction->setObjectName(QStringLiteral("englishAction"));

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    for (QAction* a : {openAction, mergeAction, convertAction, cancelAction}) toolBar->addAction(a);
    toolBar->addSeparator();
    for (QAction* a : {settingsAction, aboutAction}) toolBar->addAction(a);
    // The toolbar makes a button for an action only when the action is added, so these lookups
    // must follow the loops above.
    loadButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(openAction));
    convertButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(convertAction));
    cancelButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(cancelAction));
    aboutButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(aboutAction));
    loadButton->setObjectName(QStringLiteral("loadButton"));
    convertButton->setObjectName(QStringLiteral("convertButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    aboutButton->setObjectName(QStringLiteral("aboutButton"));

    connect(openAction, &QAction::triggered, this, &MainWindow::ChooseAndLoad);
    connect(mergeAction, &QAction::triggered, this, &MainWindow::ChooseTakes);
    connect(convertAction, &QAction::triggered, this, &MainWindow::Convert);
    connect(cancelAction, &QAction::triggered, this, &MainWindow::Cancel);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    // Connected to triggered, not toggled: the setChecked call inside SetLanguage emits only
    // toggled, so it does not call SetLanguage again.
    connect(hungarianAction, &QAction::triggered, this,
            [this] { SetLanguage(Language::Hungarian); });
    connect(englishAction, &QAction::triggered, this, [this] { SetLanguage(Language::English); });
}

// Menus start without titles. Retranslate finds the file, settings, help and language menus by the
// object names given here, so a name changed in one place only would leave its menu blank.
void MainWindow::BuildMenus() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    auto* file = menuBar->addMenu(QString());
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(openAction);
    recentMenu = file->addMenu(QString());
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addAction(mergeAction);
    file->addSeparator();
    file->addAction(convertAction);
    file->addAction(cancelAction);
    file->addSeparator();
    file->addAction(quitAction);
    auto* settings = menuBar->addMenu(QString());
    settings->setObjectName(QStringLiteral("settingsMenu"));
    settings->addAction(settingsAction);
    auto* language = settings->addMenu(QString());
    language->setObjectName(QStringLiteral("languageMenu"));
    language->addAction(hungarianAction);
    language->addAction(englishAction);
    auto* help = menuBar->addMenu(QString());
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(aboutAction);
    // The open button also lists the recent files, behind its arrow.
    loadButton->setMenu(recentMenu);
    // In this mode a click on the button's main part still triggers openAction; only the arrow
    // part opens the list.
    loadButton->setPopupMode(QToolButton::MenuButtonPopup);
    FillRecentMenu();
}

// Sets the labels and the button as members but returns the page for the caller to keep. The texts
// stay empty until Retranslate runs.
QWidget* MainWindow::BuildEmptyPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("emptyPage"));
    page->setBackgroundRole(QPalette::Base);
    // A plain child widget does not paint its background by itself; without this the Base colour
    // set above would not show.
    page->setAutoFillBackground(true);
    hintLabel = new QLabel(page);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    QFont large = hintLabel->font();
    // Scaled from the user's own font, so 10 pt becomes 14 pt and larger system fonts stay in
    // proportion.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    hintLabel->setFont(large);
    acceptedFilesLabel = new QLabel(page);
    acceptedFilesLabel->setObjectName(QStringLiteral("acceptedFilesLabel"));
    acceptedFilesLabel->setAlignment(Qt::AlignCenter);
    acceptedFilesLabel->setWordWrap(true);
    emptyOpenButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QString(), page);
    emptyOpenButton->setObjectName(QStringLiteral("emptyOpenButton"));
    emptyOpenButton->setAutoDefault(false);
    connect(emptyOpenButton, &QPushButton::clicked, this, &MainWindow::ChooseAndLoad);
    auto* layout = new QVBoxLayout(page);
    // The spare height is shared 1 to 2 between this stretch and the last one: of 300 spare pixels
    // 100 go above the texts and 200 below, which puts them above the middle.
    layout->addStretch(1);
    layout->addWidget(hintLabel);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(emptyOpenButton, 0, Qt::AlignHCenter);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(acceptedFilesLabel);
    layout->addStretch(2);
    return page;
}

// Touches the actions, the menus, the empty page and the settings panel, so all of them must exist
// before the first call. It may run any number of times, since it replaces texts and rebuilds the
// recent list.
void MainWindow::Retranslate() {
    openAction->setText(tr("&Megnyitás…"));
    openAction->setToolTip(tr("Hangfelvétel megnyitása (Ctrl+O)"));
    mergeAction->setText(tr("Fe&lvételek összefésülése…"));
    // The toolbar shows the icon text, which keeps its button short while the menu has the full
    // wording. Where none is set, Qt derives it from the text without the ampersand and the dots.
    mergeAction->setIconText(tr("Összefésülés"));
    mergeAction->setToolTip(
        tr("Ugyanannak a kazettának több felvétele: minden program abból, amelyik épen "
           "olvasta, vagy a felvételekből szavazva"));
    convertAction->setText(tr("&Konvertálás"));
    convertAction->setToolTip(tr("A betöltött felvétel programjainak mentése (F5)"));
    cancelAction->setText(tr("Mé&gse"));
    cancelAction->setToolTip(tr("A betöltés vagy a konvertálás leállítása (Esc)"));
    settingsAction->setText(tr("&Speciális beállítások"));
    settingsAction->setIconText(tr("Beállítások"));
    aboutAction->setText(tr("&Névjegy"));
    quitAction->setText(tr("&Kilépés"));
    recentMenu->setTitle(tr("&Legutóbbi fájlok"));
    // The top menus are direct children of the bar. The language menu is a child of the settings
    // menu, which is why it takes the recursive search further down.
    const QList<QMenu*> menus = menuBar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    for (QMenu* menu : menus) {
        if (menu->objectName() == QLatin1String("fileMenu")) menu->setTitle(tr("&Fájl"));
        if (menu->objectName() == QLatin1String("settingsMenu")) {
            menu->setTitle(tr("&Beállítások"));
        }
        if (menu->objectName() == QLatin1String("helpMenu")) menu->setTitle(tr("&Súgó"));
    }
    if (QMenu* language = menuBar->findChild<QMenu*>(QStringLiteral("languageMenu"))) {
        language->setTitle(tr("&Nyelv"));
    }
    hintLabel->setText(tr("Húzz ide egy kazettáról készült hangfelvételt,\nvagy nyisd meg."));
    emptyOpenButton->setText(tr("Felvétel megnyitása…"));
    // The formats listed follow the noise-tolerant box: unticked, the text names only the one
    // strict WAV format.
    const bool classic = !settingsPanel->noiseTolerantCheck->isChecked();
    acceptedFilesLabel->setText(
        classic ? tr("Zajtűrő dekódolás nélkül: WAV fájl, 8 bites, mono, 44100 Hz "
                     "mintavétellel.")
                : tr("WAV, FLAC, AIFF, Ogg vagy MP3 hangfájl, bármely mintavétellel. "
                     "Ugyanannak a kazettának több felvétele: Fájl ▸ Felvételek "
                     "összefésülése."));
    // Rebuilt because the placeholder of an empty list is translated too.
    FillRecentMenu();
    // Written only when idle with nothing loaded; otherwise a language switch would wipe the
    // progress or the result on the status line.
    if (loaded_.empty() && !IsBusy()) SetStatus(tr("Nincs betöltött felvétel."));
    UpdateTitle();
}

// The event still goes on to QWidget, which has its own work to do on other changes.
void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}

// The first recording gives its name and the others are only counted: three files starting with
// a.wav give "a.wav és még 2 – Zantor".
void MainWindow::UpdateTitle() {
    if (loaded_.empty()) {
        setWindowTitle(QStringLiteral("Zantor"));
        return;
    }
    QString names = QFileInfo(loaded_.front().file).fileName();
    if (loaded_.size() > 1) names += tr(" és még %1").arg(loaded_.size() - 1);
    setWindowTitle(names + QStringLiteral(" – Zantor"));
}

// language_ is set first, so whatever asks CurrentLanguage while the texts are being replaced
// already gets the new one. InstallLanguage must come before the flush below, which delivers only
// language changes and leaves other posted events queued.
void MainWindow::SetLanguage(Language language) {
    language_ = language;
    (language == Language::English ? englishAction : hungarianAction)->setChecked(true);
    InstallLanguage(language);
    // Qt posts the change to every window; the texts switch now, not after this click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    // Saved as a short code, so the stored choice does not depend on the order of the enum.
    UserSettings().setValue(QStringLiteral("language"), language == Language::English
                                                            ? QStringLiteral("en")
                                                            : QStringLiteral("hu"));
}

// Read from the store at every call, with no copy kept in the window. A key not yet written gives
// an empty list.
QStringList MainWindow::RecentFiles() const {
    return UserSettings().value(kRecentKey).toStringList();
}

void MainWindow::RememberRecent(const QStringList& files) {
    QStringList recent = RecentFiles();
    // Walks backwards because each file is put in front, so the first one given ends up first.
    // With [x, b] stored and [a, b] loaded, b gives [b, x] and then a gives [a, b, x]; removing
    // before prepending keeps a file from being listed twice.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        recent.removeAll(*it);
        recent.prepend(*it);
    }
    while (recent.size() > kRecentCount) recent.removeLast();
    // Must be stored before the menu is filled, since FillRecentMenu reads the store again.
    UserSettings().setValue(kRecentKey, recent);
    FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
    // Clearing also deletes the menu's own actions and with them their connections, so repeated
    // fills do not pile up.
    recentMenu->clear();
    const QStringList recent = RecentFiles();
    for (const QString& file : recent) {
        QAction* a = recentMenu->addAction(QFileInfo(file).fileName());
        a->setToolTip(file);
        // The path is captured by value, as the list it comes from is gone when this function
        // returns.
        connect(a, &QAction::triggered, this, [this, file] { LoadFile(file); });
    }
    if (recent.isEmpty()) recentMenu->addAction(tr("(nincs)"))->setEnabled(false);
    // Menus do not show their actions' tool tips by default. Here they carry the full path, which
    // tells apart two files of the same name.
    recentMenu->setToolTipsVisible(true);
}

}  // namespace zantor::app

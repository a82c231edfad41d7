/*
 * Builds a row of quick choices and a foldable box of recognition fields, and turns their state
 * into the structs that loading and converting take. The numeric fields are made in a loop over
 * kSettings, and edits_ and captions_ are filled in the same order, so the later loops pair them
 * by index. Retranslate sets the visible texts, once at the end of the constructor and again when
 * the language changes. The reading methods look at the widgets afresh on each call and keep
 * nothing.
 */
#include "app/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <tuple>

#include "app/results_model.h"

namespace zantor::app {

namespace {

// The field captions of the settings table, for the translation tools: the table is plain
// C++ and knows nothing of them.
[[maybe_unused]] constexpr const char* kCaptionTexts[] = {
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Legvalószínűbb lo/hi távolság"),
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Zaj mintahossz max"),
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Zaj amplitúdó különbség max."),
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Min. lo/hi távolság"),
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Max lo/hi távolság"),
    QT_TRANSLATE_NOOP("zantor::app::SettingsPanel", "Max. program méret"),
};

// translate needs a null-terminated text, which the std::string copy provides. The context must
// match the one in kCaptionTexts; without a translation the label comes back as it is.
QString Caption(const SettingInfo& info) {
    const std::string label(info.label);
    return QCoreApplication::translate("zantor::app::SettingsPanel", label.c_str());
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    // The height stays at what the contents ask for, so a taller window gives its extra space to
    // other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    noiseTolerantCheck = new QCheckBox(this);
    noiseTolerantCheck->setObjectName(QStringLiteral("noiseTolerantCheck"));
    noiseTolerantCheck->setChecked(true);
    channelLabel_ = new QLabel(this);
    channelLabel_->setObjectName(QStringLiteral("channelLabel"));
    channelCombo = new QComboBox(this);
    channelCombo->setObjectName(QStringLiteral("channelCombo"));
    // Empty places that Retranslate fills by index. Their order must follow the values of
    // ChannelChoice, because InputOptions casts the index to it.
    channelCombo->addItems({QString(), QString(), QString(), QString()});
    // Makes the & shortcut in the label's text move the focus to the combo.
    channelLabel_->setBuddy(channelCombo);
    mergeCheck = new QCheckBox(this);
    mergeCheck->setObjectName(QStringLiteral("mergeCheck"));
    advancedToggle = new QToolButton(this);
    advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    advancedToggle->setCheckable(true);
    advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle->setArrowType(Qt::RightArrow);
    advancedToggle->setAutoRaise(true);

    auto* quick = new QHBoxLayout;
    quick->setContentsMargins(0, 0, 0, 0);
    quick->addWidget(noiseTolerantCheck);
    quick->addSpacing(fontMetrics().averageCharWidth() * 2);
    quick->addWidget(channelLabel_);
    quick->addWidget(channelCombo);
    quick->addSpacing(fontMetrics().averageCharWidth() * 2);
    quick->addWidget(mergeCheck);
    quick->addStretch(1);
    quick->addWidget(advancedToggle);

    advancedBox = new QGroupBox(this);
    advancedBox->setObjectName(QStringLiteral("advancedBox"));
    auto* grid = new QGridLayout(advancedBox);
    grid->setHorizontalSpacing(grid->horizontalSpacing() * 2);
    // The fields come from the settings table, in its order, with its defaults; the slope
    // lengths in the first row, the noise and size limits in the second.
    static constexpr int kCells[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}};
    // Each setting needs a cell of its own; a row added to the table without one stops the build
    // here.
    static_assert(std::size(kCells) == std::tuple_size_v<decltype(kSettings)>);
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        const SettingInfo& info = kSettings[i];
        // "NoiseMaxLen" gives "noiseMaxLenEdit".
        QString name = QString::fromUtf8(info.reportKey.data(), qsizetype(info.reportKey.size()));
        // Assumes the key is not empty, as it changes the first character in place.
        name[0] = name[0].toLower();
        auto* edit = new QLineEdit(QString::number(info.Default()), advancedBox);
        edit->setObjectName(name + QStringLiteral("Edit"));
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 10);
        auto* label = new QLabel(advancedBox);
        label->setObjectName(QStringLiteral("EditLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(edit);
        // Each cell covers two grid columns, label then field: {1, 2} puts the label in row 1,
        // column 4 and the field in column 5. The three pairs fill columns 0 to 5, which leaves
        // column 6 to the button and the check box.
        grid->addWidget(label, kCells[i][0], 2 * kCells[i][1]);
        grid->addWidget(edit, kCells[i][0], 2 * kCells[i][1] + 1);
        edits_.push_back(edit);
        captions_.push_back(label);
    }
    defaultsButton = new QPushButton(advancedBox);
    defaultsButton->setObjectName(QStringLiteral("defaultsButton"));
    // In a dialog, Enter pressed in a field could otherwise press this button and overwrite the
    // typed values.
    defaultsButton->setAutoDefault(false);
    grid->addWidget(defaultsButton, 0, 6);
    logUtf8Check = new QCheckBox(advancedBox);
    logUtf8Check->setObjectName(QStringLiteral("logUtf8Check"));
    grid->addWidget(logUtf8Check, 1, 6);
    keepDamagedCheck = new QCheckBox(advancedBox);
    keepDamagedCheck->setObjectName(QStringLiteral("keepDamagedCheck"));
    grid->addWidget(keepDamagedCheck, 2, 0, 1, 7);
    // The empty column past the last widget takes the spare width, so the fields stay together on
    // the left.
    grid->setColumnStretch(7, 1);
    // Matches the toggle's starting state, unchecked with a right arrow.
    advancedBox->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(quick);
    outer->addWidget(advancedBox);

    connect(advancedToggle, &QToolButton::toggled, this, &SettingsPanel::ShowAdvanced);
    connect(defaultsButton, &QPushButton::clicked, this, &SettingsPanel::ResetToDefaults);
    // Comes last because it writes to all the widgets above and to every entry of captions_.
    Retranslate();
}

// Changes texts only: checks, typed values and the chosen channel survive a language change.
void SettingsPanel::Retranslate() {
    noiseTolerantCheck->setText(tr("Zajtűrő dekódolás"));
    noiseTolerantCheck->setToolTip(
        tr("Zajos, torzult felvételhez. Kikapcsolva a klasszikus felismerés fut, változatlan "
           "eredménnyel."));
    channelLabel_->setText(tr("&Csatorna:"));
    const QString channels[] = {tr("automatikus"), tr("bal"), tr("jobb"), tr("átlag")};
    // Renaming the items in place keeps the current index, which clearing and refilling the combo
    // would lose. The count must match the items added in the constructor.
    for (int i = 0; i < 4; ++i) channelCombo->setItemText(i, channels[i]);
    channelCombo->setToolTip(
        tr("Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb jel/zaj arányút "
           "választja, és a hibás blokkokhoz a másikat is beolvassa."));
    mergeCheck->setText(tr("Több felvétel egy kazettáról (összefésülés)"));
    mergeCheck->setToolTip(
        tr("Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: minden "
           "programot egyszer ment, abból a felvételből, amelyik épen olvasta, vagy a "
           "felvételek olvasataiból szavazva (javított). Kikapcsolva a felvételek külön "
           "kazetták, egymás után konvertálva."));
    advancedToggle->setText(tr("Speciális beállítások"));
    advancedBox->setTitle(tr("Speciális beállítások (a jel felismerése)"));
    for (std::size_t i = 0; i < kSettings.size(); ++i) captions_[i]->setText(Caption(kSettings[i]));
    logUtf8Check->setText(tr("Napló UTF-8-ban is"));
    logUtf8Check->setToolTip(
        tr("A klasszikus (Windows-1250) napló mellé NÉVlog.txt is készül, UTF-8 kódolással, "
           "bármely szövegszerkesztőben olvasható."));
    keepDamagedCheck->setText(
        tr("Sérült blokkok mentése is (_serult.Htp, a bizonytalan bájtok "
           "listájával)"));
    keepDamagedCheck->setToolTip(
        tr("Ami egy blokkból kiolvasható volt, akkor is fájlba kerül, ha a blokk nem lett ép: "
           "IDŐ_NÉV_serult.Htp, mellette IDŐ_NÉV_serult.mask a bizonytalan bájtokkal. Nem "
           "számít mentett programnak."));
    defaultsButton->setText(tr("Alapértékek"));
    defaultsButton->setToolTip(tr("Mind a hat mező vissza az alapértékére."));
}

void SettingsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}

// Runs both as the slot of the toggle and when called directly, so it brings button, arrow and box
// into step whichever way it was reached.
void SettingsPanel::ShowAdvanced(bool show) {
    // Without the block, a direct ShowAdvanced(true) on an unchecked toggle would emit toggled,
    // enter this method again and send advancedToggled twice.
    advancedToggle->blockSignals(true);
    advancedToggle->setChecked(show);
    advancedToggle->blockSignals(false);
    advancedToggle->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    advancedBox->setVisible(show);
    emit advancedToggled(show);
}

// Asks the toggle and not the box, since isVisible is false for a shown box while its window is
// hidden.
bool SettingsPanel::AdvancedShown() const { return advancedToggle->isChecked(); }

// Touches only the numeric fields; the check boxes and the channel stay as they are.
void SettingsPanel::ResetToDefaults() {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        edits_[i]->setText(QString::number(kSettings[i].Default()));
    }
}

RecognitionSettings SettingsPanel::ReadSettings() const {
    RecognitionSettings s;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        const SettingInfo& info = kSettings[i];
        // info.field is a pointer to member, so each table row names the member its text goes to
        // and a new setting needs no change here. The field on screen is left as typed.
        s.*info.field = ReadSettingOr(edits_[i]->text().toStdString(), info.Default());
    }
    return s;
}

// Finds the field by the member it fills, not by position. The panel still owns the widget; null
// means that no table row has that member.
QLineEdit* SettingsPanel::Edit(int32_t RecognitionSettings::*field) const {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (kSettings[i].field == field) return edits_[i];
    }
    return nullptr;
}

// Members not set here keep their defaults. Neither this nor InputOptions reports mergeCheck, so a
// caller has to read it directly.
ConversionOptions SettingsPanel::Options() const {
    ConversionOptions options;
    options.NoiseTolerant = noiseTolerantCheck->isChecked();
    options.LogUtf8 = logUtf8Check->isChecked();
    options.KeepDamaged = keepDamagedCheck->isChecked();
    // Taken at the time of the call, so a run uses the window's language at its start.
    options.StatusLanguage = WindowLanguage();
    return options;
}

SoundInputOptions SettingsPanel::InputOptions() const {
    SoundInputOptions input;
    // The reverse of the check box: with noise tolerance on, strict is false. Options reads the
    // same box, so a load and a run agree only if it was not changed between them.
    input.strict = !noiseTolerantCheck->isChecked();
    // currentIndex is -1 when nothing is chosen; max turns that into 0, the automatic choice,
    // while index 2 passes through as 2.
    input.channel = static_cast<ChannelChoice>(std::max(0, channelCombo->currentIndex()));
    return input;
}

}  // namespace zantor::app

#include "app/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace zantor::app {

namespace {

// The settings' defaults are those of RecognitionSettings: the fields start with them and
// fall back to them.
QString Default(int32_t RecognitionSettings::*field) {
    return QString::number(RecognitionSettings{}.*field);
}

int32_t ReadField(const QLineEdit* edit, int32_t RecognitionSettings::*field) {
    const int32_t defaultValue = RecognitionSettings{}.*field;
    return ReadSettingOr(edit->text().toStdString(), defaultValue);
}

// An edit field with its caption label standing 3 pixels above it, in one cell of grid.
QLineEdit* AddLabelledEdit(QGridLayout* grid, int row, int column, const char* name,
                           const QString& caption, const QString& text) {
    QWidget* parent = grid->parentWidget();
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 14);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("EditLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(edit);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    cell->addWidget(label);
    cell->addWidget(edit);
    grid->addLayout(cell, row, column);
    return edit;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Felismerési beállítások"), parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(grid->horizontalSpacing() * 2);
    mostPossibleLoHiLenEdit = AddLabelledEdit(grid, 0, 0, "mostPossibleLoHiLenEdit",
                                              QStringLiteral("Legvalószínűbb lo/hi távolság"),
                                              Default(&RecognitionSettings::MostPossibleLoHiLen));
    noiseMaxLenEdit =
        AddLabelledEdit(grid, 1, 0, "noiseMaxLenEdit", QStringLiteral("Zaj mintahossz max"),
                        Default(&RecognitionSettings::NoiseMaxLen));
    noiseMaxDiffEdit = AddLabelledEdit(grid, 1, 1, "noiseMaxDiffEdit",
                                       QStringLiteral("Zaj amplitúdó különbség max."),
                                       Default(&RecognitionSettings::NoiseMaxDiff));
    minLoHiEdit = AddLabelledEdit(grid, 2, 0, "minLoHiEdit", QStringLiteral("Min. lo/hi távolság"),
                                  Default(&RecognitionSettings::MinLoHi));
    maxLoHiEdit = AddLabelledEdit(grid, 2, 1, "maxLoHiEdit", QStringLiteral("Max lo/hi távolság"),
                                  Default(&RecognitionSettings::MaxLoHi));
    maxPrgSizeEdit =
        AddLabelledEdit(grid, 3, 0, "maxPrgSizeEdit", QStringLiteral("Max. program méret"),
                        Default(&RecognitionSettings::MaxPrgSize));
    noiseTolerantCheck = new QCheckBox(QStringLiteral("Zajtűrő dekódolás"), this);
    noiseTolerantCheck->setObjectName(QStringLiteral("noiseTolerantCheck"));
    noiseTolerantCheck->setChecked(true);
    // Beside the last field, level with its edit.
    grid->addWidget(noiseTolerantCheck, 3, 1, Qt::AlignBottom);

    auto* channelLabel = new QLabel(QStringLiteral("&Csatorna:"), this);
    channelLabel->setObjectName(QStringLiteral("channelLabel"));
    channelCombo = new QComboBox(this);
    channelCombo->setObjectName(QStringLiteral("channelCombo"));
    channelCombo->addItems({QStringLiteral("automatikus"), QStringLiteral("bal"),
                            QStringLiteral("jobb"), QStringLiteral("átlag")});
    channelCombo->setToolTip(
        QStringLiteral("Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb "
                       "jel/zaj arányút választja, és a hibás blokkokhoz a másikat is "
                       "beolvassa."));
    channelLabel->setBuddy(channelCombo);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(channelCombo, 1);
    grid->addLayout(channelRow, 4, 0);

    mergeCheck = new QCheckBox(QStringLiteral("Több felvétel egy kazettáról (összefésülés)"), this);
    mergeCheck->setObjectName(QStringLiteral("mergeCheck"));
    mergeCheck->setToolTip(
        QStringLiteral("Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: "
                       "minden programot egyszer ment, abból a felvételből, amelyik épen "
                       "olvasta, vagy a felvételek olvasataiból szavazva (javított). Kikapcsolva "
                       "a felvételek külön kazetták, egymás után konvertálva."));
    grid->addWidget(mergeCheck, 4, 1);
}

RecognitionSettings SettingsPanel::ReadSettings() const {
    RecognitionSettings s;
    s.NoiseMaxLen = ReadField(noiseMaxLenEdit, &RecognitionSettings::NoiseMaxLen);
    s.NoiseMaxDiff = ReadField(noiseMaxDiffEdit, &RecognitionSettings::NoiseMaxDiff);
    s.MostPossibleLoHiLen =
        ReadField(mostPossibleLoHiLenEdit, &RecognitionSettings::MostPossibleLoHiLen);
    s.MinLoHi = ReadField(minLoHiEdit, &RecognitionSettings::MinLoHi);
    s.MaxLoHi = ReadField(maxLoHiEdit, &RecognitionSettings::MaxLoHi);
    s.MaxPrgSize = ReadField(maxPrgSizeEdit, &RecognitionSettings::MaxPrgSize);
    return s;
}

ConversionOptions SettingsPanel::Options() const {
    ConversionOptions options;
    options.NoiseTolerant = noiseTolerantCheck->isChecked();
    return options;
}

SoundInputOptions SettingsPanel::InputOptions() const {
    SoundInputOptions input;
    input.strict = !noiseTolerantCheck->isChecked();
    input.channel = static_cast<ChannelChoice>(std::max(0, channelCombo->currentIndex()));
    return input;
}

std::vector<QLineEdit*> SettingsPanel::Edits() const {
    return {mostPossibleLoHiLenEdit, noiseMaxLenEdit, noiseMaxDiffEdit, minLoHiEdit, maxLoHiEdit,
            maxPrgSizeEdit};
}

}  // namespace zantor::app
